#pragma once

// Sparse dynamic programme that links co-linear seeds of one sequence pair
// into scored chains.

#include <cstdint>
#include <vector>

#include <quorin/align/Seed.h>

namespace Quorin {
namespace Consensus {

struct ChainSeedsParams
{
    uint64_t MaxChains;
    int64_t MinScore;
    int32_t Match;
    int32_t Mismatch;
    int32_t Insertion;
    int32_t Deletion;
    int32_t MaxGap;
};

// The parameters of the sparse aligner, the seeded POA and the one-argument
// form of ChainSeeds.
ChainSeedsParams DefaultChainSeedsParams();

// A seed with its position in the input order.
struct ChainRecord
{
    Consensus::Seed Seed;
    uint64_t Ordinal;
};

struct ChainLink
{
    bool HasPredecessor = false;
    uint64_t Predecessor = 0;
};

// The last seed of a chain and the chain's score.
struct ChainEnd
{
    uint64_t Ordinal;
    int64_t Score;
};

// At most params.MaxChains chains, best first.
std::vector<SeedChain> ChainSeeds(const SeedSet& seeds, const ChainSeedsParams& params);
std::vector<SeedChain> ChainSeeds(const SeedSet& seeds);

// The same programme over working data the caller prepared: records numbered
// 0 .. n-1 in seed-set order, one unset link each, scores holding each seed's
// size. On return chainEnds is a min-heap on score (not sorted), links and
// scores describe the best chain ending at every record, and the records are
// back in ordinal order. ChainsFromEnds reads the chains back. Throws
// std::invalid_argument when the records are not numbered 0 .. n-1 or the
// links or scores are not one per record.
void ChainSeeds(std::vector<ChainEnd>& chainEnds, std::vector<ChainLink>& links,
                std::vector<ChainRecord>& records, std::vector<int64_t>& scores,
                const ChainSeedsParams& params);

// Prepares the working data from a seed set, as the prepared form expects.
void PrepareChainRecords(const SeedSet& seeds, std::vector<ChainRecord>& records,
                         std::vector<ChainLink>& links, std::vector<int64_t>& scores);

// The same working data for the seeds of q-gram hits that all fall on one
// indexed sequence, as PrepareChainRecords gives them for the seed set
// AddSeedsFromHits fills from those hits, without building that set.
void PrepareChainRecords(const std::vector<QGramHitRange>& ranges, uint64_t q,
                         std::vector<ChainRecord>& records, std::vector<ChainLink>& links,
                         std::vector<int64_t>& scores);

// Turns the heap left by the prepared form into chains, best first; the heap
// is consumed.
std::vector<SeedChain> ChainsFromEnds(std::vector<ChainEnd>& chainEnds,
                                      const std::vector<ChainLink>& links,
                                      const std::vector<ChainRecord>& records);

}  // namespace Consensus
}  // namespace Quorin
