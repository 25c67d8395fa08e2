#pragma once

// The comparison vocabulary of the read filters: the comparison types that
// every typed filter stores, the operator texts of dataset filter properties,
// and the names and texts that messages print.

#include <cstdint>
#include <string>

namespace Quorin {
namespace BAM {

struct Compare
{
    // The record value stands on the left, the filter value on the right.
    enum Type : int32_t
    {
        EQUAL = 0,
        NOT_EQUAL = 1,
        LESS_THAN = 2,
        LESS_THAN_EQUAL = 3,
        GREATER_THAN = 4,
        GREATER_THAN_EQUAL = 5,
        CONTAINS = 6,      // bit test: (value & operand) != 0
        NOT_CONTAINS = 7,  // bit test: (value & operand) == 0
    };

    // The type of an operator text ("==", "ne", "&lt;", "&", ...), matched
    // exactly. Throws std::runtime_error "<text> is not a valid comparison
    // operator." for any other text, the alphabetic "and" and "not" included.
    static Type FromOperatorText(const std::string& text);

    // "Compare::EQUAL" ...; throws std::runtime_error "invalid comparison type
    // encountered" for a value outside the enumeration.
    static std::string NameOf(Type type);

    // The alphabetic ("lte") or the symbolic ("<=") text of a type; throws as
    // NameOf does.
    static std::string OperatorText(Type type, bool alphabetic = false);
};

}  // namespace BAM
}  // namespace Quorin
