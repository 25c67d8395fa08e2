#pragma once

// The PwSnr model form: emissions of read bases with their pulse-width class
// and transitions over 16 two-base template contexts, read from JSON model
// files; the transitions of each context follow the signal-to-noise ratio of the channel of its second base, each channel clamped to its own range.

namespace Quorin {
namespace Consensus {
namespace PwSnr {

// Registers the form with the model-form registry on the first successful
// call; later calls do nothing. Throws std::runtime_error when the form is
// already registered by something else.
void Register();

}  // namespace PwSnr
}  // namespace Consensus
}  // namespace Quorin
