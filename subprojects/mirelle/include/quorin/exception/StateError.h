#pragma once

#include <stdexcept>
#include <string>

#include <quorin/consensus/EvaluatorState.h>

namespace Quorin {
namespace Exception {

// A per-read failure that becomes the state of the read's evaluator instead
// of ending the run.
class StateError : public std::runtime_error
{
public:
    StateError(Consensus::EvaluatorState state, const std::string& message)
        : std::runtime_error(message), state_{state}
    {}

    Consensus::EvaluatorState State() const noexcept { return state_; }

private:
    Consensus::EvaluatorState state_;
};

// A template window with fewer than two positions.
class TemplateTooSmall : public StateError
{
public:
    TemplateTooSmall()
        : StateError(Consensus::EvaluatorState::TEMPLATE_TOO_SMALL, "Template too short!")
    {}
};

// The forward and backward recursions of a read do not agree.
class AlphaBetaMismatch : public StateError
{
public:
    AlphaBetaMismatch()
        : StateError(Consensus::EvaluatorState::ALPHA_BETA_MISMATCH, "Alpha/beta mismatch!")
    {}
};

}  // namespace Exception
}  // namespace Quorin
