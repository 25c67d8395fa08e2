#pragma once

// The pulse-width model forms (PwSnrA and PwSnr): a read base is emitted
// together with its pulse width folded into three classes (12 symbols), and
// emissions and transitions depend on the pair of adjacent template bases
// (16 contexts). The two forms differ only in which signal-to-noise ratio
// drives the transitions of a context, which the creator decides through
// ContextSnr; everything else is shared here.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include <quorin/consensus/ContextIndex.h>
#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/ModelCreator.h>
#include <quorin/consensus/ModelFile.h>
#include <quorin/consensus/Ncbi4na.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/ReadSimulation.h>
#include <quorin/consensus/Recursor.h>
#include <quorin/data/SNR.h>
#include <quorin/exception/ModelError.h>
#include <quorin/exception/StateError.h>

#include "FormSupport.h"

namespace Quorin {
namespace Consensus {
namespace PulseWidthForm {

constexpr int NumContexts = 16;
constexpr int NumSymbols = 12;

// Context of two adjacent single template bases (2-bit codes).
inline int PairContext(uint8_t b1, uint8_t b2) { return 4 * b1 + b2; }

// The parameter tables of one model file. NumRanges is 1 (one range for the
// A channel) or 4 (one range per channel A, C, G, T).
template <int NumRanges>
class Creator : public ModelCreator
{
public:
    double SnrRanges[NumRanges][2];
    // [MATCH, REPEAT, STRAY][context][symbol]
    double EmissionParameters[3][NumContexts][NumSymbols];
    // [context][REPEAT, STRAY, SKIP][c0, c1, c2, c3]
    double TransitionParameters[NumContexts][3][4];

    // The clamped signal-to-noise ratio that drives the transitions of
    // context k: the A channel for one range, else the channel of the
    // context's second base. A ratio that is not a number takes the lower
    // bound.
    double ContextSnr(const Data::SNR& snr, int k) const
    {
        const int ch = NumRanges == 1 ? 0 : k % 4;
        const int range = NumRanges == 1 ? 0 : ch;
        const double lower = SnrRanges[range][0];
        const double upper = SnrRanges[range][1];
        const double s = snr[static_cast<size_t>(ch)];
        if (std::isnan(s)) return lower;
        return std::max(lower, std::min(upper, s));
    }

    // Uniform draws of the four channels' ratios from their ranges.
    Data::SNR DrawSnr(RandomGenerator& gen) const
    {
        double v[4];
        for (int ch = 0; ch < 4; ++ch) {
            const int range = NumRanges == 1 ? 0 : ch;
            v[ch] = DrawUniform(gen, SnrRanges[range][0], SnrRanges[range][1]);
        }
        return Data::SNR(v[0], v[1], v[2], v[3]);
    }

protected:
    // Reads "SnrRanges", "EmissionParameters" and "TransitionParameters" in
    // this order; any shape or number problem is a malformed model file.
    void ReadTables(const boost::property_tree::ptree& tree)
    {
        namespace pt = boost::property_tree;
        try {
            const pt::ptree& ranges = tree.get_child("SnrRanges");
            if (NumRanges == 1) {
                if (ranges.size() != 2) throw std::invalid_argument("bad size (1D)");
                int k = 0;
                for (const auto& leaf : ranges)
                    SnrRanges[0][k++] = leaf.second.template get_value<double>();
            } else {
                ReadModelArray2D(ranges, &SnrRanges[0][0], NumRanges, 2);
            }
            const pt::ptree& emissions = tree.get_child("EmissionParameters");
            if (emissions.size() != 3) throw std::invalid_argument("bad size (3D)");
            int m = 0;
            for (const auto& move : emissions)
                ReadModelArray2D(move.second, EmissionParameters[m++]);
            const pt::ptree& transitions = tree.get_child("TransitionParameters");
            if (transitions.size() != NumContexts) throw std::invalid_argument("bad size (3D)");
            int k = 0;
            for (const auto& context : transitions)
                ReadModelArray2D(context.second, TransitionParameters[k++]);
        } catch (const std::invalid_argument&) {
            throw Exception::MalformedModelFile();
        } catch (const pt::ptree_error&) {
            throw Exception::MalformedModelFile();
        }
    }
};

// Emission probability of a symbol under an emitting move for the pair of
// template codes, averaged over ambiguous codes.
template <typename Params>
inline double EmissionPr(const Params& params, MoveType move, uint8_t symbol, uint8_t first, uint8_t second)
{
    const auto& table = params.EmissionParameters[static_cast<int>(move)];
    return AverageOverBasePairs(
        first, second, [&](uint8_t b1, uint8_t b2) { return table[PairContext(b1, b2)][symbol]; });
}

// Symbol of a read position: 4 x pulse-width class + base. A zero pulse
// width is reported before a bad base at the same position.
inline uint8_t EncodeSymbol(char base, uint8_t pulseWidth)
{
    if (pulseWidth == 0)
        throw Exception::StateError(EvaluatorState::ILLEGAL_PULSEWIDTH, "invalid PulseWidth in read!");
    const uint8_t cls = pulseWidth >= 3 ? 2 : static_cast<uint8_t>(pulseWidth - 1);
    return static_cast<uint8_t>(4 * cls + FormSupport::EncodeReadBase(base));
}

template <typename Params>
class PulseWidthRecursor : public Recursor<PulseWidthRecursor<Params>>
{
public:
    static constexpr size_t NumReadSymbols = NumSymbols;

    PulseWidthRecursor(Data::MappedRead read, double scoreDiff, const Params* params, double counterWeight)
        : Recursor<PulseWidthRecursor<Params>>(std::move(read), scoreDiff)
        , Params_(params)
        , CounterWeight(counterWeight)
        , LogMeanEmission(-std::log(counterWeight))
    {
        const Data::MappedRead& r = this->ReadData;
        this->EncodedRead.reserve(r.Seq.size());
        for (size_t i = 0; i < r.Seq.size(); ++i)
            this->EncodedRead.push_back(EncodeSymbol(r.Seq[i], r.PulseWidth[i]));
    }

    double EmissionPr(MoveType move, uint8_t symbol, uint8_t first, uint8_t second) const
    {
        return PulseWidthForm::EmissionPr(*Params_, move, symbol, first, second);
    }

    double CounterWeightSum(size_t n) const override { return static_cast<double>(n) * LogMeanEmission; }

    const Params* Params_;
    double CounterWeight;
    double LogMeanEmission;
};

template <typename Params>
class PulseWidthModel : public ModelConfig
{
public:
    PulseWidthModel(const Params* params, const Data::SNR& snr) : Params_(params), SignalToNoise(snr)
    {
        for (int k = 0; k < NumContexts; ++k) {
            const double s = Params_->ContextSnr(snr, k);
            const double s2 = s * s;
            const double s3 = s2 * s;
            double w[3];
            for (int j = 0; j < 3; ++j) {
                const double* c = Params_->TransitionParameters[k][j];
                w[j] = std::exp(c[1] * s + c[0] + c[2] * s2 + c[3] * s3);
            }
            const double total = 1.0 + w[0] + w[1] + w[2];
            ContextTransitions[k][0] = 1.0 / total;
            ContextTransitions[k][1] = w[0] / total;
            ContextTransitions[k][2] = w[1] / total;
            ContextTransitions[k][3] = w[2] / total;
            for (int m = 0; m < 3; ++m)
                for (int moment = 0; moment < 2; ++moment) {
                    double sum = 0.0;
                    for (const double p : Params_->EmissionParameters[m][k])
                        sum += FormSupport::EntropyTerm(p, moment);
                    EmissionMoments[k][m][moment] = sum;
                }
        }
    }

    std::unique_ptr<AbstractRecursor> CreateRecursor(const Data::MappedRead& read, double scoreDiff) const override
    {
        double sum = 0.0;
        for (int k = 0; k < NumContexts; ++k) {
            const double* t = ContextTransitions[k];
            sum += CounterWeightTerm(t[0], t[1], t[2], t[3], EmissionMoments[k][0][0], EmissionMoments[k][1][0],
                                     EmissionMoments[k][2][0]);
        }
        const double counterWeight = 1.0 / (sum / NumContexts);
        return std::make_unique<PulseWidthRecursor<Params>>(Data::MappedRead(read), scoreDiff, Params_,
                                                            counterWeight);
    }

    std::vector<TemplateSite> BuildPositions(const std::string& tpl) const override
    {
        return FormSupport::BuildSites(tpl, [this](uint8_t b1, uint8_t b2) { return ContextTransitions[PairContext(b1, b2)]; });
    }

    SimulatedRead SampleRead(RandomGenerator& gen, const std::string& tpl,
                             const std::string& readName) const override
    {
        if (tpl.empty()) throw std::invalid_argument("Cannot pass empty template to the Simulator!");
        const Data::SNR snr = Params_->DrawSnr(gen);
        const std::vector<TemplateSite> sites = BuildPositions(tpl);
        std::string seq;
        std::vector<uint8_t> ipd, pw;
        std::vector<MoveType> moves = SimulateWalk(gen, sites, [&](MoveType move, uint8_t first, uint8_t second) {
            double weights[NumSymbols];
            for (uint8_t x = 0; x < NumSymbols; ++x)
                weights[x] = PulseWidthForm::EmissionPr(*Params_, move, x, first, second);
            const size_t symbol = DrawDiscrete(gen, weights);
            seq.push_back("ACGT"[symbol % 4]);
            pw.push_back(static_cast<uint8_t>(symbol / 4 + 1));
            ipd.push_back(static_cast<uint8_t>(DrawInteger(gen, 1, 5)));
        });
        return SimulatedRead{Data::Read(readName, seq, ipd, pw, snr, "simulate"), std::move(moves)};
    }

    double EmissionLLMoment(MoveType move, uint8_t first, uint8_t second, uint8_t moment) const override
    {
        const int m = static_cast<int>(move);
        if (m > 2 || moment > 1) throw std::invalid_argument("invalid move!");
        return AverageOverBasePairs(
            first, second, [&](uint8_t b1, uint8_t b2) { return EmissionMoments[PairContext(b1, b2)][m][moment]; });
    }

    const Params* Params_;
    Data::SNR SignalToNoise;
    // Per context: MATCH, REPEAT, STRAY, SKIP.
    double ContextTransitions[NumContexts][4];
    // Per context and emitting move: sum of p ln p and of p (ln p)^2.
    double EmissionMoments[NumContexts][3][2];
};

}  // namespace PulseWidthForm
}  // namespace Consensus
}  // namespace Quorin
