/*
 * Row predicates over a read index: each filter reads one column value at the given row of
 * QriIndexData and hands it to its base's Test (TestWithBits for the local context flag), so one
 * index row stands for one BAM record. Read accuracy is clamped to [0, 1] on both sides of the
 * comparison. The two barcode filters are QriFilter composites of the forward and reverse column
 * filters. Every column access uses at(), so a row past a column's end throws std::out_of_range.
 */
#include "quorin/bam/filter/QriColumnFilters.h"

#include <cmath>

#include "quorin/bam/index/QriIndexData.h"

namespace Quorin {
namespace BAM {

namespace {

// NaN stays NaN: it compares false with both bounds.
float ClampAccuracy(float value)
{
    // Out-of-range values are pinned to the nearest bound, e.g. 1.2 becomes 1.0 and -0.1 becomes
    // 0.0.
    if (value < 0.0f)
        return 0.0f;
    if (value > 1.0f)
        return 1.0f;
    return value;
}

}  // namespace

bool QriAlignedEndFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return Test(index.mappedData.aEnd.at(row));
}

bool QriAlignedStartFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return Test(index.mappedData.aStart.at(row));
}

bool QriBarcodeForwardFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return Test(index.barcodeData.bc_forward.at(row));
}

bool QriBarcodeQualityFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    // The column value is converted to uint8_t before the test, so the comparison is made on an
    // unsigned byte whatever the column stores.
    return Test(static_cast<uint8_t>(index.barcodeData.bc_qual.at(row)));
}

bool QriBarcodeReverseFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return Test(index.barcodeData.bc_reverse.at(row));
}

bool QriQueryEndFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return Test(index.basicData.qEnd.at(row));
}

bool QriQueryStartFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return Test(index.basicData.qStart.at(row));
}

bool QriReadGroupFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return Test(index.basicData.rgId.at(row));
}

bool QriReferenceEndFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return Test(index.mappedData.tEnd.at(row));
}

bool QriReferenceIdFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return Test(index.mappedData.tId.at(row));
}

bool QriReferenceStartFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return Test(index.mappedData.tStart.at(row));
}

bool QriZmwFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return Test(index.basicData.holeNumber.at(row));
}

bool QriLocalContextFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return TestWithBits(index.basicData.ctxt_flag.at(row));
}

QriReadAccuracyFilter::QriReadAccuracyFilter(float value, Compare::Type type)
    : QriValueFilterBase{ClampAccuracy(value), type}
{}

// List values are passed on unclamped; only the single value and each row's readQual go through
// ClampAccuracy.
QriReadAccuracyFilter::QriReadAccuracyFilter(std::vector<float> values)
    : QriValueFilterBase{std::move(values)}
{}

bool QriReadAccuracyFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return Test(ClampAccuracy(index.basicData.readQual.at(row)));
}

// ANY_OF of the two ends: with barcode 5 and EQUAL, a row with forward 5 and reverse 7 passes
// because one end matches.
QriBarcodeFilter::QriBarcodeFilter(int16_t barcode, Compare::Type type)
    : filter_{QriFilter::ANY_OF}
{
    filter_.Append(QriFilter{QriBarcodeForwardFilter{barcode, type}});
    filter_.Append(QriFilter{QriBarcodeReverseFilter{barcode, type}});
}

bool QriBarcodeFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return filter_.Accepts(index, row);
}

// ALL_OF pairing: `forward` is tested against bc_forward and `reverse` against bc_reverse, and
// both must pass, so forward 5 and reverse 7 with EQUAL accepts only rows holding exactly 5 and 7.
QriBarcodesFilter::QriBarcodesFilter(int16_t forward, int16_t reverse, Compare::Type type)
    : filter_{QriFilter::ALL_OF}
{
    filter_.Append(QriFilter{QriBarcodeForwardFilter{forward, type}});
    filter_.Append(QriFilter{QriBarcodeReverseFilter{reverse, type}});
}

bool QriBarcodesFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return filter_.Accepts(index, row);
}

}  // namespace BAM
}  // namespace Quorin
