// FASTA files: guides of a guided run (read into the guide set, then reads
// assigned to its groups) and barcode files (read into barcode names).

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Quorin;
    FuzzSupport::QuietLogging();
    static const CLI::Results defaults{FuzzSupport::ProgramInterface(1)};

    const std::string path = FuzzSupport::WriteScratchFile("guides.fasta", data, size);
    FuzzSupport::Refusable([&] {
        const Tarsel::ReferenceSet guides{defaults, path};
        const std::string read = "ACGTTGCAACGGTTAACCGGTTTTAAACCCGGGTTTACGATCGATCGTAGCTAGCTAGGATCCA";
        guides.FindGroup(read);
        for (const std::string& sequence : guides.GuideSequences()) {
            guides.FindGroup(sequence);
            guides.FindSequence(sequence.substr(sequence.size() / 3));
        }
        for (size_t group = 0; group < guides.GroupNames().size(); ++group)
            guides.GroupSequence(group);
    });
    FuzzSupport::Refusable([&] { Tarsel::ReadBarcodeNames(path); });
    return 0;
}
