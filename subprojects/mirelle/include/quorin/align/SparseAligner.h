#pragma once

// Ranks indexed sequences by how far the seeds a query shares with them
// exceed chance, and chains the seeds of the best candidates.

#include <cstdint>
#include <string>
#include <vector>

#include <quorin/align/Seed.h>

namespace Quorin {
namespace Consensus {

struct SparseAlignResult
{
    uint64_t Index;
    SeedChain Chain;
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
};

}  // namespace Consensus
}  // namespace Quorin
