#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quorin {
namespace BAM {

class BamRecord;

/// The basic columns of a read index, one element per row.
struct BasicData
{
    BasicData() = default;
    /// Reserves room for `numReads` rows in every column; the columns stay empty.
    explicit BasicData(size_t numReads);

    /// Appends the row of `record`, read at BGZF virtual offset `offset`.
    /// Throws the errors of deriving the row: std::runtime_error "error:
    /// unknown RecordType encountered", the "stoul" errors of a read-group id
    /// that is no hexadecimal number, and those of the record's accessors.
    /// Nothing is appended when it throws.
    void AddRecord(const BamRecord& record, int64_t offset);

    std::vector<int32_t> rgId;        // read-group id as a number
    std::vector<int32_t> qStart;      // -1 for CCS and transcript reads
    std::vector<int32_t> qEnd;        // -1 for CCS and transcript reads
    std::vector<int32_t> holeNumber;  // 0 without a hole number
    std::vector<float> readQual;      // 0 without a read accuracy
    std::vector<uint8_t> ctxt_flag;   // 0 without local-context flags
    std::vector<int64_t> fileOffset;  // BGZF virtual offset of the record
    /// Which BAM file of a dataset a row comes from; only a dataset-wide
    /// index fills it, and it is never stored in a file.
    std::vector<uint16_t> fileNumber;
};

}  // namespace BAM
}  // namespace Quorin
