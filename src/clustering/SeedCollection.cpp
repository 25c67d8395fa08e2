#include "SeedCollection.h"

#include <algorithm>
#include <cstddef>

namespace Quorin {
namespace Tarsel {

void CollectSeeds(const Consensus::QGramIndex& index, const std::string& query,
                  bool skipHomopolymers, uint64_t excluded, Consensus::SeedsBySequence& seeds,
                  SeedScratch& scratch)
{
    using Hit = SeedScratch::Hit;
    seeds.clear();
    std::vector<Hit>& hits = scratch.Hits;
    std::vector<size_t>& starts = scratch.Starts;
    const size_t sequences = index.Sequences.size();
    hits.clear();
    starts.assign(sequences + 1, 0);
    for (const auto& range : index.Hits(query, skipHomopolymers))
        for (const auto& hit : range)
            if (hit.SequenceIndex != excluded) {
                hits.push_back(Hit{range.QueryPosition, hit.Position, hit.SequenceIndex});
                ++starts[hit.SequenceIndex + 1];
            }
    if (hits.empty()) return;

    // A counting sort by sequence keeps query order within each sequence.
    for (size_t s = 0; s < sequences; ++s)
        starts[s + 1] += starts[s];
    std::vector<Hit>& grouped = scratch.Grouped;
    std::vector<size_t>& fill = scratch.Fill;
    grouped.resize(hits.size());
    fill.assign(starts.begin(), starts.end() - 1);
    for (const Hit& hit : hits)
        grouped[fill[hit.Sequence]++] = hit;

    const auto diagonal = [](const Hit& h) {
        return static_cast<int64_t>(h.QueryPosition) - static_cast<int64_t>(h.IndexedPosition);
    };
    for (size_t s = 0; s < sequences; ++s) {
        const auto first = grouped.begin() + static_cast<std::ptrdiff_t>(starts[s]);
        const auto last = grouped.begin() + static_cast<std::ptrdiff_t>(starts[s + 1]);
        if (first == last) continue;
        std::stable_sort(first, last,
                         [&](const Hit& a, const Hit& b) { return diagonal(a) < diagonal(b); });
        Consensus::SeedSet& set = seeds.emplace_hint(seeds.end(), s, Consensus::SeedSet{})->second;
        for (auto it = first; it != last; ++it)
            set.emplace_hint(set.end(),
                             Consensus::SeedFromHit(it->QueryPosition, it->IndexedPosition, index.Q));
    }
}

}  // namespace Tarsel
}  // namespace Quorin
