/*
 * Runs a read filter over every BAM file of a dataset. The constructor builds a
 * QriFilterCompositeBamReader over the dataset's resolved BAM file names and sets the filter at
 * once, so a file without a read index fails construction. FetchNext and NumReads forward to that
 * reader.
 */
#include "quorin/bam/filter/QriFilterQuery.h"

#include <string>
#include <vector>

#include "quorin/bam/dataset/DataSetDocument.h"
#include "QriFilterCompositeBamReader.h"

namespace Quorin {
namespace BAM {

namespace {

std::vector<std::string> BamFilenames(const DataSetDocument& dataset)
{
    std::vector<std::string> names;
    for (const auto& input : dataset.ResolvedBamFiles())
        names.push_back(input.Filename());
    return names;
}

}  // namespace

QriFilterQuery::QriFilterQuery(const QriFilter& filter, const DataSetDocument& dataset)
    : reader_{std::make_unique<QriFilterCompositeBamReader>(BamFilenames(dataset))}
{
    reader_->SetFilter(filter);
}

// The filter comes from the dataset's own Filters elements.
QriFilterQuery::QriFilterQuery(const DataSetDocument& dataset)
    : QriFilterQuery{QriFilter::FromDataSetFilters(dataset), dataset}
{}

QriFilterQuery::~QriFilterQuery() = default;

bool QriFilterQuery::FetchNext(BamRecord& record) { return reader_->FetchNext(record); }

uint32_t QriFilterQuery::NumReads() const { return reader_->NumReads(); }

}  // namespace BAM
}  // namespace Quorin
