/*
 * Holds one read set and a list of phases, each a template with its own per-read weights, and
 * keeps their matrices within MatrixBudget by shelving other phases before one is worked. Polish
 * reweighs reads across phases, releases low-weight reads, polishes each phase and drops phases
 * whose total weight falls below MinSplitReads. SplitPhases has MultiSplit score every
 * off-template substitution of a phase, search for haplotypes and replace the phase with the
 * accepted daughters, then polishes briefly after any pass that split. ConsensusResults computes
 * quality values and packs one result per phase in list order.
 */
#include "MultiTemplateIntegrator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <quorin/consensus/Timer.h>
#include <quorin/exception/StateError.h>

#include "BeamSearch.h"
#include "common/LogAs.h"

namespace Quorin {
namespace Tarsel {

namespace {

// This is the floor handed to ReadLLs; ReadWeight treats a log-likelihood at or below it as no
// support from that phase.
constexpr double kLowestFloat = -3.4028234663852886e38;
// After each reweighting, a read whose weight in a phase falls below this is released from that
// phase.
constexpr float kReleaseThreshold = 1e-19f;

}  // namespace

namespace detail {

// Gives read j's new weight in phase i. With s the sum over the other phases k of exp(ll_k -
// ll_i), it returns r/(1+r) for r = 1/s, which is phase i's share of the summed likelihoods.
// Example: ll_i = -10 and one other at -10 - ln 2 give s = 0.5, r = 2 and a weight of 2/3.
float ReadWeight(float w, const std::vector<std::vector<double>>& lls, size_t i, size_t j)
{
    // A zero weight stays zero whatever the likelihoods.
    if (w == 0.0f) return 0.0f;
    const float lowest = std::numeric_limits<float>::lowest();
    const double d = lls[i][j];
    // Compared as a double first: narrowing a value beyond the float range is
    // undefined.
    if (d <= static_cast<double>(lowest) || static_cast<float>(d) <= lowest) return 0.0f;
    const double rounded = static_cast<double>(static_cast<float>(d));
    // Every exponential joins the single-precision sum at full precision:
    // one rounding per addition, not two.
    float s = 0.0f;
    for (size_t k = 0; k < lls.size(); ++k) {
        if (k == i || lls[k][j] <= kLowestFloat) continue;
        s = static_cast<float>(static_cast<double>(s) + std::exp(lls[k][j] - rounded));
    }
    // With no competing phase holding a usable likelihood, the read belongs wholly here. Ratios
    // above 1e7 snap to 1, and ratios below 1e-7 snap to 0.
    if (s == 0.0f) return 1.0f;
    const float r = 1.0f / s;
    if (r > 1e7f) return 1.0f;
    if (r < 1e-7f) return 0.0f;
    return static_cast<float>(static_cast<double>(r) / (1.0 + static_cast<double>(r)));
}

}  // namespace detail

MultiTemplateIntegrator::MultiTemplateIntegrator(const std::string& tpl,
                                                 std::vector<Data::Read> reads,
                                                 const PhasingSettings& settings)
    : reads_(std::move(reads)), settings_{settings}, nextPhaseId_{1}
{
    // The draft becomes phase 0, and daughters take ids from nextPhaseId_ onward.
    phases_.emplace_back(tpl, reads_, settings_, 0);
}

void MultiTemplateIntegrator::UpdateReadWeights()
{
    // Every phase's log-likelihoods are gathered before any weight changes, so all phases are
    // weighed from the same snapshot. i tracks the list position, which is the phase's row in lls.
    std::vector<std::vector<double>> lls;
    lls.reserve(phases_.size());
    for (const auto& phase : phases_)
        lls.push_back(phase.ReadLLs(kLowestFloat));

    size_t i = 0;
    for (auto& phase : phases_) {
        for (size_t j = 0; j < reads_.size(); ++j) {
            float& w = phase.Weight(j);
            w = detail::ReadWeight(w, lls, i, j);
        }
        ++i;
    }
}

void MultiTemplateIntegrator::ReleaseUnusedModels(float threshold)
{
    for (auto& phase : phases_) {
        const size_t released = phase.ReleaseReadsBelow(threshold);
        if (released != 0)
            TARSEL_LOG_AS("ReleaseUnusedModels", DEBUG)
                << "released " << released << " reads from phase #" << phase.PhaseId();
    }
}

size_t MultiTemplateIntegrator::HeldBesides(const WeightedMMI& phase) const
{
    size_t held = 0;
    for (const auto& p : phases_)
        held += &p == &phase ? 0 : p.MatrixBytes() + p.KeptScoreBytes() + p.ScratchBytes();
    return held;
}

void MultiTemplateIntegrator::MakeRoomFor(const WeightedMMI& phase)
{
    // Counts this phase at its filled size, then shelves other phases in list order until the
    // total fits. If it still does not fit, the phase is worked anyway. Example: with budget 100,
    // others holding 40 and 50, and this phase needing 30, the total of 120 shelves the first
    // phase and leaves 80.
    size_t held = HeldBesides(phase) + phase.KeptScoreBytes() + phase.ScratchBytes();
    const size_t filled = phase.FilledMatrixBytes();
    for (auto& other : phases_) {
        if (held + filled <= settings_.MatrixBudget) break;
        const size_t bytes = other.MatrixBytes();
        if (&other == &phase || bytes == 0) continue;
        other.Shelve();
        held -= bytes;
        TARSEL_LOG_AS("MakeRoom", DEBUG) << "shelved phase #" << other.PhaseId() << " ("
                                         << (bytes >> 20) << " MiB) for phase #" << phase.PhaseId()
                                         << " (" << (phase.FilledMatrixBytes() >> 20) << " MiB)";
    }
}

void MultiTemplateIntegrator::Activate(WeightedMMI& phase)
{
    // Room is made before Restore refills the phase's matrices.
    MakeRoomFor(phase);
    phase.Restore();
}

size_t MultiTemplateIntegrator::RoomForKeptScores(const WeightedMMI& phase) const
{
    // Returns what remains of the budget after every other phase and this phase's filled matrices.
    // It is zero when the budget is exceeded, and then no further batches are kept.
    const size_t held = HeldBesides(phase) + phase.FilledMatrixBytes();
    return held < settings_.MatrixBudget ? settings_.MatrixBudget - held : 0;
}

std::vector<std::pair<size_t, MultiTemplateIntegrator::Position>> MultiTemplateIntegrator::WorkOrder()
{
    std::vector<std::pair<size_t, Position>> order;
    size_t i = 0;
    for (auto it = phases_.begin(); it != phases_.end(); ++it, ++i)
        order.emplace_back(i, it);
    // Phases still holding matrices come first, and each group keeps its list order. The index
    // stays the list position, so outcomes still line up with phases.
    std::stable_partition(order.begin(), order.end(),
                          [](const auto& p) { return !p.second->IsShelved(); });
    return order;
}

std::vector<Consensus::PolishOutcome> MultiTemplateIntegrator::Polish(
    const Consensus::PolishSettings& settings, const bool keepScores)
{
    // Reads are reweighed and released before polishing, so each phase polishes with current
    // weights.
    UpdateReadWeights();
    ReleaseUnusedModels(kReleaseThreshold);

    // Each phase is polished on its own, so the order is free.
    std::vector<Consensus::PolishOutcome> outcomes(phases_.size());
    Consensus::Timer timer;
    for (const auto& [index, phase] : WorkOrder()) {
        timer.Restart();
        Activate(*phase);
        // Room for kept scores is computed after Activate, once this phase's matrices count
        // against the budget.
        if (keepScores) phase->KeepScores(RoomForKeptScores(*phase));
        try {
            outcomes[index] = Consensus::Polish(*phase, settings);
        } catch (const Exception::AlphaBetaMismatch&) {
            TARSEL_LOG_AS("Polish", ERROR) << "caught alpha/beta mismatch while polishing";
            outcomes[index] = Consensus::PolishOutcome{};
        }
        // Scratch is freed before the next phase is activated, so it does not count against that
        // phase's room.
        phase->ReleaseScratch();
        TARSEL_LOG_AS("Polish", DEBUG) << "polished phase #" << phase->PhaseId() << " in "
                                       << timer.ElapsedSeconds() << "s";
    }

    // Weights are recomputed against the polished templates before coverage is judged.
    UpdateReadWeights();
    ReleaseUnusedModels(kReleaseThreshold);

    bool removed = false;
    size_t outcome = 0;
    for (auto it = phases_.begin(); it != phases_.end();) {
        // A phase below MinSplitReads is erased together with the outcome at the same position.
        // outcome advances only past kept phases, so the two lists stay aligned.
        const size_t coverage = it->TotalWeight();
        if (coverage < settings_.MinSplitReads) {
            TARSEL_LOG_AS("Polish", DEBUG) << "Releasing low-coverage phase #" << it->PhaseId()
                                           << " (" << coverage << " reads)";
            it = phases_.erase(it);
            if (outcome < outcomes.size())
                outcomes.erase(outcomes.begin() + static_cast<std::ptrdiff_t>(outcome));
            removed = true;
        } else {
            ++it;
            ++outcome;
        }
    }
    // The removed phases no longer compete, so the survivors' weights are recomputed.
    if (removed) UpdateReadWeights();
    return outcomes;
}

bool MultiTemplateIntegrator::MultiSplit(std::list<WeightedMMI>::iterator& position)
{
    WeightedMMI& parent = *position;
    Activate(parent);
    const std::string tpl = parent.TemplateString();
    const size_t length = tpl.size();
    const size_t ignore = settings_.IgnoreEnds;

    std::vector<Consensus::Mutation> candidates;
    // ignore < length - ignore is 2 x ignore < length without the doubling,
    // which wraps for an ignore count near 2^63 and would read far outside
    // the template.
    if (ignore < length && ignore < length - ignore) {
        candidates.reserve(3 * (length - 2 * ignore));
        for (size_t p = ignore; p < length - ignore; ++p)
            for (char base : {'A', 'C', 'G', 'T'})
                if (base != tpl[p]) candidates.push_back(Consensus::Mutation::Substitution(p, base));
    }
    // The table's scores are the next polish's, should the phase stay as
    // it is.
    parent.KeepScores(RoomForKeptScores(parent));
    std::vector<MutationScores> scores = parent.MutationScoreTable(candidates);
    // Room goes back to zero so no further batches are kept, while the batches kept for the table
    // remain.
    parent.KeepScores(0);
    if (scores.empty()) {
        TARSEL_LOG_AS("MultiSplit", DEBUG)
            << "no mutations found for splitting within phase #" << parent.PhaseId();
        ++position;
        return false;
    }

    Consensus::Timer timer;
    float total = 0.0f;
    for (const auto& phase : phases_)
        total += static_cast<float>(phase.TotalWeight());
    // The read total counts the weight of every phase, not only the parent's, truncated to a whole
    // number.
    const size_t totalReads = total > 0.0f ? static_cast<size_t>(total) : 0;
    const std::optional<HaplotypeSplit> split =
        SplitHaplotypes(std::move(scores), settings_.MaxHaplotypes,
                        static_cast<uint32_t>(settings_.RngSeed), phases_.size(), totalReads, 10);
    TARSEL_LOG_AS("MultiSplit", DEBUG) << "search for sub-phases within phase #" << parent.PhaseId()
                                       << " completed in " << timer.ElapsedSeconds() << "s";
    if (split)
        TARSEL_LOG_AS("MultiSplit", DEBUG) << "best split has a score of " << split->Score
                                           << " (min " << settings_.MinSplitScore << ")";
    else
        TARSEL_LOG_AS("MultiSplit", DEBUG)
            << "best split has no score (min " << settings_.MinSplitScore << ")";

    if (split && split->Score >= static_cast<double>(settings_.MinSplitScore)) {
        // A haplotype's support is the sum of its read weights, and overall is the rounded total.
        // Example: supports 12.6, 7.9 and 0.5 give overall 21. With MinSplitReads 5 and
        // MinSplitFraction 0.2, the floors 12 and 7 pass (0.57 and 0.33) and 0 fails.
        const size_t h = split->Weights.size();
        std::vector<float> support(h, 0.0f);
        float sum = 0.0f;
        for (size_t i = 0; i < h; ++i) {
            for (float w : split->Weights[i])
                support[i] += w;
            sum += support[i];
        }
        const uint64_t overall = h == 0 ? 0 : static_cast<uint64_t>(std::round(sum));
        std::vector<size_t> accepted;
        for (size_t i = 0; i < h; ++i) {
            const float s = std::floor(support[i]);
            if (s < static_cast<float>(settings_.MinSplitReads)) continue;
            const float f = s / static_cast<float>(overall);
            if (f < settings_.MinSplitFraction) continue;
            TARSEL_LOG_AS("MultiSplit", DEBUG) << "phase #" << (nextPhaseId_ + i) << " supported by "
                                               << s << " of " << overall << " reads (" << f << ")";
            accepted.push_back(i);
        }
        if (accepted.size() >= 2) {
            // The daughters start alike: the parent's template and its weights
            // shared out. The last daughter is built on the parent's template
            // and takes the parent's matrices wherever they are the ones it
            // would fill; the parent goes right after, before the other
            // daughters are made as copies of the last one before it is edited.
            const std::vector<float> weights = parent.DividedWeights(accepted.size());
            // The parent's id is taken here because the parent is erased below.
            const uint64_t parentId = parent.PhaseId();
            const uint64_t firstId = nextPhaseId_;
            // Daughter ids run from firstId to firstId + n - 1, in the order of `accepted`.
            nextPhaseId_ += accepted.size();
            timer.Restart();
            // The pass goes on after the daughters, with the parent's successor.
            const auto next = std::next(position);
            const auto last = phases_.emplace(next, tpl, reads_, settings_, firstId + accepted.size() - 1,
                                              weights, WeightedMMI::Donor{parent});
            // After the parent is erased, position points past the daughters, so none of them is
            // split again in this pass.
            phases_.erase(position);
            position = next;
            // Copies the budget cannot hold filled are made shelved: the
            // edits below refill nearly every read anyway.
            const bool shelved = accepted.size() * last->MatrixBytes() > settings_.MatrixBudget;
            auto daughter = last;
            for (size_t k = 0; k + 1 < accepted.size(); ++k) {
                // Each copy goes in before `last`, so the list order is firstId, firstId + 1, ...
                // and then last. `daughter` starts at the first copy.
                const auto copy = phases_.emplace(last, *last, firstId + k, shelved);
                if (k == 0) daughter = copy;
            }
            // Daughter k, with id firstId + k, takes the mutations of haplotype accepted[k], and
            // room is made before each edit.
            for (size_t k = 0; k < accepted.size(); ++k, ++daughter) {
                std::vector<Consensus::Mutation> muts = split->Haplotypes[accepted[k]];
                MakeRoomFor(*daughter);
                daughter->ApplyMutations(muts);
                TARSEL_LOG_AS("MultiSplit", DEBUG) << "added phase #" << daughter->PhaseId()
                                                   << " as daughter of #" << parentId << " in "
                                                   << timer.ElapsedSeconds() << "s";
                timer.Restart();
            }
            TARSEL_LOG_AS("MultiSplit", DEBUG) << "removing redundant parent phase #" << parentId;
            return true;
        }
    }
    TARSEL_LOG_AS("MultiSplit", DEBUG)
        << "no additional sub-phases found within phase #" << parent.PhaseId();
    ++position;
    return false;
}

size_t MultiTemplateIntegrator::SplitPhases(size_t maxPasses)
{
    // Each pass tries every phase once, and daughters made in a pass wait for the next one. The
    // loop stops early when a pass splits nothing or no phase is left.
    for (size_t pass = 0; pass < maxPasses; ++pass) {
        if (phases_.empty()) break;
        bool split = false;
        for (auto position = phases_.begin(); position != phases_.end();)
            split = MultiSplit(position) || split;
        if (!split) break;
        // A daughter this polish leaves as it is has its scores read again
        // by the next pass's score table and by the polish after the split.
        Polish(Consensus::PolishSettings{1, 10, 20, false}, true);
    }
    return phases_.size();
}

std::vector<ConsensusResult> MultiTemplateIntegrator::ConsensusResults(
    const std::string& barcodeName, const std::string& referenceGroup, uint64_t clusterNumber,
    const std::vector<Consensus::PolishOutcome>& outcomes)
{
    // The quality values of each phase are its own: any order gives them.
    // A phase whose polish kept the scores of every candidate since its
    // last edit need not be filled again: its reads fill on their first
    // score that was not kept.
    std::vector<Consensus::ConsensusQualityValues> qualities(phases_.size());
    for (const auto& [index, phase] : WorkOrder()) {
        MakeRoomFor(*phase);
        // Keeping stops before the quality values are computed. Kept scores and scratch are freed
        // after each phase so the next phase has room.
        phase->KeepScores(0);
        qualities[index] = Consensus::ConsensusQVs(*phase);
        phase->DropKeptScores();
        phase->ReleaseScratch();
    }

    std::vector<ConsensusResult> results;
    results.reserve(phases_.size());
    size_t i = 0;
    for (auto& phase : phases_) {
        ConsensusResult result;
        result.BarcodeName = barcodeName;
        result.CoarseCluster = clusterNumber;
        result.Phase = phase.PhaseId();
        // NumReads and TotalCoverage both hold the phase's total weight.
        result.NumReads = phase.TotalWeight();
        result.TotalCoverage = result.NumReads;
        result.Sequence = phase.TemplateString();
        result.QualityValues = std::move(qualities[i]);
        result.PredictedAccuracy = PredictedAccuracyOf(result.QualityValues.Qualities);
        // outcomes come from the last Polish, whose removals kept them aligned with the phases by
        // position. A phase past their end counts as not converged.
        result.Converged = i < outcomes.size() && outcomes[i].Converged;
        std::map<std::string, float> weights;
        for (size_t j = 0; j < reads_.size(); ++j)
            weights[reads_[j].Name] = phase.Weight(j);
        result.ReadWeights = std::move(weights);
        result.ReferenceGroup = referenceGroup;
        results.push_back(std::move(result));
        ++i;
    }
    return results;
}

}  // namespace Tarsel
}  // namespace Quorin
