/*
 * Collects, for each indexed sequence, the seeds one query shares with it. Every hit goes first
 * into a flat scratch list, which is sorted once and then appended in order to the per-sequence
 * map and its seed sets.
 */
#include "SeedCollection.h"

#include <algorithm>

namespace Quorin {
namespace Tarsel {

void CollectSeeds(const Consensus::QGramIndex& index, const std::string& query,
                  bool skipHomopolymers, uint64_t excluded, Consensus::SeedsBySequence& seeds,
                  std::vector<std::pair<uint32_t, Consensus::Seed>>& scratch)
{
    seeds.clear();
    scratch.clear();
    for (const auto& range : index.Hits(query, skipHomopolymers))
        for (const auto& hit : range)
            if (hit.SequenceIndex != excluded)
                scratch.emplace_back(hit.SequenceIndex,
                                     Consensus::SeedFromHit(range.QueryPosition, hit.Position,
                                                            index.Q));
    // Sorted by sequence, then by diagonal; stable_sort keeps ties in hit order, so the sets match
    // what hit-by-hit insertion would build.
    std::stable_sort(scratch.begin(), scratch.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.Diagonal() < b.second.Diagonal();
    });
    // `set` points at the entry last appended. Because scratch is sorted, each new sequence
    // belongs at the map's end and each seed at its set's end, so both hints are exact.
    auto set = seeds.end();
    for (const auto& [sequence, seed] : scratch) {
        if (set == seeds.end() || set->first != sequence)
            set = seeds.emplace_hint(seeds.end(), sequence, Consensus::SeedSet{});
        set->second.emplace_hint(set->second.end(), seed);
    }
}

}  // namespace Tarsel
}  // namespace Quorin
