/*
 * Implements a file-defined model form with eight template contexts. Each context holds the
 * emission probabilities of the four read bases under MATCH, REPEAT and STRAY, plus four move
 * probabilities. The creator reads these tables and hands each model a pointer to itself. A model
 * uses the tables to build template sites, make recursors, simulate reads and give emission
 * log-likelihood moments, with no part played by the signal-to-noise ratio.
 */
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
#include <quorin/consensus/ModelFile.h>
#include <quorin/consensus/RandomDraws.h>

#include "FormSupport.h"
#include "FormTables.h"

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
struct MarginalEmission
{
    // Not owned; the creator must outlive every emission, model and recursor that holds this
    // pointer.
    const MarginalModelCreator* Params;

    double operator()(MoveType move, uint8_t base, uint8_t prevCode, uint8_t curCode) const
    {
        const auto& table = Params->EmissionParameters[static_cast<int>(move)];
        return AverageOverBasePairs(prevCode, curCode,
                                    [&](uint8_t b1, uint8_t b2) { return table[ContextIndex(b1, b2)][base]; });
    }
};

using MarginalRecursor = FormSupport::TableRecursor<4, MarginalEmission>;

class MarginalModel : public ModelConfig
{
public:
    explicit MarginalModel(const MarginalModelCreator* params) : Params(params) {}

    std::unique_ptr<AbstractRecursor> CreateRecursor(const Data::MappedRead& read, double scoreDiff) const override
    {
        // Per context, L[m] sums p ln p over the four read bases for emitting move m, skipping
        // zero probabilities. The per-context terms are averaged over eight contexts and inverted
        // into the counter weight. The recursor stores minus its log, so CounterWeightSum(n) is n
        // times that value.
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
        return std::make_unique<MarginalRecursor>(Data::MappedRead(read), scoreDiff, MarginalEmission{Params},
                                                  counterWeight);
    }

    std::vector<TemplateSite> BuildPositions(const std::string& tpl) const override
    {
        return FormSupport::BuildSites(
            tpl, [this](uint8_t b1, uint8_t b2) { return Params->TransitionParameters[ContextIndex(b1, b2)]; });
    }

    SimulatedRead SampleRead(RandomGenerator& gen, const std::string& tpl,
                             const std::string& readName) const override
    {
        // The four SNR draws come first, channel by channel, before the walk, as SimulateRead
        // expects. Reordering them changes every read simulated from the same seed.
        if (tpl.empty()) throw std::invalid_argument("Cannot pass empty template to the Simulator!");
        const double a = DrawUniform(gen, 0.0, 20.0);
        const double c = DrawUniform(gen, 0.0, 19.0);
        const double g = DrawUniform(gen, 0.0, 20.0);
        const double t = DrawUniform(gen, 0.0, 20.0);
        const Data::SNR snr(a, c, g, t);

        return FormSupport::SimulateRead<4>(gen, BuildPositions(tpl), snr, readName, MarginalEmission{Params});
    }

    double EmissionLLMoment(MoveType move, uint8_t prevCode, uint8_t curCode, uint8_t moment) const override
    {
        // Only emitting moves and moments 0 and 1 pass. Probabilities whose log is not finite are
        // skipped, so four values of 0.25 give ln 0.25 ≈ -1.386 for moment 0 and about 1.922 for
        // moment 1.
        if (move == MoveType::SKIP || static_cast<int>(move) > 3 || moment > 1)
            throw std::invalid_argument("invalid move!");
        const auto& table = Params->EmissionParameters[static_cast<int>(move)];
        return AverageOverBasePairs(prevCode, curCode, [&](uint8_t b1, uint8_t b2) {
            double sum = 0.0;
            for (const double p : table[ContextIndex(b1, b2)]) {
                const double lp = std::log(p);
                if (!std::isfinite(lp)) continue;
                sum += moment == 0 ? p * lp : p * (lp * lp);
            }
            return sum;
        });
    }

    const MarginalModelCreator* Params;
};

MarginalModelCreator::MarginalModelCreator(const pt::ptree& tree)
{
    FormSupport::ReadTables([&] {
        const pt::ptree& emissions = tree.get_child("EmissionParameters");
        // Children are taken by position, whatever their keys: exactly three moves of eight
        // context rows each, then eight transition rows. A wrong count or a bad number becomes a
        // malformed model file.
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
    });
}

// The ratio is ignored; each model points back to this creator rather than copying the tables.
std::unique_ptr<ModelConfig> MarginalModelCreator::Create(const Data::SNR&) const
{
    return std::make_unique<MarginalModel>(this);
}

}  // namespace

// Registration runs once per process. If the form is already taken it throws, and a later call
// tries again.
void Register() { FormSupport::RegisterForm<MarginalModelCreator>(ModelForm::Marginal); }

}  // namespace Marginal
}  // namespace Consensus
}  // namespace Quorin
