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

// Fills `seeds` (emptied first) with one seed per q-gram hit of the query,
// leaving out hits on sequence `excluded`. The seed sets come out exactly as
// inserting hit by hit in query order would make them (equal diagonals in
// hit order), but are built from one sorted pass, which spares the tree its
// rebalancing. `scratch` is working space that callers may reuse.
void CollectSeeds(const Consensus::QGramIndex& index, const std::string& query,
                  bool skipHomopolymers, uint64_t excluded, Consensus::SeedsBySequence& seeds,
                  std::vector<std::pair<uint32_t, Consensus::Seed>>& scratch);

}  // namespace Tarsel
}  // namespace Quorin
