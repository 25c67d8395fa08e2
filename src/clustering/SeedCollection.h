#pragma once

// The seeds one query shares with every sequence of a q-gram index, as the
// sparse aligner takes them.

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <quorin/align/QGramIndex.h>
#include <quorin/align/Seed.h>

namespace Quorin {
namespace Tarsel {

constexpr uint64_t kNoExcludedSequence = std::numeric_limits<uint64_t>::max();

// Working space of CollectSeeds that a caller reuses from query to query, so
// that the hits of a query against many sequences are not allocated anew.
struct SeedScratch
{
    struct Hit
    {
        uint64_t QueryPosition;
        uint64_t IndexedPosition;
        uint32_t Sequence;
    };
    std::vector<Hit> Hits;     // in query order
    std::vector<Hit> Grouped;  // by sequence, query order within each
    std::vector<size_t> Starts;
    std::vector<size_t> Fill;
};

// Fills `seeds` (emptied first) with one seed per q-gram hit of the query,
// leaving out hits on sequence `excluded`. The seed sets come out exactly as
// inserting hit by hit in query order would make them (equal diagonals in
// hit order), but are built from one pass of sorted hits per sequence, which
// spares the tree its rebalancing.
void CollectSeeds(const Consensus::QGramIndex& index, const std::string& query,
                  bool skipHomopolymers, uint64_t excluded, Consensus::SeedsBySequence& seeds,
                  SeedScratch& scratch);

}  // namespace Tarsel
}  // namespace Quorin
