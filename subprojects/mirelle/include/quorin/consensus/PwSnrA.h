#pragma once

// The PwSnrA model form: emissions of read bases with their pulse-width class
// and transitions over 16 two-base template contexts, read from JSON model
// files; the transitions of every context follow the A channel's signal-to-noise ratio, clamped to one range.

namespace Quorin {
namespace Consensus {
namespace PwSnrA {

// Registers the form with the model-form registry on the first successful
// call; later calls do nothing. Throws std::runtime_error when the form is
// already registered by something else.
void Register();

}  // namespace PwSnrA
}  // namespace Consensus
}  // namespace Quorin
