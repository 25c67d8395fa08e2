/*
 * Resolves reference names to ids once, from the BAM file belonging to the tested index, into a
 * QriReferenceIdFilter or an ANY_OF group of them that then answers every test.
 */
#include "QriReferenceNameFilter.h"

#include <stdexcept>

#include "quorin/bam/file/BamInput.h"
#include "quorin/bam/filter/QriColumnFilters.h"
#include "quorin/bam/index/QriIndexData.h"

namespace Quorin {
namespace BAM {

QriReferenceNameFilter::QriReferenceNameFilter(std::string name, Compare::Type type)
    : name_{std::move(name)}, type_{type}
{
    // Only the single-name form is checked; the list form always compares with EQUAL.
    if (type_ != Compare::EQUAL && type_ != Compare::NOT_EQUAL)
        throw std::runtime_error{
            "Compare type: " + Compare::NameOf(type_) +
            " not supported for QriReferenceNameFilter (use one of Compare::EQUAL or "
            "Compare::NOT_EQUAL)."};
}

QriReferenceNameFilter::QriReferenceNameFilter(std::vector<std::string> names)
    : names_{std::move(names)}, type_{Compare::EQUAL}
{}

void QriReferenceNameFilter::Initialize(const QriIndexData& index) const
{
    const std::string& indexName = index.fileName;
    // Example: "reads.bam.qri" gives "reads.bam"; a name shorter than four characters is used as
    // it is.
    const std::string bamName =
        indexName.size() < 4 ? indexName : indexName.substr(0, indexName.size() - 4);
    const BamInput bam{bamName};

    // Built aside and kept only when every name was found.
    QriFilter subFilter;
    if (names_) {
        subFilter = QriFilter{QriFilter::ANY_OF};
        for (const auto& name : *names_)
            subFilter.Append(QriReferenceIdFilter{bam.ReferenceId(name), Compare::EQUAL});
    } else {
        subFilter.Append(QriReferenceIdFilter{bam.ReferenceId(name_), type_});
    }
    // This runs only after every ReferenceId call has returned, so a failed lookup leaves the
    // previous sub-filter and the flag untouched.
    subFilter_ = std::move(subFilter);
    initialized_ = true;
}

bool QriReferenceNameFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    if (!initialized_)
        Initialize(index);
    return subFilter_.Accepts(index, row);
}

}  // namespace BAM
}  // namespace Quorin
