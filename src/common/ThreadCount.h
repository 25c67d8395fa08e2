#pragma once

#include <cstdint>

namespace Quorin {
namespace Tarsel {

// The worker count for a requested count n, with m the OpenMP maximum read at
// the first call of the process: n < 1 gives m + n (at least 1), otherwise
// min(n, m).
int32_t EffectiveThreadCount(int32_t requested);

// Sets the OpenMP thread count of later parallel regions to `count`, as
// NumThreads gives it: the command-line rule is already applied there, and a
// resolved tool contract's count is taken unchanged, also above the maximum.
// Throws std::invalid_argument for a count below 1.
void SetThreadCount(int32_t count);

namespace detail {
// The rule of EffectiveThreadCount for a given maximum.
int32_t ThreadCountFor(int32_t requested, int32_t maximum);
}  // namespace detail

}  // namespace Tarsel
}  // namespace Quorin
