#include <quorin/align/ChainSeeds.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace Quorin {
namespace Consensus {
namespace {

// Records are handled by their ordinal in the sweeps; the sorted vector only
// gives the visiting order.
struct Key
{
    int64_t Diagonal;
    uint64_t Begin1;
};

inline Key KeyOf(const Seed& s) { return Key{s.Diagonal(), s.Begin1}; }

struct KeyLess
{
    bool operator()(const ChainRecord& a, const ChainRecord& b) const
    {
        const Key ka = KeyOf(a.Seed);
        const Key kb = KeyOf(b.Seed);
        if (ka.Diagonal != kb.Diagonal) return ka.Diagonal < kb.Diagonal;
        return ka.Begin1 < kb.Begin1;
    }
};

using ActiveSet = std::set<ChainRecord, KeyLess>;

int64_t LinkScore(const Seed& p, const Seed& s, const ChainSeedsParams& params)
{
    const int64_t d1 = static_cast<int64_t>(s.Begin1 - p.Begin1);
    const int64_t d2 = static_cast<int64_t>(s.Begin2 - p.Begin2);
    const int64_t m = std::min(d1, d2);
    const int64_t k = std::min({static_cast<int64_t>(p.Size()), static_cast<int64_t>(s.Size()), m});
    const int64_t gap = m - k;
    if (gap > params.MaxGap) return -1;
    const int64_t dd = d1 - d2;
    int64_t indel = 0;
    if (dd > 0)
        indel = static_cast<int64_t>(params.Insertion) * dd;
    else if (dd < 0)
        indel = static_cast<int64_t>(params.Deletion) * -dd;
    return static_cast<int64_t>(params.Match) * k + static_cast<int64_t>(params.Mismatch) * gap +
           indel;
}

struct ChainEndGreater
{
    bool operator()(const ChainEnd& a, const ChainEnd& b) const { return a.Score > b.Score; }
};

void Offer(std::vector<ChainEnd>& heap, uint64_t ordinal, int64_t score, uint64_t maxChains)
{
    if (heap.size() < maxChains) {
        heap.push_back(ChainEnd{ordinal, score});
        std::push_heap(heap.begin(), heap.end(), ChainEndGreater{});
    } else if (!heap.empty() && heap.front().Score < score) {
        std::pop_heap(heap.begin(), heap.end(), ChainEndGreater{});
        heap.back() = ChainEnd{ordinal, score};
        std::push_heap(heap.begin(), heap.end(), ChainEndGreater{});
    }
}

// End of the run of records from g on that share key(record).
template <typename KeyFn>
size_t GroupEnd(const std::vector<ChainRecord>& records, size_t g, KeyFn key)
{
    size_t end = g;
    while (end < records.size() && key(records[end]) == key(records[g]))
        ++end;
    return end;
}

uint64_t Adj(const ChainRecord& r, const std::vector<int64_t>& scores)
{
    return r.Seed.Begin1 + r.Seed.Begin2 + static_cast<uint64_t>(scores[r.Ordinal]);
}

}  // namespace

ChainSeedsParams DefaultChainSeedsParams()
{
    return ChainSeedsParams{1, 1, 3, -1, -1, -1, std::numeric_limits<int32_t>::max()};
}

void PrepareChainRecords(const SeedSet& seeds, std::vector<ChainRecord>& records,
                         std::vector<ChainLink>& links, std::vector<int64_t>& scores)
{
    records.clear();
    scores.clear();
    records.reserve(seeds.size());
    scores.reserve(seeds.size());
    uint64_t ordinal = 0;
    for (const auto& s : seeds) {
        records.push_back(ChainRecord{s, ordinal++});
        scores.push_back(static_cast<int64_t>(s.Size()));
    }
    links.assign(records.size(), ChainLink{});
}

void ChainSeeds(std::vector<ChainEnd>& chainEnds, std::vector<ChainLink>& links,
                std::vector<ChainRecord>& records, std::vector<int64_t>& scores,
                const ChainSeedsParams& params)
{
    const size_t n = records.size();
    std::vector<std::optional<ChainRecord>> above(n);

    // Above-neighbours: sweep over the first sequence.
    std::sort(records.begin(), records.end(), [](const ChainRecord& a, const ChainRecord& b) {
        if (a.Seed.Begin1 != b.Seed.Begin1) return a.Seed.Begin1 < b.Seed.Begin1;
        return a.Seed.End2 < b.Seed.End2;
    });
    {
        ActiveSet active;
        size_t cursor = 0;
        for (size_t g = 0; g < n;) {
            const uint64_t begin1 = records[g].Seed.Begin1;
            const size_t gEnd =
                GroupEnd(records, g, [](const ChainRecord& r) { return r.Seed.Begin1; });
            for (size_t i = g; i < gEnd; ++i) {
                const auto it = active.upper_bound(records[i]);
                if (it != active.end()) above[records[i].Ordinal] = *it;
            }
            for (size_t i = g; i < gEnd; ++i)
                active.insert(records[i]);
            while (cursor < n && records[cursor].Seed.End1 < begin1) {
                active.erase(records[cursor]);
                ++cursor;
            }
            g = gEnd;
        }
    }

    // Chaining: sweep over the second sequence.
    std::sort(records.begin(), records.end(), [](const ChainRecord& a, const ChainRecord& b) {
        if (a.Seed.Begin2 != b.Seed.Begin2) return a.Seed.Begin2 < b.Seed.Begin2;
        return a.Seed.End1 < b.Seed.End1;
    });
    {
        ActiveSet active;
        std::map<uint64_t, ChainRecord> staircase;  // keyed by End1
        size_t cursor = 0;
        for (size_t g = 0; g < n;) {
            const uint64_t begin2 = records[g].Seed.Begin2;
            const size_t gEnd =
                GroupEnd(records, g, [](const ChainRecord& r) { return r.Seed.Begin2; });

            for (size_t i = g; i < gEnd; ++i) {
                const ChainRecord& s = records[i];
                int64_t best = std::numeric_limits<int64_t>::min() + 1;
                bool found = false;
                uint64_t pred = 0;
                const auto consider = [&](const ChainRecord& p) {
                    const int64_t total = scores[p.Ordinal] + LinkScore(p.Seed, s.Seed, params);
                    if (total > best) {
                        best = total;
                        found = true;
                        pred = p.Ordinal;
                    }
                };
                auto st = staircase.lower_bound(s.Seed.Begin1);
                if (st != staircase.begin()) consider(std::prev(st)->second);
                auto ac = active.lower_bound(s);
                if (ac != active.begin()) consider(*std::prev(ac));
                if (above[s.Ordinal]) consider(*above[s.Ordinal]);

                if (found && best >= params.MinScore) {
                    scores[s.Ordinal] = best;
                    links[s.Ordinal] = ChainLink{true, pred};
                    Offer(chainEnds, s.Ordinal, best, params.MaxChains);
                } else if (scores[s.Ordinal] >= params.MinScore) {
                    Offer(chainEnds, s.Ordinal, scores[s.Ordinal], params.MaxChains);
                }
            }
            for (size_t i = g; i < gEnd; ++i)
                active.insert(records[i]);

            while (cursor < n && records[cursor].Seed.End2 < begin2) {
                const ChainRecord& r = records[cursor];
                const uint64_t adj = Adj(r, scores);
                const auto existing = staircase.find(r.Seed.End1);
                if (existing == staircase.end() || Adj(existing->second, scores) < adj) {
                    auto it = staircase.insert_or_assign(r.Seed.End1, r).first;
                    ++it;
                    while (it != staircase.end() && Adj(it->second, scores) < adj)
                        it = staircase.erase(it);
                }
                active.erase(r);
                ++cursor;
            }
            g = gEnd;
        }
    }

    std::sort(records.begin(), records.end(),
              [](const ChainRecord& a, const ChainRecord& b) { return a.Ordinal < b.Ordinal; });
}

std::vector<SeedChain> ChainsFromEnds(std::vector<ChainEnd>& chainEnds,
                                      const std::vector<ChainLink>& links,
                                      const std::vector<ChainRecord>& records)
{
    std::vector<SeedChain> chains(chainEnds.size());
    for (size_t slot = chains.size(); slot-- > 0;) {
        SeedChain& chain = chains[slot];
        uint64_t ordinal = chainEnds.front().Ordinal;
        chain.push_back(records[ordinal].Seed);
        while (links[ordinal].HasPredecessor) {
            ordinal = links[ordinal].Predecessor;
            chain.push_back(records[ordinal].Seed);
        }
        std::reverse(chain.begin(), chain.end());
        std::pop_heap(chainEnds.begin(), chainEnds.end(), ChainEndGreater{});
        chainEnds.pop_back();
    }
    return chains;
}

std::vector<SeedChain> ChainSeeds(const SeedSet& seeds, const ChainSeedsParams& params)
{
    std::vector<ChainRecord> records;
    std::vector<ChainLink> links;
    std::vector<int64_t> scores;
    std::vector<ChainEnd> chainEnds;
    PrepareChainRecords(seeds, records, links, scores);
    ChainSeeds(chainEnds, links, records, scores, params);
    return ChainsFromEnds(chainEnds, links, records);
}

std::vector<SeedChain> ChainSeeds(const SeedSet& seeds)
{
    return ChainSeeds(seeds, DefaultChainSeedsParams());
}

}  // namespace Consensus
}  // namespace Quorin
