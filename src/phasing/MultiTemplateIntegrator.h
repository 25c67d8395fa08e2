#pragma once

// The phases of one coarse cluster: each a WeightedMMI over the cluster's
// reads. Keeps every read's weights consistent across the phases, releases
// reads a phase no longer carries, polishes every phase, drops phases whose
// coverage falls too low, splits phases into daughters when the haplotype
// search finds enough support, and turns every phase into a ConsensusResult.

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include <quorin/consensus/Polish.h>
#include <quorin/data/Read.h>

#include "Consensus.h"
#include "PhasingSettings.h"
#include "WeightedMMI.h"

namespace Quorin {
namespace Tarsel {

namespace detail {
// The new weight of read j in phase i, given its current weight w and every
// phase's log-likelihood of every read (lls[phase][read], the lowest finite
// float for a read the phase cannot evaluate).
float ReadWeight(float w, const std::vector<std::vector<double>>& lls, size_t i, size_t j);
}  // namespace detail

class MultiTemplateIntegrator
{
public:
    MultiTemplateIntegrator(const std::string& tpl, std::vector<Data::Read> reads,
                            const PhasingSettings& settings);

    // One outcome per phase that survived, in list order. With `keepScores`
    // each phase keeps its reads' scores while the budget has room: where
    // the polish leaves its template as it was, the score table, the next
    // polish and the quality values read them instead of scoring again.
    std::vector<Consensus::PolishOutcome> Polish(const Consensus::PolishSettings& settings,
                                                 bool keepScores = false);
    // At most maxPasses passes of splitting; returns the number of phases.
    size_t SplitPhases(size_t maxPasses);
    // One result per phase, in list order; `outcomes` are those of the last
    // Polish.
    std::vector<ConsensusResult> ConsensusResults(const std::string& barcodeName,
                                                  const std::string& referenceGroup,
                                                  uint64_t clusterNumber,
                                                  const std::vector<Consensus::PolishOutcome>& outcomes);

    const std::list<WeightedMMI>& Phases() const { return phases_; }
    std::list<WeightedMMI>& Phases() { return phases_; }
    const std::vector<Data::Read>& Reads() const { return reads_; }

    // A read's share of the likelihood over the phases that can explain it.
    void UpdateReadWeights();
    void ReleaseUnusedModels(float threshold);
    // Examines the phase at `position` and advances it past that phase;
    // true when the phase was replaced by daughters.
    bool MultiSplit(std::list<WeightedMMI>::iterator& position);

private:
    using Position = std::list<WeightedMMI>::iterator;

    // The matrices, kept scores and scoring buffers of every phase but
    // `phase`.
    size_t HeldBesides(const WeightedMMI& phase) const;
    // Shelves other phases, in list order, until `phase`, once filled, fits
    // the matrix budget with the phases still filled, the scores kept and
    // the scoring buffers held.
    void MakeRoomFor(const WeightedMMI& phase);
    // MakeRoomFor, then fills `phase`'s shelved reads.
    void Activate(WeightedMMI& phase);
    // What the budget leaves for the kept scores of `phase`, once filled,
    // beside every phase's matrices and the other phases' kept scores and
    // scoring buffers; `phase`'s own buffers count against it as they grow.
    size_t RoomForKeptScores(const WeightedMMI& phase) const;
    // Every phase with its list index: the filled ones first, then the
    // shelved, each in list order, so that work over all phases that does
    // not depend on the order shelves and refills the fewest.
    std::vector<std::pair<size_t, Position>> WorkOrder();

    std::list<WeightedMMI> phases_;
    std::vector<Data::Read> reads_;
    PhasingSettings settings_;
    uint64_t nextPhaseId_;
};

}  // namespace Tarsel
}  // namespace Quorin
