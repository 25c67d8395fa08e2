#pragma once

#include <cstdint>
#include <memory>

#include <quorin/bam/record/BamRecord.h>
#include <quorin/bam/filter/QriFilter.h>
#include <quorin/bam/file/QueryBase.h>

namespace Quorin {
namespace BAM {

class DataSetDocument;
class QriFilterCompositeBamReader;

// The BAM records of a dataset that pass a read filter, read only where the
// files' read indexes say that selected records lie: all selected records of
// the first file (in ascending name order), then of the next, each file in
// file order. Every BAM file of the dataset needs its read index; the
// constructor fails with one error that lists every file without one.
class QriFilterQuery : public internal::QueryBase<BamRecord>
{
public:
    QriFilterQuery(const QriFilter& filter, const DataSetDocument& dataset);
    // The dataset's own filters (QriFilter::FromDataSetFilters).
    explicit QriFilterQuery(const DataSetDocument& dataset);
    ~QriFilterQuery() override;

    bool FetchNext(BamRecord& record) override;

    // The number of records the query hands out when no read fails.
    uint32_t NumReads() const;

private:
    std::unique_ptr<QriFilterCompositeBamReader> reader_;
};

}  // namespace BAM
}  // namespace Quorin
