#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace Quorin {
namespace Consensus {

// The state of an evaluator. Anything but VALID is final: the evaluator has
// let go of its work and answers neutral values.
enum struct EvaluatorState : uint8_t
{
    VALID = 0,
    ALPHA_BETA_MISMATCH = 1,
    POOR_ZSCORE = 2,
    TEMPLATE_TOO_SMALL = 3,
    MANUALLY_RELEASED = 4,
    ILLEGAL_BASE = 5,
    ILLEGAL_PULSEWIDTH = 6,
    INVALID = 7
};

// "VALID", "ALPHA/BETA MISMATCH", "POOR Z-SCORE", "TEMPLATE TOO SMALL",
// "MANUALLY RELEASED", "ILLEGAL BASE", "ILLEGAL PULSEWIDTH", "INVALID";
// a value outside the enumeration gives "UNKNOWN STATE".
std::string ToString(EvaluatorState state);

std::ostream& operator<<(std::ostream& os, EvaluatorState state);

}  // namespace Consensus
}  // namespace Quorin
