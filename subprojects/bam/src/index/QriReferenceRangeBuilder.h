#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "quorin/bam/index/QriReferenceRanges.h"

namespace Quorin {
namespace BAM {

class BamRecord;

namespace internal {

/// Follows the records of a coordinate-sorted file and notes the rows of
/// every reference and of the unmapped records at the end.
class QriReferenceRangeBuilder
{
public:
    explicit QriReferenceRangeBuilder(size_t numReferences);

    /// Notes row `row`. False at the first record that shows the file is not
    /// sorted (a smaller start on the same reference, a reference that comes
    /// back, a mapped record after unmapped ones). Throws std::out_of_range
    /// "map::at" for a reference id outside the header's list.
    bool AddRecord(const BamRecord& record, uint32_t row);

    /// The entries by ascending reference id, the unmapped entry last.
    std::vector<QriReferenceRange> Ranges() const;

private:
    int32_t lastRefId_ = -1;
    int32_t lastPos_ = -1;
    // Keys compare unsigned, so the unmapped entry (0xFFFFFFFF) sorts last.
    std::map<uint32_t, QriReferenceRange> ranges_;
};

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
