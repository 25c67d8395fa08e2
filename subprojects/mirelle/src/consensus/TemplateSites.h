#pragma once

#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/TemplateSite.h>

namespace Quorin {
namespace Consensus {
namespace detail {

// The site of `first` in the context (first, second) under the model.
TemplateSite ContextSite(const ModelConfig& model, char first, char second);

// A site with no base after it: probabilities 1, 0, 0, 0. A base outside
// NCBI4na throws std::runtime_error.
TemplateSite LastSite(char base);

// Whether two doubles are the same in every bit (so -0 is not 0, and a NaN
// can equal itself).
bool SameBits(double x, double y);

// Equal in every bit that a caller can read: a site that is the same scores
// exactly as the other.
bool SameSite(const TemplateSite& x, const TemplateSite& y);

// The size of a text as the signed 32-bit length change it may cause;
// beyond that range boost's numeric overflow error is raised.
int32_t CheckedLength(size_t n);

}  // namespace detail
}  // namespace Consensus
}  // namespace Quorin
