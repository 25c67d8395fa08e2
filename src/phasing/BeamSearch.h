#pragma once

// Splitting the reads of one phase into a few haplotypes: the scored
// candidate mutations are thinned, grouped and interleaved into a search
// order, and a beam search for every number of haplotypes decides which
// haplotypes carry each mutation.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <quorin/consensus/Mutation.h>

#include "MutationScores.h"

namespace Quorin {
namespace Tarsel {

struct HaplotypeSplit
{
    double Score;  // sum over reads of the log-sum-exp of their per-haplotype deltas
    std::vector<std::vector<Consensus::Mutation>> Haplotypes;  // mutations carried, in order
    std::vector<std::vector<float>> Weights;  // per haplotype, per read; a read's sum is 1
};

// The best partition of the reads into 1 to maxHaplotypes haplotypes, a
// larger number winning only by a margin that grows with it and with the
// phases already present; nothing when no partition survives. `scores` is
// consumed. Throws std::runtime_error "failed to converge!" when the
// grouping of the candidates does not settle.
std::optional<HaplotypeSplit> SplitHaplotypes(std::vector<MutationScores>&& scores,
                                              size_t maxHaplotypes, uint32_t seed,
                                              size_t numPhases, size_t totalReads,
                                              uint32_t separation);

namespace detail {
// The order in which the beam tries carrying assignments of k haplotypes
// (bit i: haplotype i carries): at the first position the k + 1 assignments
// in which the haplotypes are still alike, later all 2^k.
std::vector<uint32_t> BeamAssignments(size_t k, bool firstPosition);
}  // namespace detail

}  // namespace Tarsel
}  // namespace Quorin
