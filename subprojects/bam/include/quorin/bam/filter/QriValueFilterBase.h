#pragma once

// The common part of the read filters that compare one value per index row
// (a column, or a value computed from columns) with a filter value, or look
// it up in a list of values.

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <quorin/bam/filter/Compare.h>

namespace Quorin {
namespace BAM {
namespace internal {

// `lhs` (the row's value) compared with `rhs` (the filter's value) by one of
// the six ordering operators; throws std::runtime_error "unsupported compare
// type requested" for any other type.
template <typename T>
bool CompareValues(const T& lhs, const T& rhs, Compare::Type type)
{
    switch (type) {
        case Compare::EQUAL:
            return lhs == rhs;
        case Compare::NOT_EQUAL:
            return lhs != rhs;
        case Compare::LESS_THAN:
            return lhs < rhs;
        case Compare::LESS_THAN_EQUAL:
            return lhs <= rhs;
        case Compare::GREATER_THAN:
            return lhs > rhs;
        case Compare::GREATER_THAN_EQUAL:
            return lhs >= rhs;
        default:
            throw std::runtime_error{"unsupported compare type requested"};
    }
}

template <typename T>
class QriValueFilterBase
{
public:
    using ValueType = T;

    QriValueFilterBase(T value, Compare::Type type) : value_{std::move(value)}, type_{type} {}

    // The list form passes the rows whose value equals one of `values`,
    // whatever operator; an empty list passes no row.
    explicit QriValueFilterBase(std::vector<T> values)
        : value_{}, values_{std::move(values)}, type_{Compare::EQUAL}
    {}

    const T& Value() const { return value_; }
    Compare::Type Type() const { return type_; }
    const std::optional<std::vector<T>>& Values() const { return values_; }

protected:
    bool Test(const T& rowValue) const
    {
        if (values_)
            return IsListed(rowValue);
        return CompareValues(rowValue, value_, type_);
    }

    // Like Test, with the bit tests CONTAINS and NOT_CONTAINS as well.
    bool TestWithBits(const T& rowValue) const
    {
        if (values_)
            return IsListed(rowValue);
        if (type_ == Compare::CONTAINS)
            return (rowValue & value_) != 0;
        if (type_ == Compare::NOT_CONTAINS)
            return (rowValue & value_) == 0;
        return CompareValues(rowValue, value_, type_);
    }

    T value_;
    std::optional<std::vector<T>> values_;
    Compare::Type type_;

private:
    bool IsListed(const T& rowValue) const
    {
        for (const T& listed : *values_) {
            if (rowValue == listed)
                return true;
        }
        return false;
    }
};

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
