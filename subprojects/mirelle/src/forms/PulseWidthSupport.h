#pragma once

// The arithmetic of the pulse-width models, file-defined (PwSnrA, PwSnr) and
// compiled-in alike: a read base is emitted together with its pulse width
// folded into three classes (12 symbols), and emissions and transitions
// depend on the pair of adjacent template bases (16 contexts).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <quorin/consensus/ContextIndex.h>
#include <quorin/consensus/MoveType.h>

#include "FormSupport.h"

namespace Quorin {
namespace Consensus {
namespace PulseWidthSupport {

constexpr int NumContexts = 16;
constexpr int NumSymbols = 12;

// Context of two adjacent single template bases (2-bit codes).
inline int PairContext(uint8_t b1, uint8_t b2) { return 4 * b1 + b2; }

// Emission probability of a symbol under an emitting move from a model's
// table [MATCH, REPEAT, STRAY][context][symbol], averaged over ambiguous
// template codes.
inline double EmissionPr(const double (*tables)[NumContexts][NumSymbols], MoveType move, uint8_t symbol,
                         uint8_t first, uint8_t second)
{
    const auto& table = tables[static_cast<int>(move)];
    return AverageOverBasePairs(first, second,
                                [&](uint8_t b1, uint8_t b2) { return table[PairContext(b1, b2)][symbol]; });
}

// The emissions of every symbol under a move between two single-base
// codes: the table's own row, the values EmissionPr gives; null for a
// context with an ambiguous code, whose emissions are means.
inline const double* EmissionRow(const double (*tables)[NumContexts][NumSymbols], MoveType move, uint8_t first,
                                 uint8_t second)
{
    uint8_t b1, b2;
    if (!SingleBasePair(first, second, b1, b2)) return nullptr;
    return tables[static_cast<int>(move)][PairContext(b1, b2)];
}

// The emissions of a table known only at run time (a model file's).
struct Emission
{
    const double (*Table)[NumContexts][NumSymbols];

    double operator()(MoveType move, uint8_t symbol, uint8_t first, uint8_t second) const
    {
        return EmissionPr(Table, move, symbol, first, second);
    }
    const double* Row(MoveType move, uint8_t first, uint8_t second) const
    {
        return EmissionRow(Table, move, first, second);
    }
};

using PulseWidthRecursor = FormSupport::TableRecursor<NumSymbols, Emission>;

// The MATCH, REPEAT, STRAY and SKIP probabilities of a context whose
// REPEAT, STRAY and SKIP weights are exp(c0 + c1 s + c2 s^2 + c3 s^3) at
// the ratio s, MATCH having weight 1.
inline void TransitionRow(const double (&coefficients)[3][4], const double s, double* row)
{
    const double s2 = s * s;
    const double s3 = s2 * s;
    double w[3];
    for (int m = 0; m < 3; ++m) {
        const double* c = coefficients[m];
        w[m] = std::exp(c[1] * s + c[0] + c[2] * s2 + c[3] * s3);
    }
    const double total = 1.0 + w[0] + w[1] + w[2];
    row[0] = 1.0 / total;
    for (int m = 0; m < 3; ++m)
        row[m + 1] = w[m] / total;
}

// Sum of p ln p and of p (ln p)^2 over a row of emission probabilities; an
// impossible emission adds nothing.
inline void EmissionMoments(const double (&row)[NumSymbols], double* moments)
{
    double first = 0.0, second = 0.0;
    for (const double p : row) {
        const double lp = std::log(p);
        if (!std::isfinite(lp)) continue;
        first += p * lp;
        second += p * (lp * lp);
    }
    moments[0] = first;
    moments[1] = second;
}

// The counter weight of a model's transitions and emission moments.
inline double CounterWeight(const double (&transitions)[NumContexts][4],
                            const double (&moments)[NumContexts][3][2])
{
    double sum = 0.0;
    for (int k = 0; k < NumContexts; ++k) {
        const double* t = transitions[k];
        sum += CounterWeightTerm(t[0], t[1], t[2], t[3], moments[k][0][0], moments[k][1][0], moments[k][2][0]);
    }
    return 1.0 / (sum / NumContexts);
}

// Moment 0 or 1 of an emitting move's log-probability, averaged over
// ambiguous template codes; anything else is a caller's mistake.
inline double EmissionLLMoment(const double (&moments)[NumContexts][3][2], MoveType move, uint8_t first,
                               uint8_t second, uint8_t moment)
{
    const int m = static_cast<int>(move);
    if (m > 2 || moment > 1) throw std::invalid_argument("invalid move!");
    return AverageOverBasePairs(first, second,
                                [&](uint8_t b1, uint8_t b2) { return moments[PairContext(b1, b2)][m][moment]; });
}

}  // namespace PulseWidthSupport
}  // namespace Consensus
}  // namespace Quorin
