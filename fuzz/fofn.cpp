// Files of file names: the input names (one a line) are resolved against the
// file's directory and opened as the programs open their input. The scratch
// directory holds s.bam and nested.fofn; the input's own name is list.fofn.

#include "FuzzSupport.h"

using namespace Quorin::BAM;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::QuietLogging();
    FuzzSupport::SmallBam();
    const std::string path = FuzzSupport::WriteScratchFile("list.fofn", data, size);
    FuzzSupport::Refusable([&] {
        const DataSetDocument document{path};
        document.ResolvedResourceIds();
        document.ResolvedBamFiles();
        document.ChemistryNames();
    });
    return 0;
}
