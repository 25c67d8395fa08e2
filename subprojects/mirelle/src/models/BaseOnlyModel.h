#pragma once

// The recursor and read simulation of the compiled-in models that look at
// read bases alone (pulse widths and IPDs play no part in their likelihood).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/ReadSimulation.h>
#include <quorin/consensus/Recursor.h>
#include <quorin/data/SNR.h>
#include <quorin/exception/StateError.h>

#include "BuiltinModelSupport.h"

namespace Quorin {
namespace Consensus {
namespace BuiltinModels {

// Tag supplies `static double EmissionPr(MoveType, uint8_t base, uint8_t
// prevCode, uint8_t curCode)`; one Tag per model.
template <typename Tag>
class BaseOnlyRecursor : public Recursor<BaseOnlyRecursor<Tag>>
{
public:
    static constexpr size_t NumReadSymbols = 4;

    // Throws StateError ILLEGAL_BASE at the first character that is not A,
    // C, G or T in either case.
    BaseOnlyRecursor(Data::MappedRead read, const double scoreDiff, const double counterWeight)
        : Recursor<BaseOnlyRecursor<Tag>>(std::move(read), scoreDiff)
        , CounterWeight(counterWeight)
        , LogTerm(-std::log(counterWeight))
    {
        const std::string& seq = this->ReadData.Seq;
        this->EncodedRead.reserve(seq.size());
        for (const char c : seq) {
            const uint8_t base = ReadBaseNumber(c);
            if (base > 3) throw Exception::StateError(EvaluatorState::ILLEGAL_BASE, "invalid base in read!");
            this->EncodedRead.push_back(base);
        }
    }

    double EmissionPr(const MoveType move, const uint8_t base, const uint8_t prevCode, const uint8_t curCode) const
    {
        return Tag::EmissionPr(move, base, prevCode, curCode);
    }

    double CounterWeightSum(const size_t n) const override { return static_cast<double>(n) * LogTerm; }

    double CounterWeight;
    double LogTerm;
};

// Walks the sites and emits one base per emitting move, drawn from Tag's
// emission probabilities, with a PulseWidth in 1..3 and an IPD in 1..5 drawn
// after it. The generator must already have given the SNR draws.
template <typename Tag>
SimulatedRead SimulateBaseOnlyRead(RandomGenerator& gen, const std::vector<TemplateSite>& sites,
                                   const Data::SNR& snr, const std::string& readName)
{
    std::string seq;
    std::vector<uint8_t> ipd, pw;
    std::vector<MoveType> moves = SimulateWalk(gen, sites, [&](MoveType move, uint8_t prev, uint8_t cur) {
        double weights[4];
        for (uint8_t b = 0; b < 4; ++b)
            weights[b] = Tag::EmissionPr(move, b, prev, cur);
        seq.push_back("ACGT"[DrawDiscrete(gen, weights)]);
        pw.push_back(static_cast<uint8_t>(DrawInteger(gen, 1, 3)));
        ipd.push_back(static_cast<uint8_t>(DrawInteger(gen, 1, 5)));
    });
    return SimulatedRead{Data::Read(readName, seq, ipd, pw, snr, "simulate"), std::move(moves)};
}

}  // namespace BuiltinModels
}  // namespace Consensus
}  // namespace Quorin
