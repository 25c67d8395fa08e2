#pragma once

// One phase of a coarse cluster: a candidate haplotype template and every
// read of the cluster evaluated against it, each with a weight (its share in
// this phase). Polishing sees it through the integrator's virtual operations,
// so log-likelihoods are weighted and template edits reach every read. The
// per-read work runs in parallel regions.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <quorin/consensus/Integrator.h>
#include <quorin/consensus/Mutation.h>
#include <quorin/data/Read.h>

#include "common/UninitializedAllocator.h"
#include "KeptScores.h"
#include "MutationScores.h"
#include "PhasingSettings.h"

namespace Quorin {
namespace Tarsel {

class WeightedMMI : public Consensus::Integrator
{
public:
    // First phase: the given template, every weight 1.
    WeightedMMI(const std::string& tpl, const std::vector<Data::Read>& reads,
                const PhasingSettings& settings, size_t phaseId);
    // The given template and weights, one per read.
    WeightedMMI(const std::string& tpl, const std::vector<Data::Read>& reads,
                const PhasingSettings& settings, size_t phaseId, std::vector<float> weights);
    // Daughter: the parent's current template and the given weights, one per
    // read; the reads are mapped anew.
    WeightedMMI(const WeightedMMI& parent, const std::vector<Data::Read>& reads,
                const PhasingSettings& settings, size_t phaseId, std::vector<float> weights);
    // The phase whose matrices a new phase may take (see below).
    struct Donor
    {
        WeightedMMI& phase;
    };
    // As the constructor with weights, but a read whose mapping gives the
    // donor's read on a window with the same sites takes the donor's
    // matrices where they are the ones its fill would give, instead of
    // filling them again: a daughter built on its parent's last template.
    // The donor is left to be destroyed.
    WeightedMMI(const std::string& tpl, const std::vector<Data::Read>& reads,
                const PhasingSettings& settings, size_t phaseId, std::vector<float> weights, Donor donor);
    // A deep copy of `twin` under another id: what building a phase from the
    // same template, reads and weights gives, without mapping and filling
    // every read again. A shelved copy holds no matrices (see Shelve).
    WeightedMMI(const WeightedMMI& twin, size_t phaseId, bool shelved = false);
    ~WeightedMMI() override;

    double MutatedLL(const Consensus::Mutation& mut) override;
    // One parallel region for the whole batch: every read walks the
    // candidates in order on its own matrices, and the weighted scores are
    // summed per candidate in read order, as MutatedLL sums them. A read
    // that fails counts for no later candidate.
    void ScoreCandidates(const std::vector<Consensus::Mutation>& muts, size_t begin, size_t end,
                         std::vector<Consensus::CandidateScore>& out) override;
    double LL() const override;
    float MaxAlphaPopulated() const override;
    float MaxBetaPopulated() const override;
    void ApplyMutation(const Consensus::Mutation& mut) override;
    void ApplyMutations(std::vector<Consensus::Mutation>& muts) override;
    // A phase's reads come with its construction; adding one without a
    // weight would break the read-weight correspondence. Throws
    // std::logic_error.
    Consensus::EvaluatorState AddRead(const Data::MappedRead& read) override;

    // Sum of the weights, truncated; 0 when not positive.
    size_t TotalWeight() const;
    // Releases the VALID reads whose weight is strictly below the threshold;
    // returns how many.
    size_t ReleaseReadsBelow(float threshold);
    float& Weight(size_t i) { return weights_.at(i); }
    const float& Weight(size_t i) const { return weights_.at(i); }
    size_t NumReads() const { return weights_.size(); }
    // Every weight divided by n (n > 0).
    std::vector<float> DividedWeights(size_t n) const;
    // Per read, the log-likelihood, or `fallback` for a read that is not VALID.
    std::vector<double> ReadLLs(double fallback) const;
    size_t PhaseId() const { return phaseId_; }

    // Every read gives back its matrices and keeps its log-likelihood, so
    // that weights can still be updated; scoring or Restore fills them
    // again, to the same bits. A phase waiting for its turn need not hold
    // hundreds of megabytes meanwhile (nor its scoring buffers).
    void Shelve();
    void Restore();
    bool IsShelved() const;
    // Heap bytes of the reads' matrices now, and once all are filled.
    size_t MatrixBytes() const;
    size_t FilledMatrixBytes() const;
    Consensus::EvaluatorState State(size_t i) const { return evaluators[i].State(); }

    // Keeps the scoring reads' unweighted scores of the batches scored from
    // now on, as long as they take at most `bytes` in all and no read
    // fails, until the template changes (0 keeps no more). A later batch of
    // kept candidates is summed from them with the weights and read states
    // of its time: the same sums, without a read's matrices (a shelved
    // phase stays shelved); the score table reads them as well. Quality
    // values after a polish that changed nothing are a scan of the same
    // candidates again.
    void KeepScores(size_t bytes) { kept_.SetRoom(bytes); }
    void DropKeptScores() { kept_.Drop(); }
    size_t KeptScoreBytes() const { return kept_.Bytes(); }

    // Gives back the scoring's buffers, which the phase otherwise keeps for
    // its next batch: once its turn is over. ScratchBytes counts them.
    void ReleaseScratch();
    size_t ScratchBytes() const;

    // The candidates that enough weighted reads favour, with every read's
    // delta and score.
    std::vector<MutationScores> MutationScoreTable(const std::vector<Consensus::Mutation>& mutations);

private:
    WeightedMMI(const std::string& tpl, const std::vector<Data::Read>& reads,
                const PhasingSettings& settings, size_t phaseId, std::vector<float> weights,
                WeightedMMI* donor);
    void AddReads(const std::vector<Data::Read>& reads, WeightedMMI* donor = nullptr);
    // Mutations [begin, end) of muts as they read on the reverse strand, in
    // the same order: what a reverse read scores in their place.
    std::vector<Consensus::Mutation> ReverseComplements(const std::vector<Consensus::Mutation>& muts,
                                                        size_t begin, size_t end) const;

    float MaxFilledFraction(bool alpha) const;

    // What the reads' scoring of a batch of m candidates gives besides the
    // slots: per read, the candidate where it failed (m where it did not)
    // and its error, and its weighted log-likelihood before the batch.
    struct BatchReads
    {
        std::vector<size_t> failedAt;
        std::vector<std::exception_ptr> errors;
        std::vector<double> lls;
    };
    // Every read scores candidates [begin, end) of muts, but for those kept,
    // into slots_ (see ScoreCandidates); keeps the scores when it may.
    BatchReads ScoreReads(const std::vector<Consensus::Mutation>& muts, size_t begin, size_t end,
                          const KeptScores::Lookup& lookup);
    // Each candidate's score from its sum over the reads, or, where reads
    // failed, as a region of its own would end: the lowest failing read's
    // error, and the reads that failed before count no more.
    void ReplayFailures(const std::vector<double>& sums, const BatchReads& reads,
                        std::vector<Consensus::CandidateScore>& out) const;

    std::vector<float> weights_;
    PhasingSettings settings_;
    size_t phaseId_;
    KeptScores kept_;
    // The slots of the batch being scored and the rows the reads score into
    // first (see ScoreCandidates): megabytes, kept from batch to batch while
    // the phase is worked on rather than mapped anew, until ReleaseScratch.
    using Scores = std::vector<double, UninitializedAllocator<double>>;
    Scores slots_, rows_;
};

}  // namespace Tarsel
}  // namespace Quorin
