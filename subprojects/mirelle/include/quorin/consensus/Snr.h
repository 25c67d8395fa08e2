#pragma once

// The Snr model form: base-only emissions from one substitution rate, and
// transition probabilities of 8 template contexts that follow the read's
// per-channel signal-to-noise ratios, read from JSON model files.

namespace Quorin {
namespace Consensus {
namespace Snr {

// Registers the form with the model-form registry on the first successful
// call; later calls do nothing. Throws std::runtime_error when the form is
// already registered by something else.
void Register();

}  // namespace Snr
}  // namespace Consensus
}  // namespace Quorin
