/*
 * Reads every record of every BAM file in a dataset, one file after another. All readers are
 * opened when the query is built, and FetchNext drains them in the dataset's order through a
 * ReaderQueue that drops each reader once it is exhausted.
 */
#include "quorin/bam/file/EntireFileQuery.h"

#include <utility>
#include <vector>

#include "quorin/bam/file/BamReader.h"
#include "quorin/bam/dataset/DataSetDocument.h"

#include "ReaderQueue.h"

namespace Quorin {
namespace BAM {
namespace internal {

class EntireFileQueryPrivate
{
public:
    ReaderQueue<BamReader> readers;
};

}  // namespace internal

EntireFileQuery::EntireFileQuery(const DataSetDocument& dataset) : EntireFileQuery{dataset, 1} {}

EntireFileQuery::EntireFileQuery(const DataSetDocument& dataset, size_t decompressionThreads)
    : d_{std::make_unique<internal::EntireFileQueryPrivate>()}
{
    // A file that fails to open throws here, before any record is fetched.
    std::vector<BamInput> inputs = dataset.ResolvedBamFiles();
    for (BamInput& input : inputs)
        d_->readers.Add(std::make_unique<BamReader>(std::move(input), decompressionThreads));
}

EntireFileQuery::~EntireFileQuery() = default;

bool EntireFileQuery::FetchNext(BamRecord& record)
{
    // False only after the last file has ended.
    return d_->readers.Next(record, [](BamReader& reader, BamRecord& r) { return reader.GetNext(r); });
}

}  // namespace BAM
}  // namespace Quorin
