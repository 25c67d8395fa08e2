#pragma once

// Polishing a consensus held by an Integrator: candidate edits around the
// template are scored through the integrator, the best ones that lie far
// enough apart are applied, and the search repeats around the places that
// changed until no edit raises the likelihood. ConsensusQVs turns the
// likelihoods of the edits not made into per-base quality values.

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include <quorin/consensus/Mutation.h>

namespace Quorin {
namespace Consensus {

class Integrator;

struct PolishSettings
{
    PolishSettings(uint64_t maxIterations, uint64_t mutationSeparation, uint64_t mutationNeighborhood,
                   bool ambiguityCodes = false)
        : MaxIterations(maxIterations)
        , MutationSeparation(mutationSeparation)
        , MutationNeighborhood(mutationNeighborhood)
        , AmbiguityCodes(ambiguityCodes)
    {
    }

    uint64_t MaxIterations;
    // Distance that two mutations applied in one iteration keep (at least 1).
    uint64_t MutationSeparation;
    // Positions on either side of an applied mutation searched again.
    uint64_t MutationNeighborhood;
    // Also propose two-base ambiguity codes, and demand a likelihood gain
    // above a fixed threshold for insertions and substitutions.
    bool AmbiguityCodes;
};

struct RepeatPolishSettings
{
    size_t MaximumRepeatSize;
    size_t MinimumElementCount;
    size_t MaxIterations;
};

struct PolishOutcome
{
    bool Converged = false;
    uint64_t MutationsTested = 0;
    uint64_t MutationsApplied = 0;
    // After each iteration that applied mutations.
    std::vector<float> MaxAlphaPopulated;
    std::vector<float> MaxBetaPopulated;
    std::vector<int32_t> MaxNumFlipFlops;
};

// One Phred-scaled value per template position in each list.
struct ConsensusQualityValues
{
    std::vector<int32_t> Qualities;  // all edits
    std::vector<int32_t> DeletionQVs;
    std::vector<int32_t> InsertionQVs;
    std::vector<int32_t> SubstitutionQVs;
};

// Polishes the integrator's template in place.
PolishOutcome Polish(Integrator& ai, const PolishSettings& settings);

// Applies, one per iteration, the best insertion or deletion of a whole
// repeat unit.
PolishOutcome PolishRepeats(Integrator& ai, const RepeatPolishSettings& settings);

// Scores every edit of every position; the integrator's template is not
// changed.
ConsensusQualityValues ConsensusQVs(Integrator& ai);
// The first list of ConsensusQVs.
std::vector<int32_t> ConsensusQualities(Integrator& ai);

// The candidate edits of positions [start, end) and the insertions at end.
// An insertion that would lengthen a run of its base is proposed only
// before the run's first base, and a run is shortened only by deleting its
// first base. Throws std::out_of_range for a range outside the template.
std::vector<Mutation> CandidateMutations(const Integrator& ai, size_t start, size_t end, bool ambiguityCodes);
std::vector<Mutation> CandidateMutations(const Integrator& ai, bool ambiguityCodes);

// The best mutations that keep the separation, highest score first; the
// scored list is consumed. A separation of 0 throws std::invalid_argument.
std::vector<Mutation> BestMutations(std::list<ScoredMutation>& scored, size_t separation);

// The candidates of the windows of `neighborhood` positions around the
// centres, in the template after `applied`. Both lists are sorted in place.
std::vector<Mutation> NearbyMutations(std::vector<Mutation>& applied, std::vector<Mutation>& centers,
                                      const Integrator& ai, size_t neighborhood, bool ambiguityCodes);

// Insertion and deletion of one copy at the start of every run of at least
// MinimumElementCount copies of a unit of 2 to MaximumRepeatSize bases, in
// mutation order.
std::vector<Mutation> RepeatMutations(const Integrator& ai, const RepeatPolishSettings& settings);

}  // namespace Consensus
}  // namespace Quorin
