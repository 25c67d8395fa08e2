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
#include <quorin/consensus/ModelFormCreator.h>
#include <quorin/consensus/Ncbi4na.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/ReadSimulation.h>
#include <quorin/consensus/Recursor.h>
#include <quorin/exception/ModelError.h>

#include "FormSupport.h"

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
inline double SnrEmissionPr(const SnrModelCreator& params, MoveType move, uint8_t base, uint8_t prevCode,
                            uint8_t curCode)
{
    const double* row = params.EmissionTable[static_cast<int>(move)];
    return AverageOverBasePairs(prevCode, curCode,
                                [&](uint8_t, uint8_t b2) { return b2 == base ? row[0] : row[1]; });
}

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

class SnrRecursor : public Recursor<SnrRecursor>
{
public:
    static constexpr size_t NumReadSymbols = 4;

    SnrRecursor(Data::MappedRead read, double scoreDiff, const SnrModelCreator* params, double counterWeight)
        : Recursor<SnrRecursor>(std::move(read), scoreDiff)
        , Params(params)
        , CounterWeight(counterWeight)
        , LogMeanEmission(-std::log(counterWeight))
    {
        EncodedRead.reserve(ReadData.Seq.size());
        for (const char c : ReadData.Seq)
            EncodedRead.push_back(FormSupport::EncodeReadBase(c));
    }

    double EmissionPr(MoveType move, uint8_t base, uint8_t prevCode, uint8_t curCode) const
    {
        return SnrEmissionPr(*Params, move, base, prevCode, curCode);
    }

    double CounterWeightSum(size_t n) const override { return static_cast<double>(n) * LogMeanEmission; }

    const SnrModelCreator* Params;
    double CounterWeight;
    double LogMeanEmission;
};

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
        return std::make_unique<SnrRecursor>(Data::MappedRead(read), scoreDiff, Params, counterWeight);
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

        const std::vector<TemplateSite> sites = BuildPositions(tpl);
        std::string seq;
        std::vector<uint8_t> ipd, pw;
        std::vector<MoveType> moves = SimulateWalk(gen, sites, [&](MoveType move, uint8_t prev, uint8_t cur) {
            double weights[4];
            for (uint8_t b = 0; b < 4; ++b)
                weights[b] = SnrEmissionPr(*Params, move, b, prev, cur);
            seq.push_back("ACGT"[DrawDiscrete(gen, weights)]);
            pw.push_back(static_cast<uint8_t>(DrawInteger(gen, 1, 3)));
            ipd.push_back(static_cast<uint8_t>(DrawInteger(gen, 1, 5)));
        });
        return SimulatedRead{Data::Read(readName, seq, ipd, pw, snr, "simulate"), std::move(moves)};
    }

    // Closed form: the moments do not depend on the template codes, so the
    // average over ambiguous codes is the value itself.
    double EmissionLLMoment(MoveType move, uint8_t, uint8_t, uint8_t moment) const override
    {
        if (moment > 1) throw std::invalid_argument("invalid move!");
        switch (move) {
            case MoveType::MATCH: return MatchMoment(Params->SubstitutionRate, moment);
            case MoveType::REPEAT: return 0.0;
            case MoveType::STRAY: return moment == 0 ? -LogThree : LogThree * LogThree;
            default: throw std::invalid_argument("invalid move!");
        }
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
    try {
        ReadModelArray2D(tree.get_child("SnrRanges"), SnrRanges);
        const pt::ptree& transitions = tree.get_child("TransitionParameters");
        if (transitions.size() != NumContexts) throw std::invalid_argument("bad size (3D)");
        int k = 0;
        for (const auto& context : transitions)
            ReadModelArray2D(context.second, TransitionParameters[k++]);
        SubstitutionRate = tree.get<double>("SubstitutionRate");
    } catch (const std::invalid_argument&) {
        throw Exception::MalformedModelFile();
    } catch (const pt::ptree_error&) {
        throw Exception::MalformedModelFile();
    }
    EmissionTable[0][0] = 1.0 - SubstitutionRate;
    EmissionTable[0][1] = SubstitutionRate / 3.0;
}

std::unique_ptr<ModelConfig> SnrModelCreator::Create(const Data::SNR& snr) const
{
    return std::make_unique<SnrModel>(this, snr);
}

}  // namespace

void Register()
{
    static const bool registered = [] {
        static const ModelFormCreatorImpl<SnrModelCreator> creator;
        return FormSupport::RegisterForm(ModelForm::Snr, &creator);
    }();
    (void)registered;
}

}  // namespace Snr
}  // namespace Consensus
}  // namespace Quorin
