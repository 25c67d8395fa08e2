// Read index files (.qri): loaded, every column checked against the row
// count, written again and reloaded unchanged; and, as the index of a small
// BAM file, used to select and read its records as the fast fill does.

#include "FuzzSupport.h"

using namespace Quorin::BAM;
using FuzzSupport::Require;

namespace {

// Every column of a loaded index holds numReads rows.
void CheckColumns(const QriIndexData& index)
{
    const size_t n = index.numReads;
    const auto& b = index.basicData;
    Require(b.rgId.size() == n && b.qStart.size() == n && b.qEnd.size() == n &&
                b.holeNumber.size() == n && b.readQual.size() == n && b.ctxt_flag.size() == n &&
                b.fileOffset.size() == n,
            "a basic column disagrees with numReads");
    if (index.sections & QriSectionBits::MAPPED) {
        const auto& m = index.mappedData;
        Require(m.tId.size() == n && m.tStart.size() == n && m.tEnd.size() == n &&
                    m.aStart.size() == n && m.aEnd.size() == n && m.revStrand.size() == n &&
                    m.nM.size() == n && m.nMM.size() == n && m.mapQV.size() == n,
                "a mapped column disagrees with numReads");
    }
    if (index.sections & QriSectionBits::BARCODE) {
        const auto& c = index.barcodeData;
        Require(c.bc_forward.size() == n && c.bc_reverse.size() == n && c.bc_qual.size() == n,
                "a barcode column disagrees with numReads");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::QuietLogging();
    const std::string path = FuzzSupport::WriteScratchFile("in.qri", data, size);
    const std::string copy = FuzzSupport::ScratchDir() + "/out.qri";
    FuzzSupport::Refusable([&] {
        const QriIndexData index{path};
        CheckColumns(index);
        index.SaveToFile(copy);
        const QriIndexData again{copy};
        Require(again.version == index.version && again.sections == index.sections &&
                    again.numReads == index.numReads &&
                    again.basicData.holeNumber == index.basicData.holeNumber &&
                    again.basicData.fileOffset == index.basicData.fileOffset &&
                    again.mappedData.tStart == index.mappedData.tStart &&
                    again.barcodeData.bc_forward == index.barcodeData.bc_forward &&
                    again.referenceData.ranges.size() == index.referenceData.ranges.size(),
                "a written index reads back different");
    });

    // The index of a BAM file: the file's records are read where it says.
    static const std::string bam = [] {
        const std::string name = FuzzSupport::ScratchDir() + "/q.bam";
        std::filesystem::copy_file(FuzzSupport::SmallBam(), name);
        return name;
    }();
    FuzzSupport::WriteScratchFile("q.bam.qri", data, size);
    FuzzSupport::Refusable([&] {
        const DataSetDocument dataset{bam};
        QriFilterQuery query{QriFilter{}, dataset};
        BamRecord record;
        for (int n = 0; n < 64 && query.FetchNext(record); ++n)
            record.FullName();
    });
    return 0;
}
