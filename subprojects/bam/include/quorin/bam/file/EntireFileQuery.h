#pragma once

#include <cstddef>
#include <memory>

#include "quorin/bam/record/BamRecord.h"
#include "quorin/bam/file/QueryBase.h"

namespace Quorin {
namespace BAM {

class DataSetDocument;

namespace internal {
class EntireFileQueryPrivate;
}

/// Every record of every BAM file of a dataset, file after file in the
/// order of the dataset's BAM resources and in file order within a file. No
/// dataset filter is applied. All files are opened at construction; each is
/// closed as soon as it is exhausted.
class EntireFileQuery : public internal::QueryBase<BamRecord>
{
public:
    /// Throws the errors of opening the dataset's BAM files.
    explicit EntireFileQuery(const DataSetDocument& dataset);
    /// The same, each file decompressed ahead by that many worker threads
    /// (BamReader): the same records in the same order.
    EntireFileQuery(const DataSetDocument& dataset, size_t decompressionThreads);
    ~EntireFileQuery() override;

    /// Throws "corrupted BAM file: ..." and the record decoding errors of
    /// the reader; the failing file stays current.
    bool FetchNext(BamRecord& record) override;

private:
    std::unique_ptr<internal::EntireFileQueryPrivate> d_;
};

}  // namespace BAM
}  // namespace Quorin
