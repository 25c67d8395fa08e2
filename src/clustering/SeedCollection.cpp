/*
 * Gathers a query's q-gram hits against an index into one flat array grouped by indexed sequence,
 * and builds a sequence's seed set or chain records only on demand. CollectSeeds fills a
 * CollectedSeeds object; Seeds, TakeSeeds and ChainRecords all go through OrderedHits, which sorts
 * that sequence's slice in place by diagonal. The map form runs the same collection into the
 * scratch object and moves out every sequence's set.
 */
#include "SeedCollection.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace Quorin {
namespace Tarsel {

void CollectSeeds(const Consensus::QGramIndex& index, const std::string& query,
                  bool skipHomopolymers, uint64_t excluded, CollectedSeeds& seeds,
                  SeedScratch& scratch)
{
    // Positions are stored in 32 bits, so a longer query is refused before any hit is read.
    if (query.size() > std::numeric_limits<uint32_t>::max())
        throw std::invalid_argument("query of " + std::to_string(query.size()) +
                                    " bases too long for seed collection");
    std::vector<size_t>& starts = seeds.starts_;
    const size_t sequences = index.Sequences.size();
    seeds.q_ = index.Q;
    seeds.counts_.clear();
    // At first starts[s + 1] counts the hits on sequence s; the loop below then turns the counts
    // into offsets. Example: counts 2, 0, 3 give {0, 2, 0, 3}, then {0, 2, 2, 5}, with Counts {(0,
    // 2), (2, 3)} and five grouped hits.
    starts.assign(sequences + 1, 0);
    const std::vector<Consensus::QGramHitRange> ranges = index.Hits(query, skipHomopolymers);
    // Two passes over the hits, counting and then placing them by sequence,
    // keep query order within each sequence without a copy of them all in
    // query order: a query meets hundreds of thousands of hits.
    for (const auto& range : ranges)
        for (const auto& hit : range)
            ++starts[hit.SequenceIndex + 1];
    // The excluded sequence gets an empty slice, so the second pass has to skip its hits, which
    // would otherwise be written into the next sequence's slice.
    if (excluded < sequences) starts[excluded + 1] = 0;

    for (size_t s = 0; s < sequences; ++s) {
        // Counts lists only sequences that have hits, in ascending order, and the map form relies
        // on that order to insert at the end.
        if (starts[s + 1] != 0) seeds.counts_.emplace_back(s, starts[s + 1]);
        starts[s + 1] += starts[s];
    }
    std::vector<SeedHit>& grouped = seeds.grouped_;
    std::vector<size_t>& fill = scratch.Fill;
    grouped.resize(starts[sequences]);
    // One write cursor per sequence, starting at the offset of its slice.
    fill.assign(starts.begin(), starts.end() - 1);
    for (const auto& range : ranges) {
        const auto queryPosition = static_cast<uint32_t>(range.QueryPosition);
        for (const auto& hit : range)
            if (hit.SequenceIndex != excluded)
                grouped[fill[hit.SequenceIndex]++] =
                    SeedHit{queryPosition, static_cast<uint32_t>(hit.Position)};
    }
}

// The returned set lives in current_, so the next Seeds, TakeSeeds or map-form call on this object
// replaces it.
const Consensus::SeedSet& CollectedSeeds::Seeds(uint64_t index)
{
    BuildSet(index);
    return current_;
}

Consensus::SeedSet CollectedSeeds::TakeSeeds(uint64_t index)
{
    BuildSet(index);
    // Leaves current_ moved-from; BuildSet clears it before filling it again.
    return std::move(current_);
}

std::pair<std::vector<SeedHit>::const_iterator, std::vector<SeedHit>::const_iterator>
CollectedSeeds::OrderedHits(uint64_t index)
{
    if (index + 1 >= starts_.size()) return {grouped_.end(), grouped_.end()};
    const auto first = grouped_.begin() + static_cast<std::ptrdiff_t>(starts_[index]);
    const auto last = grouped_.begin() + static_cast<std::ptrdiff_t>(starts_[index + 1]);
    // The stable sort keeps equal diagonals in hit order; sorting again
    // changes nothing.
    const auto diagonal = [](const SeedHit& h) {
        // Signed, since the indexed position may exceed the query position: hit (5, 12) has
        // diagonal -7 and sorts before hit (3, 1) at 2.
        return static_cast<int64_t>(h.QueryPosition) - static_cast<int64_t>(h.IndexedPosition);
    };
    // Sorts grouped_ itself, so that sequence's slice leaves query order for good.
    std::stable_sort(first, last,
                     [&](const SeedHit& a, const SeedHit& b) { return diagonal(a) < diagonal(b); });
    return {first, last};
}

void CollectedSeeds::BuildSet(uint64_t index)
{
    current_.clear();
    const auto [first, last] = OrderedHits(index);
    // Sorted hits fill the tree from one end, which spares it its
    // rebalancing searches.
    for (auto it = first; it != last; ++it)
        current_.emplace_hint(current_.end(),
                              Consensus::SeedFromHit(it->QueryPosition, it->IndexedPosition, q_));
}

void CollectedSeeds::ChainRecords(uint64_t index, std::vector<Consensus::ChainRecord>& records,
                                  std::vector<Consensus::ChainLink>& links,
                                  std::vector<int64_t>& scores)
{
    const auto [first, last] = OrderedHits(index);
    records.clear();
    scores.clear();
    records.reserve(static_cast<size_t>(last - first));
    scores.reserve(static_cast<size_t>(last - first));
    uint64_t ordinal = 0;
    for (auto it = first; it != last; ++it) {
        const Consensus::Seed seed = Consensus::SeedFromHit(it->QueryPosition, it->IndexedPosition, q_);
        // The ordinal is the record's rank in set order; each score starts as its seed's size, and
        // each link as a default link.
        records.push_back(Consensus::ChainRecord{seed, ordinal++});
        scores.push_back(static_cast<int64_t>(seed.Size()));
    }
    links.assign(records.size(), Consensus::ChainLink{});
}

void CollectSeeds(const Consensus::QGramIndex& index, const std::string& query,
                  bool skipHomopolymers, uint64_t excluded, Consensus::SeedsBySequence& seeds,
                  SeedScratch& scratch)
{
    seeds.clear();
    CollectedSeeds& collected = scratch.Collected;
    CollectSeeds(index, query, skipHomopolymers, excluded, collected, scratch);
    // Counts come in ascending sequence order, so every insertion lands at the map's end.
    for (const auto& entry : collected.Counts())
        seeds.emplace_hint(seeds.end(), entry.first, collected.TakeSeeds(entry.first));
}

}  // namespace Tarsel
}  // namespace Quorin
