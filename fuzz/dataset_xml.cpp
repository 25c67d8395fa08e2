// XML datasets: read from a file as the programs open their input, queried
// for what the run takes from it (resources, chemistries, filters, barcode
// files), written out and read again without losing a resource. The
// scratch directory holds s.bam and nested.fofn for resources to name.

#include <sstream>

#include "FuzzSupport.h"

using namespace Quorin::BAM;
using FuzzSupport::Refusable;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::QuietLogging();
    FuzzSupport::SmallBam();
    const std::string path = FuzzSupport::WriteScratchFile("in.xml", data, size);
    Refusable([&] {
        const DataSetDocument document{path};
        Refusable([&] { document.ResolvedResourceIds(); });
        Refusable([&] { document.AllResolvedResourceIds(); });
        Refusable([&] { document.ResolvedFastaFiles(); });
        Refusable([&] { Quorin::Tarsel::BarcodeFastaPaths(document); });
        Refusable([&] { QriFilter::FromDataSetFilters(document); });
        Refusable([&] {
            document.ResolvedBamFiles();
            document.ChemistryNames();
        });
        Refusable([&] {
            DataSetDocument merged = document;
            merged += document;
        });

        // Written and read again, the dataset keeps its resources; from the
        // second writing on, the text is stable. (The first writing may
        // order namespace declarations differently from the input.)
        const auto written = [](const DataSetDocument& d) {
            std::ostringstream out;
            d.SaveToStream(out);
            return out.str();
        };
        const std::string first = written(document);
        // Read from the same directory, so that relative resources resolve alike.
        const DataSetDocument reread{FuzzSupport::WriteScratchFile("again.xml", first)};
        FuzzSupport::Require(reread.AllResolvedResourceIds() == document.AllResolvedResourceIds(),
                             "a written dataset reads back with other resources");
        const std::string second = written(reread);
        const std::string third = written(DataSetDocument::FromXml(second));
        if (second != third) {
            std::fprintf(stderr, "second writing:\n%s\nthird writing:\n%s\n", second.c_str(),
                         third.c_str());
            FuzzSupport::Fault("a written dataset reads back different");
        }
    });
    return 0;
}
