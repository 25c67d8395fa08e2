// The chemistry bundle's chemistry.xml: the mapping table is read and every
// row looked up through the read group's chemistry lookup.

#include "FuzzSupport.h"

using namespace Quorin::BAM;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::QuietLogging();
    const std::string path = FuzzSupport::WriteScratchFile("chemistry.xml", data, size);
    FuzzSupport::Refusable([&] {
        const ChemistryTable table = LoadChemistryMappingFile(path);
        for (const ChemistryTableEntry& row : table)
            FuzzSupport::Refusable([&] {
                ReadGroupRecord::SequencingChemistryFromKits(row.bindingKit, row.sequencingKit,
                                                             row.basecallerVersion);
            });
    });
    return 0;
}
