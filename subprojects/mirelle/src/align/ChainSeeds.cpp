/*
 * Chains seeds, each a block with begin and end positions on two sequences, into high-scoring
 * chains and returns the best ones. PrepareChainRecords numbers the seeds and starts each score at
 * its seed's size. ChainSeeds then runs two sweeps over those records. The first goes over starts
 * on the first sequence to find each record's neighbour above. The second goes over starts on the
 * second sequence to pick each record's best predecessor among at most three candidates, rewriting
 * scores and links in place and offering every record that reaches MinScore to a bounded min-heap
 * of chain ends. ChainsFromEnds walks the links back from each kept end, best chain first.
 */
#include <quorin/align/ChainSeeds.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Quorin {
namespace Consensus {
namespace {

// Scores joining s after p. The smaller start offset m splits into k letters credited at Match,
// with k capped by both seed sizes, and the rest credited at Mismatch; the offsets' difference
// costs Insertion or Deletion per letter. For p at (10, 20) with size 5 and s at (18, 26) with
// size 5: d1 = 8, d2 = 6, m = 6, k = 5, gap = 1, dd = 2, so the score is 5 Match + 1 Mismatch + 2
// Insertion. A gap above MaxGap gives -1 in place of that sum.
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

// Ordering by greater score makes the std heap functions keep the lowest-scoring end at the front,
// the first one to evict.
struct ChainEndGreater
{
    bool operator()(const ChainEnd& a, const ChainEnd& b) const { return a.Score > b.Score; }
};

// Keeps the maxChains best-scoring ends. While the heap has room every end goes in; once it is
// full, a new end replaces the lowest only when it scores strictly higher, so a tie keeps the
// earlier end. With maxChains 0 nothing is kept.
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

// The value the RankSet lookups return for "none", also stored in above for a record without a
// neighbour.
constexpr size_t kNone = std::numeric_limits<size_t>::max();

// An ordered set of ranks in [0, size), each present rank holding the ordinal
// of the record that put it there, over a bit per rank and a bit per word of
// them: the sweeps' lookups of the nearest present key are a few word scans
// instead of tree walks through scattered nodes.
class RankSet
{
public:
    // One bit per rank in words_ and one bit per word in summary_: size 100 gives 2 words and 1
    // summary word. value_'s size is the bound Next checks.
    explicit RankSet(size_t size)
        : words_((size + 63) / 64, 0), summary_((words_.size() + 63) / 64, 0), value_(size)
    {
    }

    // No bounds check: r must be below the size given at construction.
    bool Contains(size_t r) const { return (words_[r >> 6] >> (r & 63)) & 1u; }
    // Erase leaves value_ untouched, so callers read it only for ranks a lookup or Contains has
    // just shown present.
    uint64_t Value(size_t r) const { return value_[r]; }

    // As a set of unique keys: a present rank keeps the ordinal it has.
    void Insert(size_t r, uint64_t ordinal)
    {
        if (!Contains(r)) Assign(r, ordinal);
    }

    // Overwrites the ordinal of an already present rank, and marks the word in summary_ so that
    // Next and Previous can reach it.
    void Assign(size_t r, uint64_t ordinal)
    {
        words_[r >> 6] |= uint64_t{1} << (r & 63);
        summary_[r >> 12] |= uint64_t{1} << ((r >> 6) & 63);
        value_[r] = ordinal;
    }

    // The summary bit clears only when the whole word empties, so a set summary bit always means a
    // non-empty word.
    void Erase(size_t r)
    {
        const size_t w = r >> 6;
        words_[w] &= ~(uint64_t{1} << (r & 63));
        if (words_[w] == 0) summary_[w >> 6] &= ~(uint64_t{1} << (w & 63));
    }

    // The smallest present rank above r, or kNone.
    size_t Next(size_t r) const
    {
        // from may equal the size when r is the last rank, which has no successor.
        const size_t from = r + 1;
        if (from >= value_.size()) return kNone;
        size_t w = from >> 6;
        // Bits at or above from in its own word; a hit here needs no summary lookup.
        const uint64_t here = words_[w] & (~uint64_t{0} << (from & 63));
        if (here != 0) return (w << 6) + static_cast<size_t>(__builtin_ctzll(here));
        ++w;
        if (w >= words_.size()) return kNone;
        size_t sw = w >> 6;
        // Words from w onward within that summary word, then whole later summary words until one
        // has a bit.
        uint64_t bits = summary_[sw] & (~uint64_t{0} << (w & 63));
        while (bits == 0) {
            if (++sw >= summary_.size()) return kNone;
            bits = summary_[sw];
        }
        // The lowest summary bit names the first non-empty word, and that word's lowest bit names
        // the rank.
        w = (sw << 6) + static_cast<size_t>(__builtin_ctzll(bits));
        return (w << 6) + static_cast<size_t>(__builtin_ctzll(words_[w]));
    }

    // The largest present rank below r, or kNone.
    size_t Previous(size_t r) const
    {
        // Mirrors Next: bits at or below to in its word, then earlier words through summary_ from
        // high to low, taking the highest bit each time.
        if (r == 0) return kNone;
        const size_t to = r - 1;
        size_t w = to >> 6;
        const uint64_t here = words_[w] & BitsUpTo(to & 63);
        if (here != 0) return (w << 6) + 63 - static_cast<size_t>(__builtin_clzll(here));
        if (w == 0) return kNone;
        --w;
        size_t sw = w >> 6;
        uint64_t bits = summary_[sw] & BitsUpTo(w & 63);
        while (bits == 0) {
            if (sw == 0) return kNone;
            bits = summary_[--sw];
        }
        w = (sw << 6) + 63 - static_cast<size_t>(__builtin_clzll(bits));
        return (w << 6) + 63 - static_cast<size_t>(__builtin_clzll(words_[w]));
    }

private:
    // Mask of bits 0 to b; b == 63 is handled apart because shifting 1 by 64 is undefined.
    static uint64_t BitsUpTo(size_t b) { return b == 63 ? ~uint64_t{0} : (uint64_t{1} << (b + 1)) - 1; }

    // Bit r & 63 of word r >> 6 marks rank r as present.
    std::vector<uint64_t> words_;
    std::vector<uint64_t> summary_;  // bit w: word w has a present rank
    // The ordinal last assigned to each rank.
    std::vector<uint64_t> value_;
};

// A record's place in a sweep's visiting order: the two sort keys and the
// record's ordinal.
struct SweepEntry
{
    uint64_t First;
    uint64_t Second;
    uint64_t Ordinal;
};

// Sorts on (First, Second) only, as the sweeps always have: entries equal on
// both keep whatever order the sort leaves them in, the same as for the
// records themselves.
void SortSweep(std::vector<SweepEntry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const SweepEntry& a, const SweepEntry& b) {
        if (a.First != b.First) return a.First < b.First;
        return a.Second < b.Second;
    });
}

}  // namespace

ChainSeedsParams DefaultChainSeedsParams()
{
    return ChainSeedsParams{1, 1, 3, -1, -1, -1, std::numeric_limits<int32_t>::max()};
}

// Numbers the records 0, 1, ... in the seed set's iteration order and starts each score at its
// seed's size, the score of a chain holding that seed alone. Links are reset to ChainLink{}, one
// per record, so nothing from an earlier run remains.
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

// Builds one record per hit of every range, with the seed made by SeedFromHit from the range's
// query position, the hit position and q, pooling the hits of all sequences. Ordinals follow the
// sorted order, so the records already come sorted by ordinal.
void PrepareChainRecords(const std::vector<QGramHitRange>& ranges, uint64_t q,
                         std::vector<ChainRecord>& records, std::vector<ChainLink>& links,
                         std::vector<int64_t>& scores)
{
    records.clear();
    scores.clear();
    for (const auto& range : ranges)
        for (const auto& hit : range)
            records.push_back(ChainRecord{SeedFromHit(range.QueryPosition, hit.Position, q), 0});
    // The seed set's order: by diagonal, equal diagonals in insertion order.
    std::stable_sort(records.begin(), records.end(), [](const ChainRecord& a, const ChainRecord& b) {
        return a.Seed.Diagonal() < b.Seed.Diagonal();
    });
    scores.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].Ordinal = i;
        scores.push_back(static_cast<int64_t>(records[i].Seed.Size()));
    }
    links.assign(records.size(), ChainLink{});
}

// Requires records, links and scores of one length, with the record ordinals forming 0 to n - 1 in
// any order; otherwise it throws std::invalid_argument. On return, scores hold each record's best
// chain score, links its chosen predecessor, chainEnds the kept ends as a min-heap for
// ChainsFromEnds, and records are sorted by ordinal.
void ChainSeeds(std::vector<ChainEnd>& chainEnds, std::vector<ChainLink>& links,
                std::vector<ChainRecord>& records, std::vector<int64_t>& scores,
                const ChainSeedsParams& params)
{
    const size_t n = records.size();
    if (links.size() != n || scores.size() != n)
        throw std::invalid_argument("chain records, links and scores differ in number");
    // Seeds by ordinal, so that the sweeps can reach a record from the ordinal held in a
    // SweepEntry or a RankSet.
    std::vector<Seed> seeds(n);  // by ordinal
    std::vector<bool> numbered(n, false);
    for (const ChainRecord& r : records) {
        // A duplicate or out-of-range ordinal fails here, before any output is written.
        if (r.Ordinal >= n || numbered[r.Ordinal])
            throw std::invalid_argument("chain records not numbered 0 to n - 1");
        numbered[r.Ordinal] = true;
        seeds[r.Ordinal] = r.Seed;
    }

    // The active sets hold one record per key (diagonal, start on the first
    // sequence), the staircase one per end on the first sequence: each key
    // becomes its rank among the keys of all records.
    std::vector<size_t> keyRank(n);
    size_t keyCount = 0;
    {
        std::vector<SweepEntry> keys(n);
        for (size_t o = 0; o < n; ++o)
            keys[o] = SweepEntry{static_cast<uint64_t>(seeds[o].Diagonal()), seeds[o].Begin1, o};
        // Diagonals compare as signed, so a negative diagonal ranks below zero. Ranks are dense:
        // keys (-2, 5), (-2, 5), (0, 3) get ranks 0, 0, 1 and keyCount 2.
        std::sort(keys.begin(), keys.end(), [](const SweepEntry& a, const SweepEntry& b) {
            const auto da = static_cast<int64_t>(a.First);
            const auto db = static_cast<int64_t>(b.First);
            if (da != db) return da < db;
            return a.Second < b.Second;
        });
        for (size_t i = 0; i < n; ++i) {
            // Equal keys share a rank; the unsigned comparison matches the signed sort because the
            // cast is one-to-one.
            if (i > 0 && (keys[i].First != keys[i - 1].First || keys[i].Second != keys[i - 1].Second))
                ++keyCount;
            keyRank[keys[i].Ordinal] = keyCount;
        }
        // keyCount becomes the number of distinct keys, and stays 0 when there are no records.
        if (n > 0) ++keyCount;
    }
    // The rank of each record's end among the distinct ends, and the ends.
    std::vector<size_t> endRank(n);
    std::vector<uint64_t> ends;
    {
        std::vector<std::pair<uint64_t, size_t>> byEnd(n);
        for (size_t o = 0; o < n; ++o)
            byEnd[o] = {seeds[o].End1, o};
        // Pairs sort by end, then by ordinal, so ends lists each distinct End1 once in ascending
        // order and endRank indexes into it.
        std::sort(byEnd.begin(), byEnd.end());
        ends.reserve(n);
        for (const auto& [end, o] : byEnd) {
            if (ends.empty() || ends.back() != end) ends.push_back(end);
            endRank[o] = ends.size() - 1;
        }
    }
    // The number of distinct ends before each record's start, which the
    // chaining sweep looks up: the first sweep visits the starts in order.
    std::vector<size_t> endsBefore(n);

    // The record found as the nearest greater key in the first sweep, or kNone; the second sweep
    // offers it as a predecessor.
    std::vector<size_t> above(n, kNone);

    // Above-neighbours: sweep over the first sequence.
    std::vector<SweepEntry> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = SweepEntry{records[i].Seed.Begin1, records[i].Seed.End2, records[i].Ordinal};
    // Visits records by start on the first sequence, with ties ordered by End2.
    SortSweep(order);
    {
        RankSet active{keyCount};
        size_t cursor = 0;
        size_t before = 0;
        // Records sharing a Begin1 form a group: all of them query the active set before any is
        // inserted, so no record finds another from its own group.
        for (size_t g = 0; g < n;) {
            const uint64_t begin1 = order[g].First;
            size_t gEnd = g;
            while (gEnd < n && order[gEnd].First == begin1)
                ++gEnd;
            // ends is ascending and begin1 only grows, so before moves forward to the count of
            // distinct ends strictly below begin1.
            while (before < ends.size() && ends[before] < begin1)
                ++before;
            for (size_t i = g; i < gEnd; ++i) {
                endsBefore[order[i].Ordinal] = before;
                // The active record with the next greater key: a higher diagonal, or the same
                // diagonal starting later on the first sequence.
                const size_t next = active.Next(keyRank[order[i].Ordinal]);
                if (next != kNone) above[order[i].Ordinal] = active.Value(next);
            }
            for (size_t i = g; i < gEnd; ++i)
                active.Insert(keyRank[order[i].Ordinal], order[i].Ordinal);
            // Erases, in start order, the leading records that end before begin1 and stops at the
            // first that reaches it; records behind that one stay active even if they end earlier.
            while (cursor < n && seeds[order[cursor].Ordinal].End1 < begin1) {
                active.Erase(keyRank[order[cursor].Ordinal]);
                ++cursor;
            }
            g = gEnd;
        }
    }

    // Chaining: sweep over the second sequence, from the order the first left.
    for (SweepEntry& e : order) {
        // Re-keys each entry to its start on the second sequence, with ties ordered by End1, for
        // the chaining sweep.
        e.First = seeds[e.Ordinal].Begin2;
        e.Second = seeds[e.Ordinal].End1;
    }
    SortSweep(order);
    // Begin1 + Begin2 + chain score, the value the staircase compares. A record enters the
    // staircase only after its group has been scored, so adj always reads a final score.
    const auto adj = [&](size_t o) {
        return seeds[o].Begin1 + seeds[o].Begin2 + static_cast<uint64_t>(scores[o]);
    };
    {
        RankSet active{keyCount};
        // Indexed by end rank on the first sequence; holds records that end on the second sequence
        // before the current group starts.
        RankSet staircase{ends.size()};
        size_t cursor = 0;
        for (size_t g = 0; g < n;) {
            const uint64_t begin2 = order[g].First;
            size_t gEnd = g;
            while (gEnd < n && order[gEnd].First == begin2)
                ++gEnd;

            for (size_t i = g; i < gEnd; ++i) {
                const size_t so = order[i].Ordinal;
                const Seed& s = seeds[so];
                int64_t best = std::numeric_limits<int64_t>::min() + 1;
                bool found = false;
                uint64_t pred = 0;
                // Only a strictly greater total replaces best, so a tie keeps the earlier
                // candidate; candidates come in the order staircase, left, above.
                const auto consider = [&](uint64_t p) {
                    const int64_t total = scores[p] + LinkScore(seeds[p], s, params);
                    if (total > best) {
                        best = total;
                        found = true;
                        pred = p;
                    }
                };
                // The staircase record with the largest end rank below endsBefore, that is, one
                // ending on the first sequence strictly before s starts.
                const size_t stair = staircase.Previous(endsBefore[so]);
                if (stair != kNone) consider(staircase.Value(stair));
                // The active record with the next smaller key.
                const size_t left = active.Previous(keyRank[so]);
                if (left != kNone) consider(active.Value(left));
                if (above[so] != kNone) consider(above[so]);

                // A record links only when its best total reaches MinScore. Otherwise its
                // seed-size score and its link are left as given, and it is offered as a chain end
                // of its own if that score reaches MinScore.
                if (found && best >= params.MinScore) {
                    scores[so] = best;
                    links[so] = ChainLink{true, pred};
                    Offer(chainEnds, so, best, params.MaxChains);
                } else if (scores[so] >= params.MinScore) {
                    Offer(chainEnds, so, scores[so], params.MaxChains);
                }
            }
            // Inserted after the whole group has been scored, so records starting at the same
            // Begin2 never link through the active set.
            for (size_t i = g; i < gEnd; ++i)
                active.Insert(keyRank[order[i].Ordinal], order[i].Ordinal);

            // Moves records that end on the second sequence before begin2 from active into the
            // staircase, in (Begin2, End1) order, stopping at the first that does not. Each has
            // already been scored, since its Begin2 is below begin2.
            while (cursor < n && seeds[order[cursor].Ordinal].End2 < begin2) {
                const size_t ro = order[cursor].Ordinal;
                const uint64_t value = adj(ro);
                const size_t rank = endRank[ro];
                // A rank takes a new record only when the new adj is higher than the one held
                // there; later ranks with a lower adj are then erased, stopping at the first that
                // is not lower. With ranks 3 and 5 holding adj 40 and 45, assigning adj 44 at rank
                // 2 drops rank 3 and stops at rank 5.
                if (!staircase.Contains(rank) || adj(staircase.Value(rank)) < value) {
                    staircase.Assign(rank, ro);
                    for (size_t next = staircase.Next(rank);
                         next != kNone && adj(staircase.Value(next)) < value;
                         next = staircase.Next(next))
                        staircase.Erase(next);
                }
                active.Erase(keyRank[ro]);
                ++cursor;
            }
            g = gEnd;
        }
    }

    // ChainsFromEnds indexes records by ordinal, so records are left in that order; the check
    // skips the sort when they already are.
    if (!std::is_sorted(records.begin(), records.end(),
                        [](const ChainRecord& a, const ChainRecord& b) { return a.Ordinal < b.Ordinal; }))
        std::sort(records.begin(), records.end(),
                  [](const ChainRecord& a, const ChainRecord& b) { return a.Ordinal < b.Ordinal; });
}

// Empties the chainEnds heap, filling slots from last to first because each pop yields the lowest
// remaining end, so slot 0 holds the best chain: ends scoring 5, 9 and 7 fill slots 2, 1 and 0
// with 5, 7 and 9. Each chain follows predecessor links back from its end and is reversed to start
// at its first seed. records must be sorted by ordinal.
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
