#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Quorin {
namespace BAM {

class BamRecord;

/// The alignment columns of a read index, one element per row. Unmapped
/// records hold -1 (0xFFFFFFFF in the unsigned columns) for their positions.
struct MappedData
{
    MappedData() = default;
    /// Reserves room for `numReads` rows in every column; the columns stay empty.
    explicit MappedData(size_t numReads);

    /// Appends the row of `record`, mapped or not.
    void AddRecord(const BamRecord& record);

    /// (deleted, inserted) bases of a row: the reference span and the aligned
    /// query span, each less matches and mismatches, in unsigned 32-bit
    /// arithmetic (inconsistent columns wrap around). Throws std::out_of_range
    /// for a row beyond the columns.
    std::pair<uint32_t, uint32_t> NumDeletedAndInsertedBasesAt(size_t row) const;
    uint32_t NumDeletedBasesAt(size_t row) const;
    uint32_t NumInsertedBasesAt(size_t row) const;

    std::vector<int32_t> tId;        // reference id, -1 when unplaced
    std::vector<uint32_t> tStart;    // reference start, 0-based
    std::vector<uint32_t> tEnd;      // one past the last aligned reference base
    std::vector<uint32_t> aStart;    // aligned start in query coordinates
    std::vector<uint32_t> aEnd;      // aligned end in query coordinates
    std::vector<uint8_t> revStrand;  // 1 on the reverse strand
    std::vector<uint32_t> nM;        // bases in '=' operations
    std::vector<uint32_t> nMM;       // bases in 'X' operations
    std::vector<uint8_t> mapQV;      // mapping quality
};

}  // namespace BAM
}  // namespace Quorin
