#pragma once

// Read filters on a value computed from several columns of a read-index row,
// compared like the column filters (one value and an operator, or a list).
// They read the mapped columns where they need them: on an index without the
// mapped section they throw std::out_of_range at the test.

#include <cstddef>
#include <cstdint>

#include <quorin/bam/filter/QriValueFilterBase.h>

namespace Quorin {
namespace BAM {

class QriIndexData;

// aEnd - aStart in unsigned 32-bit arithmetic (wraps when aEnd < aStart).
class QriAlignedLengthFilter : public internal::QriValueFilterBase<uint32_t>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// qEnd - qStart in signed 32-bit arithmetic.
class QriQueryLengthFilter : public internal::QriValueFilterBase<int32_t>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

// 1 - (deleted + inserted + mismatched bases) / (qEnd - qStart), in single
// precision; the denominator is the query length, not the aligned length.
// A zero query length gives minus infinity or not-a-number, which only
// NOT_EQUAL passes.
class QriIdentityFilter : public internal::QriValueFilterBase<float>
{
public:
    using QriValueFilterBase::QriValueFilterBase;
    bool Accepts(const QriIndexData& index, std::size_t row) const;
};

}  // namespace BAM
}  // namespace Quorin
