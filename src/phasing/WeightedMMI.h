#pragma once

// One phase of a coarse cluster: a candidate haplotype template and every
// read of the cluster evaluated against it, each with a weight (its share in
// this phase). Polishing sees it through the integrator's virtual operations,
// so log-likelihoods are weighted and template edits reach every read. The
// per-read work runs in parallel regions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <quorin/consensus/Integrator.h>
#include <quorin/consensus/Mutation.h>
#include <quorin/data/Read.h>

#include "common/UninitializedAllocator.h"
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
    // hundreds of megabytes meanwhile.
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
    void KeepScores(size_t bytes);
    void DropKeptScores();
    size_t KeptScoreBytes() const;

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

    // A kept batch: the unweighted scores of its candidates by the reads
    // that scored them, read-major as ScoreCandidates's slots; row[i] is
    // read i's row (NoRow for a read that did not score).
    struct KeptBatch
    {
        static constexpr uint32_t NoRow = UINT32_MAX;
        size_t candidates = 0;
        std::vector<uint32_t> row;
        std::vector<double, UninitializedAllocator<double>> scores;  // each kept score is written
    };
    // Where a candidate's scores are kept: the batch and its place there.
    struct KeptPlace
    {
        uint32_t batch, k;
    };
    // Candidates [begin, end) of `all` whose scores are kept (kept[k], or
    // null), and the others (missing, in order), which the reads score.
    // `allReverse` holds the batch's candidates on the reverse strand.
    struct KeptLookup
    {
        const std::vector<Consensus::Mutation>& all;
        size_t begin;
        const std::vector<Consensus::Mutation>& allReverse;
        std::vector<const KeptPlace*> kept;
        std::vector<size_t> missing;
        // The missing candidates on each strand; empty when none is kept.
        std::vector<Consensus::Mutation> forward, reverse;

        // The missing candidates as a read on `strand` scores them.
        const Consensus::Mutation* ToScore(Data::StrandType strand) const;
    };
    KeptLookup LookUpKept(const std::vector<Consensus::Mutation>& muts, size_t begin, size_t end,
                          const std::vector<Consensus::Mutation>& reverse) const;
    // Read i's kept unweighted score of the candidate kept at `place`.
    double KeptScore(const KeptPlace& place, size_t i) const;
    // Makes `batch` ready for the scores of `candidates` candidates by the
    // reads that score now; false when nothing is kept or it does not fit.
    bool StartKeptBatch(size_t candidates, KeptBatch& batch) const;
    float MaxFilledFraction(bool alpha) const;
    // Keeps `batch`, whose candidate q is muts[begin + which[q]].
    void AddKeptBatch(const std::vector<Consensus::Mutation>& muts, size_t begin, const size_t* which,
                      KeptBatch&& batch);

    std::vector<float> weights_;
    PhasingSettings settings_;
    size_t phaseId_;
    size_t keepBytes_ = 0;
    std::vector<KeptBatch> kept_;
    std::unordered_map<uint64_t, KeptPlace> keptPlaces_;
};

}  // namespace Tarsel
}  // namespace Quorin
