#include "quorin/bam/index/QriIndexData.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "quorin/bam/file/BamInput.h"
#include "quorin/bam/dataset/DataSetDocument.h"

#include "QriColumnOrder.h"

namespace Quorin {
namespace BAM {

namespace {

// Appends `source` to `target` in one block; an empty target takes the
// column over without copying.
template <typename T>
void AppendColumn(std::vector<T>& target, std::vector<T>& source)
{
    if (target.empty()) {
        target = std::move(source);
        return;
    }
    target.reserve(target.size() + source.size());
    target.insert(target.end(), source.begin(), source.end());
}

}  // namespace

QriIndexData::QriIndexData(const DataSetDocument& dataset)
    : sections{QriSectionBits::MAPPED | QriSectionBits::BARCODE}
{
    LoadFromDataSet(dataset);
}

void QriIndexData::LoadFromDataSet(const DataSetDocument& dataset)
{
    // Filled aside and taken over only once every file's index has loaded.
    QriIndexData merged;
    merged.sections = QriSectionBits::MAPPED | QriSectionBits::BARCODE;

    const std::vector<BamInput> files = dataset.ResolvedBamFiles();
    // Rows name their file in 16 bits, and the row count is 32 bits: a
    // dataset beyond either would get rows of the wrong file or a wrong count.
    if (files.size() > 65536)
        throw std::runtime_error{"QRI index error: a dataset index covers at most 65536 BAM "
                                 "files, not " + std::to_string(files.size())};

    for (size_t i = 0; i < files.size(); ++i) {
        QriIndexData file{files[i].QriFilename()};
        const uint32_t n = file.numReads;
        if (n > UINT32_MAX - merged.numReads)
            throw std::runtime_error{"QRI index error: the dataset has more records than one "
                                     "index can count"};
        merged.numReads += n;

        const auto append = [](const char*, auto& target, auto& source) {
            AppendColumn(target, source);
        };
        internal::ForEachBasicColumn(append, merged.basicData, file.basicData);
        merged.basicData.fileNumber.insert(merged.basicData.fileNumber.end(), n,
                                           static_cast<uint16_t>(i));

        BarcodeData& barcodes = merged.barcodeData;
        if (file.sections & QriSectionBits::BARCODE) {
            internal::ForEachBarcodeColumn(append, barcodes, file.barcodeData);
        } else {
            barcodes.bc_forward.insert(barcodes.bc_forward.end(), n, -1);
            barcodes.bc_reverse.insert(barcodes.bc_reverse.end(), n, -1);
            barcodes.bc_qual.insert(barcodes.bc_qual.end(), n, -1);
        }

        MappedData& mapped = merged.mappedData;
        if (file.sections & QriSectionBits::MAPPED) {
            internal::ForEachMappedColumn(append, mapped, file.mappedData);
        } else {
            // What an unmapped record would have given.
            mapped.tId.insert(mapped.tId.end(), n, -1);
            for (auto* column : {&mapped.tStart, &mapped.tEnd, &mapped.aStart, &mapped.aEnd})
                column->insert(column->end(), n, 0xFFFFFFFF);
            mapped.revStrand.insert(mapped.revStrand.end(), n, 0);
            mapped.nM.insert(mapped.nM.end(), n, 0);
            mapped.nMM.insert(mapped.nMM.end(), n, 0);
            mapped.mapQV.insert(mapped.mapQV.end(), n, 255);
        }
    }

    *this = std::move(merged);
}

}  // namespace BAM
}  // namespace Quorin
