#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quorin {
namespace BAM {

class BamRecord;

/// The barcode columns of a read index, one element per row; -1 in all three
/// for a record without barcodes or barcode quality.
struct BarcodeData
{
    BarcodeData() = default;
    /// Reserves room for `numReads` rows in every column; the columns stay empty.
    explicit BarcodeData(size_t numReads);

    /// Appends the row of `record`. A barcode quality above 127 throws
    /// "bad numeric conversion: positive overflow"; nothing is appended when
    /// it throws.
    void AddRecord(const BamRecord& record);

    std::vector<int16_t> bc_forward;
    std::vector<int16_t> bc_reverse;
    std::vector<int8_t> bc_qual;
};

}  // namespace BAM
}  // namespace Quorin
