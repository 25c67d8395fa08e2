#pragma once

// The Marginal model form: transition and emission probabilities that depend
// on the template context only, read from JSON model files.

namespace Quorin {
namespace Consensus {
namespace Marginal {

// Registers the form with the model-form registry on the first successful
// call; later calls do nothing. Throws std::runtime_error when the form is
// already registered by something else.
void Register();

}  // namespace Marginal
}  // namespace Consensus
}  // namespace Quorin
