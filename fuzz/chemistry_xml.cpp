// The chemistry bundle's chemistry.xml: the mapping table is read as the
// bundle lookup reads it, and each row's kits and version go through the
// read groups' chemistry lookup (which, with no bundle named, uses the
// built-in table: the bundle table is read once per process).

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
