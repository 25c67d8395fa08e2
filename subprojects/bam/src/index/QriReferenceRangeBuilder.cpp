/*
 * Tracks, for each reference id of a coordinate-sorted stream, the half-open row range [beginRow,
 * endRow) of its records, plus one NONE entry for unmapped records. Rows must arrive in increasing
 * order; Ranges then lists the entries by key.
 */
#include "QriReferenceRangeBuilder.h"

#include "quorin/bam/record/BamRecord.h"

namespace Quorin {
namespace BAM {
namespace internal {

QriReferenceRangeBuilder::QriReferenceRangeBuilder(size_t numReferences)
{
    for (size_t id = 0; id < numReferences; ++id)
        ranges_.emplace_hint(ranges_.end(), static_cast<uint32_t>(id),
                             QriReferenceRange{static_cast<uint32_t>(id)});
    ranges_.emplace(QriReferenceRange::NONE, QriReferenceRange{});
}

bool QriReferenceRangeBuilder::AddRecord(const BamRecord& record, uint32_t row)
{
    const int32_t refId = record.ReferenceId();
    const int32_t pos = record.ReferenceStart();
    const uint32_t key = static_cast<uint32_t>(refId);

    // Example: reference ids 0, 0, 1, -1 at rows 0 to 3 give [0,2), [2,3) and NONE [3,4); a later
    // record on reference 0 is refused because its range has already begun. The initial lastRefId_
    // of -1 sends leading unmapped records down this branch.
    if (refId == lastRefId_) {
        if (refId >= 0 && pos < lastPos_) return false;
    } else if (refId >= 0) {
        if (ranges_.at(QriReferenceRange::NONE).beginRow != QriReferenceRange::NONE) return false;
        if (ranges_.at(key).beginRow != QriReferenceRange::NONE) return false;
        lastRefId_ = refId;
    } else {
        lastRefId_ = refId;
    }

    QriReferenceRange& range = ranges_.at(key);
    if (range.beginRow == QriReferenceRange::NONE) range.beginRow = row;
    range.endRow = row + 1;
    lastPos_ = pos;
    return true;
}

std::vector<QriReferenceRange> QriReferenceRangeBuilder::Ranges() const
{
    std::vector<QriReferenceRange> result;
    result.reserve(ranges_.size());
    for (const auto& entry : ranges_)
        result.push_back(entry.second);
    return result;
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
