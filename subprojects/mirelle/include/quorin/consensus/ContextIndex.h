#pragma once

// Contexts of the base-only model forms and the averaging rule for
// ambiguous template codes, shared by every model form.

#include <cmath>
#include <cstdint>

#include <quorin/consensus/Ncbi4na.h>

namespace Quorin {
namespace Consensus {

// Context of a template base b2 (2-bit code) that follows b1: 0 to 3 for the
// second base of a homopolymer run of A, C, G, T; 4 to 7 for an A, C, G, T
// after another base.
inline uint8_t ContextIndex(uint8_t b1, uint8_t b2) { return static_cast<uint8_t>(b2 + (b1 != b2 ? 4 : 0)); }

namespace detail {

template <typename F>
double AverageOverAmbiguousPairs(uint8_t prevCode, uint8_t curCode, F& f)
{
    double sum = 0.0;
    for (uint8_t b1 = 0; b1 < 4; ++b1) {
        if (!(prevCode & (1 << b1))) continue;
        for (uint8_t b2 = 0; b2 < 4; ++b2)
            if (curCode & (1 << b2)) sum += f(b1, b2);
    }
    return sum / (Ncbi4naBaseCount(prevCode) * Ncbi4naBaseCount(curCode));
}

// 2-bit code of each single-base NCBI4na code, 4 for every other code.
constexpr uint8_t SingleBase[16] = {4, 0, 1, 4, 2, 4, 4, 4, 3, 4, 4, 4, 4, 4, 4, 4};

}  // namespace detail

// Whether both codes are single bases, whose 2-bit codes are then b1, b2.
inline bool SingleBasePair(uint8_t prevCode, uint8_t curCode, uint8_t& b1, uint8_t& b2)
{
    b1 = detail::SingleBase[prevCode & 15];
    b2 = detail::SingleBase[curCode & 15];
    return b1 < 4 && b2 < 4 && prevCode < 16 && curCode < 16;
}

// f(b1, b2) for two single-base codes; otherwise its mean over every pair of
// a base of prevCode (outer, A C G T) and a base of curCode (inner).
template <typename F>
inline double AverageOverBasePairs(uint8_t prevCode, uint8_t curCode, F&& f)
{
    uint8_t b1, b2;
    if (SingleBasePair(prevCode, curCode, b1, b2)) return f(b1, b2);
    return detail::AverageOverAmbiguousPairs(prevCode, curCode, f);
}

// One context's share of a recursor's counter weight: the exponential of the
// expected emission log-probability per template position, from the
// context's transition probabilities tM..tK and the expected log emission
// probabilities lM, lR, lS of the three emitting moves.
inline double CounterWeightTerm(double tM, double tR, double tS, double tK, double lM, double lR, double lS)
{
    const double G = tR + tS;
    const double H = tM + tK;
    // A context that never inserts contributes no insertions, rather than
    // 0 / 0 that would make every likelihood of the model undefined.
    const double inserted = G != 0.0 ? ((lS * tS / G + tR * lR / G) * G) / H : 0.0;
    return std::exp(inserted + lM * tM / H);
}

}  // namespace Consensus
}  // namespace Quorin
