#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quorin {
namespace BAM {

/// The rows of one reference in a coordinate-sorted index: [beginRow, endRow).
/// A tId of 0xFFFFFFFF stands for the unmapped records; rows of 0xFFFFFFFF
/// mean that no row belongs to the entry.
struct QriReferenceRange
{
    static constexpr uint32_t NONE = 0xFFFFFFFF;

    QriReferenceRange() = default;
    explicit QriReferenceRange(uint32_t id) : tId{id} {}
    QriReferenceRange(uint32_t id, uint32_t begin, uint32_t end)
        : tId{id}, beginRow{begin}, endRow{end}
    {}

    uint32_t tId = NONE;
    uint32_t beginRow = NONE;
    uint32_t endRow = NONE;
};

/// The reference section of an index: one entry per reference sequence in
/// ascending id order, the unmapped entry last.
struct QriReferenceRanges
{
    QriReferenceRanges() = default;
    /// Reserves room for `numReferences` entries; the list stays empty.
    explicit QriReferenceRanges(size_t numReferences);

    std::vector<QriReferenceRange> ranges;
};

}  // namespace BAM
}  // namespace Quorin
