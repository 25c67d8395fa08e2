#pragma once

// Random draws of read simulation. They are written out by hand over the
// minimal-standard generator so that a simulated read depends on the seed
// alone, never on the standard library's distribution implementations.

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace Quorin {
namespace Consensus {

// x <- 16807 x mod (2^31 - 1); outputs lie in 1 to 2147483646.
using RandomGenerator = std::minstd_rand0;

// Uniform real in [0, 1) from two successive generator outputs.
inline double DrawUniform(RandomGenerator& gen)
{
    const double x1 = static_cast<double>(gen());
    const double x2 = static_cast<double>(gen());
    double u = ((x1 - 1.0) + (x2 - 1.0) * 2147483646.0) / 4.6116860098374533e18;
    if (u >= 1.0) u = std::nextafter(1.0, 0.0);
    return u;
}

// Uniform real in [a, b).
inline double DrawUniform(RandomGenerator& gen, double a, double b)
{
    return DrawUniform(gen) * (b - a) + a;
}

// Uniform integer in [a, b] by rejection, so every value is equally likely.
inline int64_t DrawInteger(RandomGenerator& gen, int64_t a, int64_t b)
{
    const uint64_t range = static_cast<uint64_t>(b - a) + 1;
    const uint64_t scaling = 2147483645ULL / range;
    const uint64_t limit = range * scaling;
    uint64_t x;
    do {
        x = static_cast<uint64_t>(gen()) - 1;
    } while (x >= limit);
    return a + static_cast<int64_t>(x / scaling);
}

// Index drawn with probability proportional to its weight.
template <typename Weights>
size_t DrawDiscrete(RandomGenerator& gen, const Weights& weights)
{
    const size_t n = std::size(weights);
    double total = 0.0;
    for (size_t k = 0; k < n; ++k)
        total += weights[k];
    double cumulative[64];
    std::vector<double> large;
    double* cum = cumulative;
    if (n > 64) {
        large.resize(n);
        cum = large.data();
    }
    double running = 0.0;
    for (size_t k = 0; k < n; ++k) {
        running += weights[k] / total;
        cum[k] = running;
    }
    if (n > 0) cum[n - 1] = 1.0;
    const double u = DrawUniform(gen);
    for (size_t k = 0; k < n; ++k)
        if (cum[k] >= u) return k;
    return n - 1;
}

}  // namespace Consensus
}  // namespace Quorin
