#include <quorin/consensus/Snr.h>

#include <cmath>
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

#include "FormSupport.h"
#include "FormTables.h"

namespace Quorin {
namespace Consensus {
namespace Snr {
namespace {

namespace pt = boost::property_tree;

constexpr int NumContexts = 8;

class SnrModelCreator : public ModelCreator
{
public:
    explicit SnrModelCreator(const pt::ptree& tree);
    std::unique_ptr<ModelConfig> Create(const Data::SNR& snr) const override;

    // Per channel A, C, G, T: lowest and highest SNR the polynomials see.
    double SnrRanges[4][2];
    // Per emitting move: probability of the compared template base, and of
    // each one of the three other bases.
    double EmissionTable[3][2];
    // [context][REPEAT, STRAY, SKIP][c0, c1, c2, c3]
    double TransitionParameters[NumContexts][3][4];
    double SubstitutionRate;
};

// Probability of read base `base` under `move`, compared with the template
// code curCode; ambiguous codes average over their bases.
struct SnrEmission
{
    const SnrModelCreator* Params;

    double operator()(MoveType move, uint8_t base, uint8_t prevCode, uint8_t curCode) const
    {
        const double* row = Params->EmissionTable[static_cast<int>(move)];
        return AverageOverBasePairs(prevCode, curCode,
                                    [&](uint8_t, uint8_t b2) { return b2 == base ? row[0] : row[1]; });
    }
};

using SnrRecursor = FormSupport::TableRecursor<4, SnrEmission>;

// The expected log emission probability of a MATCH (moment 0) or its second
// raw moment (moment 1) for the substitution rate r, with 0 ln 0 taken as 0
// so that rates of exactly 0 and 1 stay finite.
double MatchMoment(double r, int moment)
{
    // Outside [0, 1] a logarithm is not finite: such a rate adds nothing.
    if (!(r >= 0.0 && r <= 1.0)) return 0.0;
    double v = FormSupport::EntropyTerm(1.0 - r, moment);
    if (r > 0.0) {
        const double l = std::log(r) - std::log(3.0);
        v += moment == 0 ? r * l : r * l * l;
    }
    return v;
}

constexpr double LogThree = 1.0986122886681098;

class SnrModel : public ModelConfig
{
public:
    SnrModel(const SnrModelCreator* params, const Data::SNR& snr);

    std::unique_ptr<AbstractRecursor> CreateRecursor(const Data::MappedRead& read, double scoreDiff) const override
    {
        const double eM = MatchMoment(Params->SubstitutionRate, 0);
        const double eR = 0.0;
        const double eS = -LogThree;
        double sum = 0.0;
        for (const auto& t : ContextTransitions)
            sum += CounterWeightTerm(t[0], t[1], t[2], t[3], eM, eR, eS);
        const double counterWeight = NumContexts / sum;
        return std::make_unique<SnrRecursor>(Data::MappedRead(read), scoreDiff, SnrEmission{Params}, counterWeight);
    }

    std::vector<TemplateSite> BuildPositions(const std::string& tpl) const override
    {
        return FormSupport::BuildSites(tpl, [this](uint8_t b1, uint8_t b2) { return ContextTransitions[ContextIndex(b1, b2)]; });
    }

    SimulatedRead SampleRead(RandomGenerator& gen, const std::string& tpl,
                             const std::string& readName) const override
    {
        if (tpl.empty()) throw std::invalid_argument("Cannot pass empty template to the Simulator!");
        double drawn[4];
        for (int ch = 0; ch < 4; ++ch)
            drawn[ch] = DrawUniform(gen, Params->SnrRanges[ch][0], Params->SnrRanges[ch][1]);
        const Data::SNR snr(drawn[0], drawn[1], drawn[2], drawn[3]);

        return FormSupport::SimulateRead<4>(gen, BuildPositions(tpl), snr, readName, SnrEmission{Params});
    }

    // Closed form, independent of the template codes; ambiguous codes still
    // go through the average over their base pairs like every other form,
    // which can move the last digit.
    double EmissionLLMoment(MoveType move, uint8_t prevCode, uint8_t curCode, uint8_t moment) const override
    {
        if (moment > 1) throw std::invalid_argument("invalid move!");
        double value;
        switch (move) {
            case MoveType::MATCH: value = MatchMoment(Params->SubstitutionRate, moment); break;
            case MoveType::REPEAT: value = 0.0; break;
            case MoveType::STRAY: value = moment == 0 ? -LogThree : LogThree * LogThree; break;
            default: throw std::invalid_argument("invalid move!");
        }
        return AverageOverBasePairs(prevCode, curCode, [value](uint8_t, uint8_t) { return value; });
    }

    const SnrModelCreator* Params;
    Data::SNR Snr;
    // Per context: MATCH, REPEAT, STRAY, SKIP.
    double ContextTransitions[NumContexts][4];
};

SnrModel::SnrModel(const SnrModelCreator* params, const Data::SNR& snr) : Params(params), Snr(snr)
{
    for (int k = 0; k < NumContexts; ++k) {
        const int ch = k % 4;
        const double lo = Params->SnrRanges[ch][0];
        const double hi = Params->SnrRanges[ch][1];
        double s = snr[ch];
        if (s > hi) s = hi;
        if (s < lo) s = lo;
        // A missing measurement takes the range's lowest value rather than
        // turning every probability into NaN.
        if (std::isnan(s)) s = lo;
        double e[3];
        for (int j = 0; j < 3; ++j) {
            const double* c = Params->TransitionParameters[k][j];
            e[j] = std::exp(c[0] + c[1] * s + c[2] * s * s + c[3] * s * s * s);
        }
        const double z = 1.0 + e[0] + e[1] + e[2];
        ContextTransitions[k][0] = 1.0 / z;
        ContextTransitions[k][1] = e[0] / z;
        ContextTransitions[k][2] = e[1] / z;
        ContextTransitions[k][3] = e[2] / z;
    }
}

SnrModelCreator::SnrModelCreator(const pt::ptree& tree)
    : EmissionTable{{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0 / 3.0}}
{
    FormSupport::ReadTables([&] {
        ReadModelArray2D(tree.get_child("SnrRanges"), SnrRanges);
        const pt::ptree& transitions = tree.get_child("TransitionParameters");
        if (transitions.size() != NumContexts) throw std::invalid_argument("bad size (3D)");
        int k = 0;
        for (const auto& context : transitions)
            ReadModelArray2D(context.second, TransitionParameters[k++]);
        SubstitutionRate = tree.get<double>("SubstitutionRate");
    });
    EmissionTable[0][0] = 1.0 - SubstitutionRate;
    EmissionTable[0][1] = SubstitutionRate / 3.0;
}

std::unique_ptr<ModelConfig> SnrModelCreator::Create(const Data::SNR& snr) const
{
    return std::make_unique<SnrModel>(this, snr);
}

}  // namespace

void Register() { FormSupport::RegisterForm<SnrModelCreator>(ModelForm::Snr); }

}  // namespace Snr
}  // namespace Consensus
}  // namespace Quorin
