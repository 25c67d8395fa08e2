#pragma once

// A phase's kept scores: the reads' unweighted scores of the candidate
// batches scored since its template last changed, while they fit the room
// given them and no read failed. A later batch of kept candidates is summed
// from them with the weights and read states of its time, without a read's
// matrices; the score table reads them as well.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <quorin/consensus/Evaluator.h>
#include <quorin/consensus/Mutation.h>
#include <quorin/data/Read.h>

#include "common/UninitializedAllocator.h"

namespace Quorin {
namespace Tarsel {

class KeptScores
{
public:
    // A kept batch: the unweighted scores of its candidates by the reads
    // that scored them, read-major as ScoreCandidates's slots; row[i] is
    // read i's row (NoRow for a read that did not score).
    struct Batch
    {
        static constexpr uint32_t NoRow = UINT32_MAX;
        size_t candidates = 0;
        std::vector<uint32_t> row;
        std::vector<double, UninitializedAllocator<double>> scores;  // each kept score is written
    };
    // Where a candidate's scores are kept: the batch and its place there.
    struct Place
    {
        uint32_t batch, k;
    };
    // Candidates [begin, end) of `all` whose scores are kept (kept[k], or
    // null), and the others (missing, in order), which the reads score.
    // `allReverse` holds the batch's candidates on the reverse strand.
    struct Lookup
    {
        const std::vector<Consensus::Mutation>& all;
        size_t begin;
        const std::vector<Consensus::Mutation>& allReverse;
        std::vector<const Place*> kept;
        std::vector<size_t> missing;
        // The missing candidates on each strand; empty when none is kept.
        std::vector<Consensus::Mutation> forward, reverse;

        // The missing candidates as a read on `strand` scores them.
        const Consensus::Mutation* ToScore(Data::StrandType strand) const;
    };

    // Batches are kept from now on while all take at most `bytes` (0 keeps
    // no more).
    void SetRoom(size_t bytes) { room_ = bytes; }
    void Drop();
    size_t Bytes() const;

    Lookup LookUp(const std::vector<Consensus::Mutation>& muts, size_t begin, size_t end,
                  const std::vector<Consensus::Mutation>& reverse) const;
    // Read i's kept unweighted score of the candidate kept at `place`.
    double Score(const Place& place, size_t i) const;
    // Makes `batch` ready for the scores of `candidates` candidates by the
    // reads (`evaluators`) that score now; false when nothing is kept or it
    // does not fit beside the kept batches and `besides` bytes that the
    // scoring holds meanwhile.
    bool Start(size_t candidates, const std::vector<Consensus::Evaluator>& evaluators, Batch& batch,
               size_t besides = 0) const;
    // Keeps `batch`, whose candidate q is muts[begin + which[q]].
    void Add(const std::vector<Consensus::Mutation>& muts, size_t begin, const size_t* which, Batch&& batch);

private:
    size_t room_ = 0;
    std::vector<Batch> batches_;
    std::unordered_map<uint64_t, Place> places_;
};

}  // namespace Tarsel
}  // namespace Quorin
