#pragma once

#include <array>
#include <cstdint>

namespace Quorin {
namespace Tarsel {

// Complementary multiply-with-carry generator with a lag of 4096, kept in
// 64-bit words. Reservoir sampling draws from it so that a seed and an input
// always pick the same reads. The state lives inline (no heap), which keeps a
// generator cheap to hold on the stack for the length of one fill.
//
// The words are deliberately 64 bits wide: values above 2^32 stay in the
// table and the carry and feed later steps, so narrowing them would change
// every draw after the first few.
class RandomNumberGenerator
{
public:
    explicit RandomNumberGenerator(uint32_t seed);

    uint64_t Next();

    // (low 32 bits of Next) mod n; 0 without drawing when n is 0. The
    // remainder's slight bias is kept on purpose: it is part of the sequence
    // of choices a seed stands for.
    uint32_t NextBelow(uint32_t n);

    // In [minValue, maxValue); minValue when both are equal.
    // std::invalid_argument "minValue > maxValue" otherwise.
    uint32_t NextInRange(uint32_t minValue, uint32_t maxValue);

    // The low 32 bits of Next scaled to [0, 1].
    double NextUnit();

private:
    static constexpr uint64_t LagSize = 4096;

    std::array<uint64_t, LagSize> q_;
    uint64_t c_;
    uint64_t i_;
};

}  // namespace Tarsel
}  // namespace Quorin
