#pragma once

// Ranks indexed sequences by how far the seeds a query shares with them
// exceed chance, and chains the seeds of the best candidates.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <quorin/align/ChainSeeds.h>
#include <quorin/align/Seed.h>

namespace Quorin {
namespace Consensus {

struct SparseAlignResult
{
    uint64_t Index;
    SeedChain Chain;
};

// The seeds one query shares with the indexed sequences, where the ranking
// needs only how many there are per sequence and the chaining needs the seed
// sets of a few: a source may build a set only when it is asked for.
class SeedSource
{
public:
    virtual ~SeedSource() = default;
    // Every sequence with at least one seed, by increasing index, with its
    // number of seeds.
    virtual const std::vector<std::pair<uint64_t, size_t>>& Counts() const = 0;
    // The seeds of that sequence, as SeedsBySequence would hold them; valid
    // until the next call.
    virtual const SeedSet& Seeds(uint64_t index) = 0;
    // The chain records of those seeds, as PrepareChainRecords makes them
    // from Seeds(index); a source may make them without the set.
    virtual void ChainRecords(uint64_t index, std::vector<ChainRecord>& records,
                              std::vector<ChainLink>& links, std::vector<int64_t>& scores)
    {
        PrepareChainRecords(Seeds(index), records, links, scores);
    }
};

// A plain record: set the four settings, leave Results empty, call Align once.
struct SparseAligner
{
    std::vector<SparseAlignResult> Results;  // a min-heap on chain length
    uint64_t MinSeeds = 0;
    uint64_t MaxResults = 1;
    float SkipRate = 0.0f;
    float ChainFactor = 0.0f;

    // Only the lengths of sequences and query are used; every key of both
    // maps must index sequences. The maps must outlive the call.
    void Align(const SeedsBySequence& forward, const SeedsBySequence& reverseComplement,
               const std::vector<std::string>& sequences, const std::string& query);
    // The same ranking and chains from sources of seeds.
    void Align(SeedSource& forward, SeedSource& reverseComplement,
               const std::vector<std::string>& sequences, const std::string& query);
};

}  // namespace Consensus
}  // namespace Quorin
