#include "SeedCollection.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace Quorin {
namespace Tarsel {

void CollectSeeds(const Consensus::QGramIndex& index, const std::string& query,
                  bool skipHomopolymers, uint64_t excluded, CollectedSeeds& seeds,
                  SeedScratch& scratch)
{
    std::vector<SeedHit>& hits = scratch.Hits;
    std::vector<size_t>& starts = seeds.starts_;
    const size_t sequences = index.Sequences.size();
    seeds.q_ = index.Q;
    seeds.counts_.clear();
    hits.clear();
    starts.assign(sequences + 1, 0);
    for (const auto& range : index.Hits(query, skipHomopolymers))
        for (const auto& hit : range)
            if (hit.SequenceIndex != excluded) {
                hits.push_back(SeedHit{range.QueryPosition, hit.Position, hit.SequenceIndex});
                ++starts[hit.SequenceIndex + 1];
            }

    // A counting sort by sequence keeps query order within each sequence.
    for (size_t s = 0; s < sequences; ++s) {
        if (starts[s + 1] != 0) seeds.counts_.emplace_back(s, starts[s + 1]);
        starts[s + 1] += starts[s];
    }
    std::vector<SeedHit>& grouped = seeds.grouped_;
    std::vector<size_t>& fill = scratch.Fill;
    grouped.resize(hits.size());
    fill.assign(starts.begin(), starts.end() - 1);
    for (const SeedHit& hit : hits)
        grouped[fill[hit.Sequence]++] = hit;
}

const Consensus::SeedSet& CollectedSeeds::Seeds(uint64_t index)
{
    BuildSet(index);
    return current_;
}

Consensus::SeedSet CollectedSeeds::TakeSeeds(uint64_t index)
{
    BuildSet(index);
    return std::move(current_);
}

void CollectedSeeds::BuildSet(uint64_t index)
{
    current_.clear();
    if (index + 1 >= starts_.size()) return;
    const auto first = grouped_.begin() + static_cast<std::ptrdiff_t>(starts_[index]);
    const auto last = grouped_.begin() + static_cast<std::ptrdiff_t>(starts_[index + 1]);
    // Sorted hits fill the tree from one end, which spares it its
    // rebalancing searches; the stable sort keeps equal diagonals in hit order.
    const auto diagonal = [](const SeedHit& h) {
        return static_cast<int64_t>(h.QueryPosition) - static_cast<int64_t>(h.IndexedPosition);
    };
    std::stable_sort(first, last,
                     [&](const SeedHit& a, const SeedHit& b) { return diagonal(a) < diagonal(b); });
    for (auto it = first; it != last; ++it)
        current_.emplace_hint(current_.end(),
                              Consensus::SeedFromHit(it->QueryPosition, it->IndexedPosition, q_));
}

void CollectSeeds(const Consensus::QGramIndex& index, const std::string& query,
                  bool skipHomopolymers, uint64_t excluded, Consensus::SeedsBySequence& seeds,
                  SeedScratch& scratch)
{
    seeds.clear();
    CollectedSeeds& collected = scratch.Collected;
    CollectSeeds(index, query, skipHomopolymers, excluded, collected, scratch);
    for (const auto& entry : collected.Counts())
        seeds.emplace_hint(seeds.end(), entry.first, collected.TakeSeeds(entry.first));
}

}  // namespace Tarsel
}  // namespace Quorin
