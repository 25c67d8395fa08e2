#pragma once

// The pulse-width model forms (PwSnrA and PwSnr): a read base is emitted
// together with its pulse width folded into three classes (12 symbols), and
// emissions and transitions depend on the pair of adjacent template bases
// (16 contexts). The two forms differ only in which signal-to-noise ratio
// drives the transitions of a context, which the creator decides through
// ContextSnr; everything else is shared here and, where the compiled-in
// pulse-width models do the same, in PulseWidthSupport.h.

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
#include <quorin/consensus/RandomDraws.h>
#include <quorin/data/SNR.h>

#include "FormSupport.h"
#include "FormTables.h"
#include "PulseWidthSupport.h"

namespace Quorin {
namespace Consensus {
namespace PulseWidthForm {

using PulseWidthSupport::NumContexts;
using PulseWidthSupport::NumSymbols;
using PulseWidthSupport::PairContext;

// The parameter tables of one model file. NumRanges is 1 (one range for the
// A channel) or 4 (one range per channel A, C, G, T).
template <int NumRanges>
class Creator : public ModelCreator
{
public:
    explicit Creator(const boost::property_tree::ptree& tree) { ReadTables(tree); }

    std::unique_ptr<ModelConfig> Create(const Data::SNR& snr) const override;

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

private:
    // Reads "SnrRanges", "EmissionParameters" and "TransitionParameters" in
    // this order; any shape or number problem is a malformed model file.
    void ReadTables(const boost::property_tree::ptree& tree)
    {
        namespace pt = boost::property_tree;
        FormSupport::ReadTables([&] {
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
        });
    }
};

template <typename Params>
class PulseWidthModel : public ModelConfig
{
public:
    PulseWidthModel(const Params* params, const Data::SNR& snr) : Params_(params), SignalToNoise(snr)
    {
        for (int k = 0; k < NumContexts; ++k) {
            PulseWidthSupport::TransitionRow(Params_->TransitionParameters[k], Params_->ContextSnr(snr, k),
                                             ContextTransitions[k]);
            for (int m = 0; m < 3; ++m)
                PulseWidthSupport::EmissionMoments(Params_->EmissionParameters[m][k], EmissionMoments[k][m]);
        }
    }

    std::unique_ptr<AbstractRecursor> CreateRecursor(const Data::MappedRead& read, double scoreDiff) const override
    {
        return std::make_unique<PulseWidthSupport::PulseWidthRecursor>(
            Data::MappedRead(read), scoreDiff, Emissions(),
            PulseWidthSupport::CounterWeight(ContextTransitions, EmissionMoments));
    }

    std::vector<TemplateSite> BuildPositions(const std::string& tpl) const override
    {
        return FormSupport::BuildSites(tpl, [this](uint8_t b1, uint8_t b2) { return ContextTransitions[PairContext(b1, b2)]; });
    }

    // The read carries ratios drawn from the file's ranges; its moves follow
    // this model's own transitions.
    SimulatedRead SampleRead(RandomGenerator& gen, const std::string& tpl,
                             const std::string& readName) const override
    {
        if (tpl.empty()) throw std::invalid_argument("Cannot pass empty template to the Simulator!");
        const Data::SNR snr = Params_->DrawSnr(gen);
        return FormSupport::SimulateRead<NumSymbols>(gen, BuildPositions(tpl), snr, readName, Emissions());
    }

    double EmissionLLMoment(MoveType move, uint8_t first, uint8_t second, uint8_t moment) const override
    {
        return PulseWidthSupport::EmissionLLMoment(EmissionMoments, move, first, second, moment);
    }

    PulseWidthSupport::Emission Emissions() const { return PulseWidthSupport::Emission{Params_->EmissionParameters}; }

    const Params* Params_;
    Data::SNR SignalToNoise;
    // Per context: MATCH, REPEAT, STRAY, SKIP.
    double ContextTransitions[NumContexts][4];
    // Per context and emitting move: sum of p ln p and of p (ln p)^2.
    double EmissionMoments[NumContexts][3][2];
};

template <int NumRanges>
std::unique_ptr<ModelConfig> Creator<NumRanges>::Create(const Data::SNR& snr) const
{
    return std::make_unique<PulseWidthModel<Creator<NumRanges>>>(this, snr);
}

// The two forms: ranges for channel A alone, or one per channel.
using PwSnrACreator = Creator<1>;
using PwSnrCreator = Creator<4>;

}  // namespace PulseWidthForm
}  // namespace Consensus
}  // namespace Quorin
