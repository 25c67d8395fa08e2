#pragma once

// The compiled-in pulse-width models: every read base is emitted together
// with its pulse width cut into three bins (emission code 4 x bin + base),
// and emissions and transitions depend on the pair of template bases around
// the move (context 4 x first + second). The models differ only in their
// tables and in which SNR channel drives a context's transitions. Unlike the
// file-defined pulse-width forms, an SNR that is not a number is clamped as
// Data::ClampSnr does, and a simulated read follows a model built from the
// SNR drawn for it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/data/SNR.h>

#include "../forms/PulseWidthSupport.h"
#include "BuiltinModelSupport.h"

namespace Quorin {
namespace Consensus {
namespace BuiltinModels {

using PulseWidthSupport::NumContexts;
using PulseWidthSupport::NumSymbols;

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
    const double (*Emissions)[NumContexts][NumSymbols];
};

// The emissions of compiled-in tables: their address is a constant of the
// recursor's code.
template <const PulseWidthTables& Tables>
struct TablesEmission
{
    double operator()(MoveType move, uint8_t symbol, uint8_t first, uint8_t second) const
    {
        return PulseWidthSupport::EmissionPr(Tables.Emissions, move, symbol, first, second);
    }
    const double* Row(MoveType move, uint8_t first, uint8_t second) const
    {
        return PulseWidthSupport::EmissionRow(Tables.Emissions, move, first, second);
    }
};

// One model class per chemistry's tables.
template <const PulseWidthTables& Tables>
class PulseWidthModel : public ModelConfig
{
public:
    explicit PulseWidthModel(const Data::SNR& snr)
        : snr_(Data::ClampSnr(snr, Bound(Tables.Lower), Bound(Tables.Upper)))
    {
        const PulseWidthTables& t = Tables;
        for (int c = 0; c < NumContexts; ++c) {
            const double s = t.ChannelAOnly ? snr_.A : snr_[static_cast<size_t>(c % 4)];
            PulseWidthSupport::TransitionRow(t.Coefficients[c], s, transitions_[c]);
            for (int m = 0; m < 3; ++m)
                PulseWidthSupport::EmissionMoments(t.Emissions[m][c], moments_[c][m]);
        }
    }

    std::unique_ptr<AbstractRecursor> CreateRecursor(const Data::MappedRead& read,
                                                     const double scoreDiff) const override
    {
        return std::make_unique<FormSupport::TableRecursor<NumSymbols, TablesEmission<Tables>>>(
            Data::MappedRead(read), scoreDiff, TablesEmission<Tables>{},
            PulseWidthSupport::CounterWeight(transitions_, moments_));
    }

    std::vector<TemplateSite> BuildPositions(const std::string& tpl) const override
    {
        return FormSupport::BuildSites(
            tpl, [this](uint8_t b1, uint8_t b2) { return transitions_[PulseWidthSupport::PairContext(b1, b2)]; });
    }

    // The read carries an SNR drawn within the clamp bounds, and its moves
    // follow the transitions of a model built from that SNR.
    SimulatedRead SampleRead(RandomGenerator& gen, const std::string& tpl,
                             const std::string& readName) const override
    {
        if (tpl.empty()) throw std::invalid_argument("Cannot pass empty template to the Simulator!");
        const PulseWidthTables& t = Tables;
        double draws[4];
        for (int ch = 0; ch < 4; ++ch)
            draws[ch] = t.Lower[ch] + DrawUniform(gen) * (t.Upper[ch] - t.Lower[ch]);
        const Data::SNR snr(draws[0], draws[1], draws[2], draws[3]);
        const PulseWidthModel model(snr);
        return FormSupport::SimulateRead<NumSymbols>(gen, model.BuildPositions(tpl), snr, readName,
                                                     TablesEmission<Tables>{});
    }

    double EmissionLLMoment(const MoveType move, const uint8_t prevCode, const uint8_t curCode,
                            const uint8_t moment) const override
    {
        return PulseWidthSupport::EmissionLLMoment(moments_, move, prevCode, curCode, moment);
    }

private:
    static Data::SNR Bound(const double (&v)[4]) { return Data::SNR(v[0], v[1], v[2], v[3]); }

    Data::SNR snr_;
    double transitions_[NumContexts][4];  // MoveType order
    double moments_[NumContexts][3][2];   // [context][MATCH, REPEAT, STRAY][moment]
};

}  // namespace BuiltinModels
}  // namespace Consensus
}  // namespace Quorin
