#include <quorin/consensus/Marginal.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include <quorin/consensus/ContextIndex.h>
#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/ModelCreator.h>
#include <quorin/consensus/ModelFormCreator.h>
#include <quorin/consensus/Ncbi4na.h>
#include <quorin/consensus/ModelFile.h>
#include <quorin/consensus/ModelFormRegistry.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/ReadSimulation.h>
#include <quorin/consensus/Recursor.h>
#include <quorin/exception/ModelError.h>
#include <quorin/exception/StateError.h>

namespace Quorin {
namespace Consensus {
namespace Marginal {
namespace {

namespace pt = boost::property_tree;

constexpr int NumContexts = 8;

class MarginalModelCreator : public ModelCreator
{
public:
    explicit MarginalModelCreator(const pt::ptree& tree);
    std::unique_ptr<ModelConfig> Create(const Data::SNR& snr) const override;

    // [MATCH, REPEAT, STRAY][context][read base A, C, G, T]
    double EmissionParameters[3][NumContexts][4];
    // [context][MATCH, REPEAT, STRAY, SKIP]
    double TransitionParameters[NumContexts][4];
};

// Probability of read base `base` emitted by `move` between two template
// codes, averaged over ambiguous codes.
double MarginalEmissionPr(const MarginalModelCreator& params, MoveType move, uint8_t base, uint8_t prevCode,
                          uint8_t curCode)
{
    const auto& table = params.EmissionParameters[static_cast<int>(move)];
    return AverageOverBasePairs(prevCode, curCode,
                                [&](uint8_t b1, uint8_t b2) { return table[ContextIndex(b1, b2)][base]; });
}

class MarginalRecursor : public Recursor<MarginalRecursor>
{
public:
    static constexpr size_t NumReadSymbols = 4;

    MarginalRecursor(Data::MappedRead read, double scoreDiff, const MarginalModelCreator* params,
                     double counterWeight)
        : Recursor<MarginalRecursor>(std::move(read), scoreDiff)
        , Params(params)
        , CounterWeight(counterWeight)
        , LogMeanEmission(-std::log(counterWeight))
    {
        const std::string& seq = ReadData.Seq;
        EncodedRead.reserve(seq.size());
        for (const char c : seq) {
            uint8_t code;
            switch (c) {
                case 'A': case 'a': code = 0; break;
                case 'C': case 'c': code = 1; break;
                case 'G': case 'g': code = 2; break;
                case 'T': case 't': code = 3; break;
                default:
                    throw Exception::StateError(EvaluatorState::ILLEGAL_BASE, "invalid base in read!");
            }
            EncodedRead.push_back(code);
        }
    }

    double EmissionPr(MoveType move, uint8_t base, uint8_t prevCode, uint8_t curCode) const
    {
        return MarginalEmissionPr(*Params, move, base, prevCode, curCode);
    }

    double CounterWeightSum(size_t n) const override { return static_cast<double>(n) * LogMeanEmission; }

    const MarginalModelCreator* Params;
    double CounterWeight;
    double LogMeanEmission;
};

std::string InvalidTemplateCharacter(char c, size_t pos)
{
    return "invalid character ('" + std::string(1, c) + "', ordinal " +
           std::to_string(static_cast<int>(static_cast<signed char>(c))) + ") in template at position " +
           std::to_string(pos) + "!";
}

class MarginalModel : public ModelConfig
{
public:
    explicit MarginalModel(const MarginalModelCreator* params) : Params(params) {}

    std::unique_ptr<AbstractRecursor> CreateRecursor(const Data::MappedRead& read, double scoreDiff) const override
    {
        double sum = 0.0;
        for (int x = 0; x < NumContexts; ++x) {
            double L[3];
            for (int m = 0; m < 3; ++m) {
                L[m] = 0.0;
                for (const double p : Params->EmissionParameters[m][x])
                    if (p > 0.0) L[m] += p * std::log(p);
            }
            const double* t = Params->TransitionParameters[x];
            sum += CounterWeightTerm(t[0], t[1], t[2], t[3], L[0], L[1], L[2]);
        }
        const double counterWeight = 1.0 / (sum / NumContexts);
        return std::make_unique<MarginalRecursor>(Data::MappedRead(read), scoreDiff, Params, counterWeight);
    }

    std::vector<TemplateSite> BuildPositions(const std::string& tpl) const override
    {
        std::vector<TemplateSite> sites;
        if (tpl.empty()) return sites;
        sites.reserve(tpl.size());
        if (AsciiToNcbi4na(tpl[0], false) == 0) throw std::invalid_argument(InvalidTemplateCharacter(tpl[0], 0));
        for (size_t k = 1; k < tpl.size(); ++k) {
            const uint8_t cur = AsciiToNcbi4na(tpl[k], false);
            if (cur == 0) throw std::invalid_argument(InvalidTemplateCharacter(tpl[k], k));
            const uint8_t prev = AsciiToNcbi4na(tpl[k - 1], true);
            double pr[4];
            for (int m = 0; m < 4; ++m)
                pr[m] = AverageOverBasePairs(prev, cur, [&](uint8_t b1, uint8_t b2) {
                    return Params->TransitionParameters[ContextIndex(b1, b2)][m];
                });
            sites.push_back(TemplateSite{tpl[k - 1], prev, pr[0], pr[1], pr[2], pr[3]});
        }
        const char last = tpl.back();
        sites.push_back(TemplateSite{last, AsciiToNcbi4na(last, true), 1.0, 0.0, 0.0, 0.0});
        return sites;
    }

    SimulatedRead SampleRead(RandomGenerator& gen, const std::string& tpl,
                             const std::string& readName) const override
    {
        if (tpl.empty()) throw std::invalid_argument("Cannot pass empty template to the Simulator!");
        const double a = DrawUniform(gen, 0.0, 20.0);
        const double c = DrawUniform(gen, 0.0, 19.0);
        const double g = DrawUniform(gen, 0.0, 20.0);
        const double t = DrawUniform(gen, 0.0, 20.0);
        const Data::SNR snr(a, c, g, t);

        const std::vector<TemplateSite> sites = BuildPositions(tpl);
        std::string seq;
        std::vector<uint8_t> ipd, pw;
        std::vector<MoveType> moves = SimulateWalk(gen, sites, [&](MoveType move, uint8_t prev, uint8_t cur) {
            double weights[4];
            for (uint8_t b = 0; b < 4; ++b)
                weights[b] = MarginalEmissionPr(*Params, move, b, prev, cur);
            seq.push_back("ACGT"[DrawDiscrete(gen, weights)]);
            pw.push_back(static_cast<uint8_t>(DrawInteger(gen, 1, 3)));
            ipd.push_back(static_cast<uint8_t>(DrawInteger(gen, 1, 5)));
        });
        return SimulatedRead{Data::Read(readName, seq, ipd, pw, snr, "simulate"), std::move(moves)};
    }

    double EmissionLLMoment(MoveType move, uint8_t prevCode, uint8_t curCode, uint8_t moment) const override
    {
        if (move == MoveType::SKIP || static_cast<int>(move) > 3 || moment > 1)
            throw std::invalid_argument("invalid move!");
        const auto& table = Params->EmissionParameters[static_cast<int>(move)];
        return AverageOverBasePairs(prevCode, curCode, [&](uint8_t b1, uint8_t b2) {
            double sum = 0.0;
            for (const double p : table[ContextIndex(b1, b2)]) {
                const double lp = std::log(p);
                if (!std::isfinite(lp)) continue;
                sum += moment == 0 ? p * lp : p * lp * lp;
            }
            return sum;
        });
    }

    const MarginalModelCreator* Params;
};

MarginalModelCreator::MarginalModelCreator(const pt::ptree& tree)
{
    try {
        const pt::ptree& emissions = tree.get_child("EmissionParameters");
        if (emissions.size() != 3) throw std::invalid_argument("bad size (3D)");
        int m = 0;
        for (const auto& move : emissions) {
            if (move.second.size() != NumContexts) throw std::invalid_argument("bad size (2D)");
            int x = 0;
            for (const auto& row : move.second)
                ReadModelArray1D(row.second, EmissionParameters[m][x++]);
            ++m;
        }
        const pt::ptree& transitions = tree.get_child("TransitionParameters");
        if (transitions.size() != NumContexts) throw std::invalid_argument("bad size (2D)");
        int x = 0;
        for (const auto& row : transitions)
            ReadModelArray1D(row.second, TransitionParameters[x++]);
    } catch (const std::invalid_argument&) {
        throw Exception::MalformedModelFile();
    } catch (const pt::ptree_error&) {
        throw Exception::MalformedModelFile();
    }
}

std::unique_ptr<ModelConfig> MarginalModelCreator::Create(const Data::SNR&) const
{
    return std::make_unique<MarginalModel>(this);
}

}  // namespace

void Register()
{
    static const bool registered = [] {
        static const ModelFormCreatorImpl<MarginalModelCreator> creator;
        if (!ModelFormRegistry::Register(ModelForm::Marginal, &creator))
            throw std::runtime_error("duplicate model form inserted into form factory!");
        return true;
    }();
    (void)registered;
}

}  // namespace Marginal
}  // namespace Consensus
}  // namespace Quorin
