#pragma once

// Read filters that test one column of a read-index row against a value with
// a comparison operator, or against a list of values (membership; the
// operator is then not consulted). Operators other than the six orderings
// are refused when the filter is tested ("unsupported compare type
// requested"); the local-context filter also takes the bit tests. A row
// beyond the tested column (an index without that section) throws
// std::out_of_range.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <quorin/bam/filter/Compare.h>
#include <quorin/bam/record/LocalContextBits.h>
#include <quorin/bam/filter/QriFilter.h>
#include <quorin/bam/filter/QriValueFilterBase.h>

namespace Quorin {
namespace BAM {

class QriIndexData;

// The aligned end (`aEnd`), compared unsigned.
class QriAlignedEndFilter : public internal::QriValueFilterBase<uint32_t>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// The aligned start (`aStart`), compared unsigned.
class QriAlignedStartFilter : public internal::QriValueFilterBase<uint32_t>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// The forward barcode (`bc_forward`), compared signed.
class QriBarcodeForwardFilter : public internal::QriValueFilterBase<int16_t>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// The barcode quality (`bc_qual`), compared unsigned: a stored -1 counts as 255.
class QriBarcodeQualityFilter : public internal::QriValueFilterBase<uint8_t>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// The reverse barcode (`bc_reverse`), compared signed.
class QriBarcodeReverseFilter : public internal::QriValueFilterBase<int16_t>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// The query end (`qEnd`), compared signed.
class QriQueryEndFilter : public internal::QriValueFilterBase<int32_t>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// The query start (`qStart`), compared signed.
class QriQueryStartFilter : public internal::QriValueFilterBase<int32_t>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// The read-group id number (`rgId`), compared signed.
class QriReadGroupFilter : public internal::QriValueFilterBase<int32_t>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// The reference end (`tEnd`), compared unsigned.
class QriReferenceEndFilter : public internal::QriValueFilterBase<uint32_t>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// The reference id (`tId`), compared signed; -1 for unmapped rows.
class QriReferenceIdFilter : public internal::QriValueFilterBase<int32_t>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// The reference start (`tStart`), compared unsigned.
class QriReferenceStartFilter : public internal::QriValueFilterBase<uint32_t>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// The hole number (`holeNumber`), compared signed.
class QriZmwFilter : public internal::QriValueFilterBase<int32_t>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// The local-context flags (`ctxt_flag`): the orderings compare the flags as an
// unsigned byte, CONTAINS passes a row that has any of the filter's flags,
// NOT_CONTAINS one that has none of them.
class QriLocalContextFilter : public internal::QriValueFilterBase<uint8_t>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// The read accuracy (`readQual`), as single-precision floats clamped to 0..1
// (the filter value at construction, the row value at the test). Equality
// needs ordered, equal numbers; NOT_EQUAL also passes a not-a-number.
class QriReadAccuracyFilter : public internal::QriValueFilterBase<float>
{
public:
    QriReadAccuracyFilter(float value, Compare::Type type);
    explicit QriReadAccuracyFilter(std::vector<float> values);
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// Passes a row whose forward or reverse barcode compares with `barcode`.
class QriBarcodeFilter
{
public:
    QriBarcodeFilter(int16_t barcode, Compare::Type type);
    bool Accepts(const QriIndexData& index, std::size_t row) const;

private:
    QriFilter filter_;
};

// Passes a row whose forward barcode compares with `forward` and whose
// reverse barcode compares with `reverse`, by the same operator.
class QriBarcodesFilter
{
public:
    QriBarcodesFilter(int16_t forward, int16_t reverse, Compare::Type type);
    bool Accepts(const QriIndexData& index, std::size_t row) const;

private:
    QriFilter filter_;
};

}  // namespace BAM
}  // namespace Quorin
