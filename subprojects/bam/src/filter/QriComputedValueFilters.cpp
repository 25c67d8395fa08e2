/*
 * Filters on values derived from several index columns of one row: aligned length, query length,
 * and an identity computed from indel and mismatch counts.
 */
#include "quorin/bam/filter/QriComputedValueFilters.h"

#include "quorin/bam/index/QriIndexData.h"

namespace Quorin {
namespace BAM {

namespace {

// Signed 32-bit difference that wraps instead of overflowing.
int32_t QueryLength(const BasicData& basic, std::size_t row)
{
    // Casting both ends to uint32_t before subtracting keeps the difference defined when qEnd <
    // qStart, e.g. qStart 100 and qEnd 40 give -60.
    const auto end = static_cast<uint32_t>(basic.qEnd.at(row));
    const auto start = static_cast<uint32_t>(basic.qStart.at(row));
    return static_cast<int32_t>(end - start);
}

}  // namespace

bool QriAlignedLengthFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    const MappedData& mapped = index.mappedData;
    return Test(mapped.aEnd.at(row) - mapped.aStart.at(row));
}

bool QriQueryLengthFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return Test(QueryLength(index.basicData, row));
}

bool QriIdentityFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    const auto indels = index.mappedData.NumDeletedAndInsertedBasesAt(row);
    // Errors are both counts of the indel pair plus the mismatches, and identity is 1 - errors /
    // query length, e.g. 2 + 1 + 3 errors over 200 bases gives 0.97.
    const uint32_t errors = indels.first + indels.second + index.mappedData.nMM.at(row);
    const float length = static_cast<float>(QueryLength(index.basicData, row));
    const float identity = 1.0f - static_cast<float>(errors) / length;
    return Test(identity);
}

}  // namespace BAM
}  // namespace Quorin
