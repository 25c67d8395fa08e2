#pragma once

// The compiled-in pulse-width models: every read base is emitted together
// with its pulse width cut into three bins (emission code 4 x bin + base),
// and emissions and transitions depend on the pair of template bases around
// the move (context 4 x first + second). The models differ only in their
// tables and in which SNR channel drives a context's transitions.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <quorin/consensus/ContextIndex.h>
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

constexpr int PwContexts = 16;
constexpr int PwCodes = 12;

struct PulseWidthTables
{
    double Lower[4];  // SNR bounds, channels A, C, G, T
    double Upper[4];
    // true: every context follows channel A; false: the channel of the
    // context's second base.
    bool ChannelAOnly;
    // [context][REPEAT, STRAY, SKIP][c0..c3] of exp(c0 + c1 s + c2 s^2 + c3 s^3)
    const double (*Coefficients)[3][4];
    // [MATCH, REPEAT, STRAY][context][emission code]
    const double (*Emissions)[PwContexts][PwCodes];
};

inline double PwEmissionPr(const PulseWidthTables& t, const MoveType move, const uint8_t code,
                           const uint8_t prevCode, const uint8_t curCode)
{
    const auto& table = t.Emissions[static_cast<int>(move)];
    return AverageOverBasePairs(prevCode, curCode,
                                [&](uint8_t b1, uint8_t b2) { return table[4 * b1 + b2][code]; });
}

// Tag supplies `static const PulseWidthTables& Tables()`; one Tag per model
// keeps the model and recursor classes of the chemistries apart.
template <typename Tag>
class PulseWidthRecursor : public Recursor<PulseWidthRecursor<Tag>>
{
public:
    static constexpr size_t NumReadSymbols = PwCodes;

    // Encodes the read; the first base with PulseWidth 0 or an unknown
    // character throws StateError, the PulseWidth checked first.
    PulseWidthRecursor(Data::MappedRead read, const double scoreDiff, const double counterWeight)
        : Recursor<PulseWidthRecursor<Tag>>(std::move(read), scoreDiff)
        , CounterWeight(counterWeight)
        , LogTerm(-std::log(counterWeight))
    {
        const std::string& seq = this->ReadData.Seq;
        const std::vector<uint8_t>& pw = this->ReadData.PulseWidth;
        this->EncodedRead.reserve(seq.size());
        for (size_t i = 0; i < seq.size(); ++i) {
            if (pw[i] == 0)
                throw Exception::StateError(EvaluatorState::ILLEGAL_PULSEWIDTH, "invalid PulseWidth in read!");
            const uint8_t base = ReadBaseNumber(seq[i]);
            if (base > 3) throw Exception::StateError(EvaluatorState::ILLEGAL_BASE, "invalid base in read!");
            const int bin = std::min<int>(pw[i], 3) - 1;
            this->EncodedRead.push_back(static_cast<uint8_t>(4 * bin + base));
        }
    }

    double EmissionPr(const MoveType move, const uint8_t code, const uint8_t prevCode, const uint8_t curCode) const
    {
        return PwEmissionPr(Tag::Tables(), move, code, prevCode, curCode);
    }

    double CounterWeightSum(const size_t n) const override { return static_cast<double>(n) * LogTerm; }

    double CounterWeight;
    double LogTerm;
};

template <typename Tag>
class PulseWidthModel : public ModelConfig
{
public:
    explicit PulseWidthModel(const Data::SNR& snr)
        : snr_(Data::ClampSnr(snr, Bound(Tag::Tables().Lower), Bound(Tag::Tables().Upper)))
    {
        const PulseWidthTables& t = Tag::Tables();
        for (int c = 0; c < PwContexts; ++c) {
            const double s = t.ChannelAOnly ? snr_.A : snr_[static_cast<size_t>(c % 4)];
            double w[3];
            for (int m = 0; m < 3; ++m) {
                const double* k = t.Coefficients[c][m];
                const double s2 = s * s;
                const double s3 = s2 * s;
                w[m] = std::exp(((k[1] * s + k[0]) + k[2] * s2) + k[3] * s3);
            }
            const double total = ((1.0 + w[0]) + w[1]) + w[2];
            transitions_[c][0] = 1.0 / total;
            for (int m = 0; m < 3; ++m)
                transitions_[c][m + 1] = w[m] / total;
            for (int m = 0; m < 3; ++m) {
                double first = 0.0, second = 0.0;
                for (const double p : t.Emissions[m][c]) {
                    const double lp = std::log(p);
                    if (!std::isfinite(lp)) continue;  // an impossible emission adds nothing
                    first += p * lp;
                    second += p * lp * lp;
                }
                moments_[c][m][0] = first;
                moments_[c][m][1] = second;
            }
        }
    }

    std::unique_ptr<AbstractRecursor> CreateRecursor(const Data::MappedRead& read,
                                                     const double scoreDiff) const override
    {
        double sum = 0.0;
        for (int c = 0; c < PwContexts; ++c) {
            const double* t = transitions_[c];
            sum += CounterWeightTerm(t[0], t[1], t[2], t[3], moments_[c][0][0], moments_[c][1][0],
                                     moments_[c][2][0]);
        }
        const double counterWeight = 1.0 / (sum * (1.0 / PwContexts));
        return std::make_unique<PulseWidthRecursor<Tag>>(Data::MappedRead(read), scoreDiff, counterWeight);
    }

    std::vector<TemplateSite> BuildPositions(const std::string& tpl) const override
    {
        return BuildSites(tpl, [this](uint8_t prev, uint8_t cur, double* row) {
            for (int m = 0; m < 4; ++m)
                row[m] = AverageOverBasePairs(prev, cur,
                                              [&](uint8_t b1, uint8_t b2) { return transitions_[4 * b1 + b2][m]; });
        });
    }

    SimulatedRead SampleRead(RandomGenerator& gen, const std::string& tpl,
                             const std::string& readName) const override
    {
        if (tpl.empty()) throw std::invalid_argument("Cannot pass empty template to the Simulator!");
        const PulseWidthTables& t = Tag::Tables();
        double draws[4];
        for (int ch = 0; ch < 4; ++ch)
            draws[ch] = t.Lower[ch] + DrawUniform(gen) * (t.Upper[ch] - t.Lower[ch]);
        const Data::SNR snr(draws[0], draws[1], draws[2], draws[3]);
        const PulseWidthModel<Tag> model(snr);
        const std::vector<TemplateSite> sites = model.BuildPositions(tpl);

        std::string seq;
        std::vector<uint8_t> ipd, pw;
        std::vector<MoveType> moves = SimulateWalk(gen, sites, [&](MoveType move, uint8_t prev, uint8_t cur) {
            double weights[PwCodes];
            for (int code = 0; code < PwCodes; ++code)
                weights[code] = PwEmissionPr(t, move, static_cast<uint8_t>(code), prev, cur);
            const size_t code = DrawDiscrete(gen, weights);
            seq.push_back("ACGT"[code % 4]);
            pw.push_back(static_cast<uint8_t>(code / 4 + 1));
            ipd.push_back(static_cast<uint8_t>(DrawInteger(gen, 1, 5)));
        });
        return SimulatedRead{Data::Read(readName, seq, ipd, pw, snr, "simulate"), std::move(moves)};
    }

    // Only MATCH, REPEAT and STRAY have emissions, and only the first two
    // moments are kept; anything else is a caller's mistake.
    double EmissionLLMoment(const MoveType move, const uint8_t prevCode, const uint8_t curCode,
                            const uint8_t moment) const override
    {
        if (move != MoveType::MATCH && move != MoveType::REPEAT && move != MoveType::STRAY)
            throw std::invalid_argument("invalid move!");
        if (moment > 1) throw std::invalid_argument("invalid move!");
        const int m = static_cast<int>(move);
        return AverageOverBasePairs(prevCode, curCode,
                                    [&](uint8_t b1, uint8_t b2) { return moments_[4 * b1 + b2][m][moment]; });
    }

private:
    static Data::SNR Bound(const double (&v)[4]) { return Data::SNR(v[0], v[1], v[2], v[3]); }

    Data::SNR snr_;
    double transitions_[PwContexts][4];  // MoveType order
    double moments_[PwContexts][3][2];   // [context][MATCH, REPEAT, STRAY][moment]
};

}  // namespace BuiltinModels
}  // namespace Consensus
}  // namespace Quorin
