/*
 * Turns each EvaluatorState into a fixed upper-case label for logs and diagnostics, and operator<<
 * writes that same label to a stream, so both give identical text.
 */
#include <quorin/consensus/EvaluatorState.h>

namespace Quorin {
namespace Consensus {

std::string ToString(const EvaluatorState state)
{
    switch (state) {
        case EvaluatorState::VALID: return "VALID";
        case EvaluatorState::ALPHA_BETA_MISMATCH: return "ALPHA/BETA MISMATCH";
        case EvaluatorState::POOR_ZSCORE: return "POOR Z-SCORE";
        case EvaluatorState::TEMPLATE_TOO_SMALL: return "TEMPLATE TOO SMALL";
        case EvaluatorState::MANUALLY_RELEASED: return "MANUALLY RELEASED";
        case EvaluatorState::ILLEGAL_BASE: return "ILLEGAL BASE";
        case EvaluatorState::ILLEGAL_PULSEWIDTH: return "ILLEGAL PULSEWIDTH";
        case EvaluatorState::INVALID: return "INVALID";
    }
    // Reached only for a value that matches none of the listed enumerators, such as one cast from
    // an integer.
    return "UNKNOWN STATE";
}

std::ostream& operator<<(std::ostream& os, const EvaluatorState state)
{
    return os << ToString(state);
}

}  // namespace Consensus
}  // namespace Quorin
