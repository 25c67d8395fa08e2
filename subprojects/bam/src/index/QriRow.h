#pragma once

// The values of one read-index row, derived from one BAM record. The
// in-memory columns and the index writer both take their rows from here.

#include <cstdint>

namespace Quorin {
namespace BAM {

class BamRecord;

namespace internal {

struct QriBasicRow
{
    int32_t rgId;
    int32_t qStart;
    int32_t qEnd;
    int32_t holeNumber;
    float readQual;
    uint8_t ctxtFlag;
    int64_t fileOffset;
};

struct QriMappedRow
{
    int32_t tId;
    uint32_t tStart;
    uint32_t tEnd;
    uint32_t aStart;
    uint32_t aEnd;
    uint8_t revStrand;
    uint32_t nM;
    uint32_t nMM;
    uint8_t mapQV;
};

struct QriBarcodeRow
{
    int16_t forward = -1;
    int16_t reverse = -1;
    int8_t quality = -1;
    bool present = false;  // the record carries both barcodes and their quality
};

QriBasicRow DeriveBasicRow(const BamRecord& record, int64_t offset);
QriMappedRow DeriveMappedRow(const BamRecord& record);

/// `checkedQuality`: a quality above 127 throws "bad numeric conversion:
/// positive overflow"; otherwise it is taken as a signed byte (200 gives -56).
QriBarcodeRow DeriveBarcodeRow(const BamRecord& record, bool checkedQuality);

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
