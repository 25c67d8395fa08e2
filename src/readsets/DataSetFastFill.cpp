// The read-index path of a fill: the index selects the records that pass
// the filters it can test, and only SNR and whitelist are tested here.

#include "AbstractDataSet.h"
#include "DataSetFillState.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include <quorin/bam/record/BamRecord.h>
#include <quorin/bam/filter/Compare.h>
#include <quorin/bam/dataset/DataSetDocument.h>
#include <quorin/bam/record/LocalContextBits.h>
#include <quorin/bam/filter/QriColumnFilters.h>
#include <quorin/bam/filter/QriComputedValueFilters.h>
#include <quorin/bam/filter/QriFilter.h>
#include <quorin/bam/filter/QriFilterQuery.h>

namespace Quorin {
namespace Tarsel {

namespace {

// "NumRecords" of the dataset metadata; 0 (unknown) when it is missing or
// not a count. The number only feeds a log line, so no text it holds (a
// negative number, one beyond 64 bits) may end the fill.
size_t MetadataRecordCount(const BAM::DataSetDocument& document)
{
    const auto metadata = document.Root().Metadata();
    const int child = metadata.Element().IndexOfChild("NumRecords");
    const std::string text =
        child < 0 ? std::string{} : metadata.Element().ChildAt(static_cast<size_t>(child)).Text();
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    while (begin != end && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    if (begin != end && *begin == '+') ++begin;
    uint64_t count = 0;
    if (std::from_chars(begin, end, count).ec != std::errc{}) return 0;
    return count;
}

}  // namespace

std::pair<size_t, size_t> AbstractDataSet::FastInitializeDataSet(
    const BAM::DataSetDocument& document)
{
    BAM::QriFilter filter;
    filter.Append(BAM::QriFilter::FromDataSetFilters(document));
    if (sampleBarcodes_) {
        if (minBarcodeScore_ != 0)
            filter.Append(BAM::QriBarcodeQualityFilter{static_cast<uint8_t>(minBarcodeScore_),
                                                       BAM::Compare::GREATER_THAN_EQUAL});
        filter.Append(BAM::QriBarcodesFilter{sampleBarcodes_->Forward, sampleBarcodes_->Reverse,
                                             BAM::Compare::EQUAL});
    }
    if (fullLength_) {
        filter.Append(BAM::QriFilter::AllOf(
            {BAM::QriFilter{BAM::QriLocalContextFilter{BAM::BARCODE_BEFORE, BAM::Compare::CONTAINS}},
             BAM::QriFilter{BAM::QriLocalContextFilter{BAM::BARCODE_AFTER, BAM::Compare::CONTAINS}}}));
    }
    filter.Append(BAM::QriReadAccuracyFilter{std::clamp(minReadScore_, 0.0f, 1.0f),
                                             BAM::Compare::GREATER_THAN_EQUAL});
    const int32_t maxLength = static_cast<int32_t>(maxLength_);
    filter.Append(BAM::QriQueryLengthFilter{
        maxLength <= 0 ? std::numeric_limits<int32_t>::max() : maxLength,
        BAM::Compare::LESS_THAN_EQUAL});
    filter.Append(BAM::QriQueryLengthFilter{static_cast<int32_t>(minLength_),
                                            BAM::Compare::GREATER_THAN_EQUAL});

    internal::FillState state{rngSeed_};
    state.total = MetadataRecordCount(document);
    // The index holds query lengths as signed 32-bit and barcode qualities as
    // 8-bit values, and its accuracy filter clamps to [0, 1]: a minimum beyond
    // those ranges (or a read score that is not a number) would be cut down to
    // one that many records reach, where the record path keeps none.
    const bool unreachable =
        minLength_ > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        (sampleBarcodes_ && minBarcodeScore_ > std::numeric_limits<uint8_t>::max()) ||
        !(minReadScore_ <= 1.0f);
    if (unreachable) return {state.passed, state.total};

    BAM::QriFilterQuery query{filter, document};
    for (const BAM::BamRecord& record : query) {
        const Data::SNR snr = internal::RecordSnr(record);
        if (!PassesSnr(snr)) continue;
        if (useWhitelist_ && !IsWhitelisted(record)) continue;
        AcceptRecord(record, record.Sequence(BAM::CoordinateFrame::READ_FRAME, false, false), snr,
                     record.LocalContextFlags(), state, "FastInitializeDataSet");
    }
    return {state.passed, state.total};
}

}  // namespace Tarsel
}  // namespace Quorin
