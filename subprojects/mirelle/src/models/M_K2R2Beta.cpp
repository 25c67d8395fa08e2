// The model of the chemistry "M/K2-R2/beta": read bases alone, fixed
// transition and emission tables looked up by a context of two template
// bases; the SNR is kept but drives nothing.

#include <quorin/consensus/BuiltinModels.h>

#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/consensus/ContextIndex.h>

#include "BaseOnlyModel.h"

namespace Quorin {
namespace Consensus {
namespace M_K2R2Beta {
namespace {

using namespace BuiltinModels;

constexpr int NumContexts = 8;
constexpr double LowerSnr = 4.0;
constexpr double UpperSnr = 10.65;

// Contexts (ContextIndex): 0 to 3 for A, C, G, T repeating the base before
// it, 4 to 7 for A, C, G, T after another base.

// [context][MATCH, REPEAT, STRAY, SKIP]; each row sums to 1 within 2e-9.
const double Transitions[NumContexts][4] = {
    {0.888913751, 0.021169653, 0.034937054, 0.054979542}, {0.835822697, 0.036126801, 0.091992041, 0.036058461},
    {0.886427657, 0.022596867, 0.039619893, 0.051355584}, {0.821252207, 0.072798639, 0.068161389, 0.037787765},
    {0.857630366, 0.072058988, 0.036435296, 0.033875351}, {0.846000625, 0.032981179, 0.076759732, 0.044258463},
    {0.881462348, 0.042444137, 0.039293952, 0.036799562}, {0.8790878, 0.022178294, 0.057073518, 0.041660389}};

// [MATCH, REPEAT, STRAY][context][read base A, C, G, T]; each row sums to 1
// within 3e-8.
const double Emissions[3][NumContexts][4] = {
    {{0.98041757, 0.011537479, 0.005804964, 0.002239987},
     {0.026122324, 0.972937583, 0.000367796, 0.000572296},
     {0.002544283, 0.002239375, 0.962042375, 0.033173967},
     {0.000509814, 0.001489097, 0.094228328, 0.903772761},
     {0.979840156, 0.012582917, 0.005185205, 0.002391722},
     {0.015528755, 0.984439781, 0.000000791, 0.0000307},
     {0.002667013, 0.002095727, 0.961571053, 0.033666207},
     {0.000506358, 0.001057035, 0.11612434, 0.882312267}},
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
     {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
    {{0, 0.254503401, 0.574809968, 0.170686631},
     {0.399446202, 0, 0.510664061, 0.089889737},
     {0.505214805, 0.188597323, 0, 0.306187872},
     {0.361855644, 0.132870306, 0.50527405, 0},
     {0, 0.21067635, 0.615161689, 0.17416196},
     {0.357451562, 0, 0.473482915, 0.169065523},
     {0.577147745, 0.169785817, 0, 0.253066438},
     {0.446834358, 0.144605809, 0.408559833, 0}}};

// Sum of p ln p (moment 0) or p (ln p)^2 (moment 1) over one emission row,
// impossible emissions left out.
double RowMoment(const double (&row)[4], const uint8_t moment)
{
    double sum = 0.0;
    for (const double p : row) {
        if (!(p > 0.0)) continue;
        const double lp = std::log(p);
        sum += moment == 0 ? p * lp : p * (lp * lp);
    }
    return sum;
}

double EmissionPr(const MoveType move, const uint8_t base, const uint8_t prevCode, const uint8_t curCode)
{
    const auto& table = Emissions[static_cast<int>(move)];
    return AverageOverBasePairs(prevCode, curCode,
                                [&](uint8_t b1, uint8_t b2) { return table[ContextIndex(b1, b2)][base]; });
}

struct Tag
{
    static double EmissionPr(MoveType move, uint8_t base, uint8_t prevCode, uint8_t curCode)
    {
        return M_K2R2Beta::EmissionPr(move, base, prevCode, curCode);
    }
};

using M_K2R2Beta_Recursor = BaseOnlyRecursor<Tag>;

// The counter weight is a constant of the tables.
double CounterWeight()
{
    static const double weight = [] {
        double sum = 0.0;
        for (int c = 0; c < NumContexts; ++c) {
            const double* t = Transitions[c];
            sum += CounterWeightTerm(t[0], t[1], t[2], t[3], RowMoment(Emissions[0][c], 0),
                                     RowMoment(Emissions[1][c], 0), RowMoment(Emissions[2][c], 0));
        }
        return 1.0 / (sum * 0.125);
    }();
    return weight;
}

std::vector<TemplateSite> Positions(const std::string& tpl)
{
    return BuildSites(tpl, [](uint8_t b1, uint8_t b2) { return Transitions[ContextIndex(b1, b2)]; });
}

class M_K2R2Beta_Model : public ModelConfig
{
public:
    explicit M_K2R2Beta_Model(const Data::SNR& snr)
        : snr_(Data::ClampSnr(snr, Data::SNR(LowerSnr, LowerSnr, LowerSnr, LowerSnr),
                              Data::SNR(UpperSnr, UpperSnr, UpperSnr, UpperSnr)))
    {
    }

    std::unique_ptr<AbstractRecursor> CreateRecursor(const Data::MappedRead& read,
                                                     const double scoreDiff) const override
    {
        return std::make_unique<M_K2R2Beta_Recursor>(Data::MappedRead(read), scoreDiff, TagEmission<Tag>{},
                                                     CounterWeight());
    }

    std::vector<TemplateSite> BuildPositions(const std::string& tpl) const override { return Positions(tpl); }

    // The read carries an SNR drawn within the clamp bounds; the tables do
    // not depend on it, so no model is built for it.
    SimulatedRead SampleRead(RandomGenerator& gen, const std::string& tpl,
                             const std::string& readName) const override
    {
        if (tpl.empty()) throw std::invalid_argument("Cannot pass empty template to the Simulator!");
        double draws[4];
        for (double& d : draws)
            d = LowerSnr + DrawUniform(gen) * (UpperSnr - LowerSnr);
        const Data::SNR snr(draws[0], draws[1], draws[2], draws[3]);
        return FormSupport::SimulateRead<4>(gen, Positions(tpl), snr, readName, TagEmission<Tag>{});
    }

    // SKIP emits nothing, so it has no moments to give.
    double EmissionLLMoment(const MoveType move, const uint8_t prevCode, const uint8_t curCode,
                            const uint8_t moment) const override
    {
        if (move != MoveType::MATCH && move != MoveType::REPEAT && move != MoveType::STRAY)
            throw std::invalid_argument("invalid move!");
        if (moment > 1) return 0.0;
        const auto& table = Emissions[static_cast<int>(move)];
        return AverageOverBasePairs(prevCode, curCode, [&](uint8_t b1, uint8_t b2) {
            return RowMoment(table[ContextIndex(b1, b2)], moment);
        });
    }

private:
    Data::SNR snr_;
};

}  // namespace

void Register()
{
    RegisterModel<M_K2R2Beta_Model>(std::set<std::string>{"M/K2-R2/beta"}, ModelForm::Marginal);
}

}  // namespace M_K2R2Beta
}  // namespace Consensus
}  // namespace Quorin
