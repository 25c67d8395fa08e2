/*
 * Seeds a 4096-word lag table from one 32-bit seed, then steps a complementary multiply-with-carry
 * recurrence over it, one slot per call. NextBelow, NextInRange and NextUnit each take only the
 * low 32 bits of Next, so a seed fixes every choice they make.
 */
#include "RandomNumberGenerator.h"

#include <stdexcept>

namespace Quorin {
namespace Tarsel {

namespace {
constexpr uint64_t Phi = 0x9E3779B9ull;
constexpr uint64_t Multiplier = 18782ull;
constexpr uint64_t InitialCarry = 362436ull;
}  // namespace

RandomNumberGenerator::RandomNumberGenerator(const uint32_t seed)
{
    const uint64_t s = seed;
    q_[0] = s;
    q_[1] = s + Phi;
    q_[2] = s + 2 * Phi;
    for (uint64_t k = 3; k < LagSize; ++k)
        q_[k] = q_[k - 3] ^ q_[k - 2] ^ Phi ^ k;
    c_ = InitialCarry;
    i_ = LagSize - 1;
    // The whole table is stepped through once before the first draw, so even the first value
    // returned depends on every seeded word. Because i_ starts at the last slot, the first of
    // these steps lands on slot 0.
    for (uint64_t k = 0; k < LagSize; ++k)
        Next();
}

uint64_t RandomNumberGenerator::Next()
{
    // LagSize is a power of two, so masking with LagSize - 1 wraps the index from 4095 back to 0.
    i_ = (i_ + 1) & (LagSize - 1);
    const uint64_t t = Multiplier * q_[i_] + c_;
    c_ = t >> 32;
    uint64_t x = t + c_;
    // The sum x wrapped past 2^64 only if it ended up below the carry it added; one is then added
    // to both.
    if (x < c_) {
        ++x;
        ++c_;
    }
    q_[i_] = 0xFFFFFFFEull - x;
    return q_[i_];
}

uint32_t RandomNumberGenerator::NextBelow(const uint32_t n)
{
    if (n == 0) return 0;
    return static_cast<uint32_t>(Next()) % n;
}

uint32_t RandomNumberGenerator::NextInRange(const uint32_t minValue, const uint32_t maxValue)
{
    if (minValue > maxValue) throw std::invalid_argument("minValue > maxValue");
    // The range excludes maxValue. For example, 5 and 8 draw 5 + (low 32 bits mod 3), which is 5,
    // 6 or 7.
    return minValue + NextBelow(maxValue - minValue);
}

double RandomNumberGenerator::NextUnit()
{
    return static_cast<double>(static_cast<uint32_t>(Next())) / 4294967295.0;
}

}  // namespace Tarsel
}  // namespace Quorin
