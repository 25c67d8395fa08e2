/*
 * Turns one BamRecord into the three row structs of the read index: basic fields for every record,
 * alignment fields, and barcode fields. Missing optional tags become 0 and the read group becomes
 * a number, so every record yields a full row.
 */
#include "QriRow.h"

#include <stdexcept>
#include <string>

#include <boost/numeric/conversion/cast.hpp>

#include "quorin/bam/record/BamRecord.h"
#include "quorin/bam/header/ReadGroupRecord.h"
#include "quorin/bam/header/RecordType.h"

namespace Quorin {
namespace BAM {
namespace internal {

namespace {

// Gives the read-type text used to build a read-group id; a value outside the enum reaches the
// throw.
const std::string& ReadTypeOf(RecordType type)
{
    switch (type) {
        case RecordType::ZMW:
            return ReadTypeText::ZMW;
        case RecordType::HQREGION:
            return ReadTypeText::HQREGION;
        case RecordType::SUBREAD:
            return ReadTypeText::SUBREAD;
        case RecordType::CCS:
            return ReadTypeText::CCS;
        case RecordType::SCRAP:
            return ReadTypeText::SCRAP;
        case RecordType::UNKNOWN:
            return ReadTypeText::UNKNOWN;
        case RecordType::TRANSCRIPT:
            return ReadTypeText::TRANSCRIPT;
    }
    throw std::runtime_error{"error: unknown RecordType encountered"};
}

// The read-group id as a number: the hexadecimal id text, made from the
// movie name and read type when the record carries none. Ids of eight digits
// from 80000000 on come out negative.
int32_t ReadGroupNumber(const BamRecord& record)
{
    std::string id = record.ReadGroupId();
    if (id.empty()) id = MakeReadGroupId(record.MovieName(), ReadTypeOf(record.Type()));
    // std::stoul throws std::invalid_argument when the text has no leading hex digit; "1a2b" gives
    // 6699.
    const unsigned long number = std::stoul(id, nullptr, 16);
    return static_cast<int32_t>(static_cast<uint32_t>(number));
}

}  // namespace

QriBasicRow DeriveBasicRow(const BamRecord& record, int64_t offset)
{
    QriBasicRow row;
    row.rgId = ReadGroupNumber(record);
    const RecordType type = record.Type();
    // These types carry no qs/qe range, so their rows hold -1 for both, as ClipQueryRange uses the
    // whole sequence for them.
    if (type == RecordType::CCS || type == RecordType::TRANSCRIPT) {
        row.qStart = -1;
        row.qEnd = -1;
    } else {
        row.qStart = record.QueryStart();
        row.qEnd = record.QueryEnd();
    }
    row.holeNumber = record.HasHoleNumber() ? record.HoleNumber() : 0;
    row.readQual = record.HasReadAccuracy() ? record.ReadAccuracy() : 0.0f;
    row.ctxtFlag = record.HasLocalContextFlags() ? record.LocalContextFlags() : 0;
    row.fileOffset = offset;
    return row;
}

QriMappedRow DeriveMappedRow(const BamRecord& record)
{
    QriMappedRow row;
    row.tId = record.ReferenceId();
    // Stored unsigned: an unmapped record's ReferenceEnd of -1 becomes 0xFFFFFFFF.
    row.tStart = static_cast<uint32_t>(record.ReferenceStart());
    row.tEnd = static_cast<uint32_t>(record.ReferenceEnd());
    row.aStart = static_cast<uint32_t>(record.AlignedStart());
    row.aEnd = static_cast<uint32_t>(record.AlignedEnd());
    row.revStrand = record.AlignedStrand() == Strand::REVERSE ? 1 : 0;
    const auto counts = record.NumMatchesAndMismatches();
    row.nM = static_cast<uint32_t>(counts.first);
    row.nMM = static_cast<uint32_t>(counts.second);
    row.mapQV = record.MapQuality();
    return row;
}

QriBarcodeRow DeriveBarcodeRow(const BamRecord& record, bool checkedQuality)
{
    QriBarcodeRow row;
    // Both barcodes and their quality are needed; otherwise the -1 defaults stay and present is
    // false.
    if (!record.HasBarcodes() || !record.HasBarcodeQuality()) return row;
    const auto barcodes = record.Barcodes();
    const uint8_t quality = record.BarcodeQuality();
    row.forward = barcodes.first;
    row.reverse = barcodes.second;
    // The index writer passes false, so a quality above 127 becomes a negative byte instead of
    // throwing.
    row.quality = checkedQuality ? boost::numeric_cast<int8_t>(quality)
                                 : static_cast<int8_t>(quality);
    row.present = true;
    return row;
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
