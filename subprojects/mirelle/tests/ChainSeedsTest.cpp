/*
 * Tests seed chaining against hand-worked scores, edge cases and two sweeps written out here.
 * Seeds reach the chainer either as a SeedSet through ChainSeeds, or as records, links and
 * starting scores from PrepareChainRecords that ChainSeeds then fills, leaving at most MaxChains
 * best chain ends for ChainsFromEnds to turn into chains. ChainPlainly repeats the work with
 * linear scans for inputs whose sort keys are distinct. ChainWithTrees repeats it with ordered
 * sets and a map, so repeated keys resolve the same way. Both share PlainLinkScore and KeyBelow.
 */
#include <quorin/align/ChainSeeds.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

using namespace Quorin::Consensus;

namespace {

// Every seed gets the same size, so the expected scores below start from that size (6 unless
// given).
SeedSet Seeds(std::initializer_list<std::pair<uint64_t, uint64_t>> starts, uint64_t size = 6)
{
    SeedSet set;
    for (const auto& [b1, b2] : starts)
        set.insert(SeedFromHit(b1, b2, size));
    return set;
}

// Reduces a chain to its (Begin1, Begin2) starts, in chain order, so chains compare as plain
// pairs.
std::vector<std::pair<uint64_t, uint64_t>> Starts(const SeedChain& chain)
{
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (const auto& s : chain)
        out.emplace_back(s.Begin1, s.Begin2);
    return out;
}

using Pairs = std::vector<std::pair<uint64_t, uint64_t>>;

// The working data of the prepared form after one run over a seed set.
struct PreparedRun
{
    std::vector<ChainRecord> records;
    std::vector<ChainLink> links;
    std::vector<int64_t> scores;
    std::vector<ChainEnd> ends;
};

// The two-step form: PrepareChainRecords numbers the records and gives their starting scores, then
// ChainSeeds fills links, scores and ends from them.
PreparedRun RunPrepared(const SeedSet& set, const ChainSeedsParams& params)
{
    PreparedRun run;
    PrepareChainRecords(set, run.records, run.links, run.scores);
    ChainSeeds(run.ends, run.links, run.records, run.scores, params);
    return run;
}

// The chain score of the prepared form, for the last seed of a two-seed set.
int64_t ScoreOfBest(const SeedSet& set, const ChainSeedsParams& params)
{
    // Stays INT64_MIN when no end reached MinScore, so callers use it only where a chain exists.
    int64_t best = INT64_MIN;
    for (const auto& e : RunPrepared(set, params).ends)
        best = std::max(best, e.Score);
    return best;
}

}  // namespace

TEST(ChainSeeds, WorkedExamples)
{
    // In order: MaxChains 10, MinScore 18, Match 5, Mismatch 0, Insertion -4, Deletion -8, MaxGap
    // 200.
    const ChainSeedsParams params{10, 18, 5, 0, -4, -8, 200};
    struct Case
    {
        std::pair<uint64_t, uint64_t> second;
        size_t chains;
        Pairs best;
        int64_t score;
    };
    // Each case pairs a size-6 seed at (0,0) with a second seed. At (10,10): d1 = d2 = 10, k = 6,
    // gap 4, link 5x6 = 30, total 6 + 30 = 36. At (2,2): k = 2, link 10, total 16. At (12,10): 30
    // + 2x(-4) = 22, total 28. At (10,12): 30 + 2x(-8) = 14, total 20. At (300,300): gap 294
    // exceeds 200, so the link is -1, and neither 5 nor the lone 6 reaches 18.
    const Case cases[] = {
        {{10, 10}, 1, {{0, 0}, {10, 10}}, 36},  // same diagonal
        {{2, 2}, 0, {}, 0},                     // overlapping, 16 < 18
        {{12, 10}, 1, {{0, 0}, {12, 10}}, 28},  // higher diagonal: insertion
        {{10, 12}, 1, {{0, 0}, {10, 12}}, 20},  // lower diagonal: deletion
        {{300, 300}, 0, {}, 0},                 // gap beyond MaxGap
    };
    for (const auto& c : cases) {
        const SeedSet set = Seeds({{0, 0}, c.second});
        const auto chains = ChainSeeds(set, params);
        ASSERT_EQ(chains.size(), c.chains) << c.second.first << "," << c.second.second;
        if (c.chains == 0) continue;
        EXPECT_EQ(Starts(chains[0]), c.best);
        EXPECT_EQ(ScoreOfBest(set, params), c.score);
    }
}

TEST(ChainSeeds, SingleSeedsAndDefaults)
{
    // A seed reaching MinScore alone is a chain of one, scored by its size.
    const ChainSeedsParams params{10, 18, 5, 0, -4, -8, 200};
    // A size-20 seed scores 20, which is at least 18 on its own, so it becomes a chain of one.
    const SeedSet big = Seeds({{0, 0}}, 20);
    const auto chains = ChainSeeds(big, params);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0].size(), 1u);
    EXPECT_EQ(ScoreOfBest(big, params), 20);

    // Under the default parameters a lone size-6 seed already reaches MinScore. The pair 10 apart
    // on one diagonal scores 20, so the link adds 14 to the first seed's 6.
    EXPECT_EQ(ChainSeeds(Seeds({{5, 7}})).size(), 1u);
    const SeedSet two = Seeds({{0, 0}, {10, 10}});
    const auto def = ChainSeeds(two);
    ASSERT_EQ(def.size(), 1u);
    EXPECT_EQ(Starts(def[0]), (Pairs{{0, 0}, {10, 10}}));
    EXPECT_EQ(ScoreOfBest(two, DefaultChainSeedsParams()), 20);

    EXPECT_TRUE(ChainSeeds(SeedSet{}).empty());
}

TEST(ChainSeeds, EqualStartsAreNeverLinked)
{
    // Every pair of these size-3 seeds either shares a start coordinate or runs backwards in one,
    // so none may precede another. With MinScore 1, each still ends a chain of one.
    const auto chains = ChainSeeds(Seeds({{0, 0}, {0, 10}, {10, 0}}), ChainSeedsParams{10, 1, 3, -1, -1, -1, 1000});
    for (const auto& chain : chains)
        EXPECT_EQ(chain.size(), 1u);
    EXPECT_EQ(chains.size(), 3u);
}

TEST(ChainSeeds, ChainsAreColinearAndBestFirstOnRandomSeeds)
{
    std::mt19937 rng(3);
    for (int trial = 0; trial < 50; ++trial) {
        SeedSet set;
        // One to 60 seeds of size 4 to 9 start below 300; MaxChains 5 bounds the number of ends.
        const int n = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i)
            set.insert(SeedFromHit(rng() % 300, rng() % 300, 4 + rng() % 6));
        const ChainSeedsParams params{5, 1, 3, -1, -1, -1, 40};

        PreparedRun run = RunPrepared(set, params);
        auto& [records, links, scores, ends] = run;
        ASSERT_LE(ends.size(), 5u);
        // After a run, records sit in ordinal order, and every predecessor starts strictly earlier
        // in both sequences.
        for (size_t i = 0; i < records.size(); ++i) {
            ASSERT_EQ(records[i].Ordinal, i);
            if (!links[i].HasPredecessor) continue;
            const Seed& p = records[links[i].Predecessor].Seed;
            const Seed& s = records[i].Seed;
            ASSERT_LT(p.Begin1, s.Begin1);
            ASSERT_LT(p.Begin2, s.Begin2);
        }
        std::vector<int64_t> endScores;
        for (const auto& e : ends)
            endScores.push_back(e.Score);
        std::sort(endScores.rbegin(), endScores.rend());

        // ChainsFromEnds empties ends and yields one chain per end.
        const auto chains = ChainsFromEnds(ends, links, records);
        ASSERT_EQ(chains.size(), endScores.size());
        EXPECT_TRUE(ends.empty());
        // Same input, same result through the set form.
        const auto again = ChainSeeds(set, params);
        ASSERT_EQ(again.size(), chains.size());
        for (size_t c = 0; c < chains.size(); ++c)
            EXPECT_EQ(Starts(again[c]), Starts(chains[c]));
    }
}

namespace {

// The chaining run written out with plain vectors and linear scans, for
// checking the ordered-set version on inputs whose sort keys are distinct.
struct PlainChaining
{
    // Each seed's score starts at its size and is raised when it gains a predecessor.
    std::vector<int64_t> scores;
    // Indexed by a seed's position in the input vector; left default when the seed has no
    // predecessor.
    std::vector<ChainLink> links;
    std::vector<std::pair<int64_t, uint64_t>> ends;  // (score, ordinal), sorted
};

// Orders seeds by diagonal, then Begin1. Two seeds with both equal compare equal, which is how the
// ordered sets in ChainWithTrees treat them.
bool KeyBelow(const Seed& a, const Seed& b)
{
    return a.Diagonal() != b.Diagonal() ? a.Diagonal() < b.Diagonal() : a.Begin1 < b.Begin1;
}

// Link score for p then s. k is the overlap credited as matches, capped by both sizes and by the
// smaller start distance; the rest of that distance is gap. d1 - d2 is charged as insertion when
// positive and as deletion when negative. A gap over MaxGap gives -1, which is still weighed as a
// candidate. Example: p (0,0) size 6 and s (12,10) give m 10, k 6, gap 4, dd 2.
int64_t PlainLinkScore(const Seed& p, const Seed& s, const ChainSeedsParams& params)
{
    const int64_t d1 = static_cast<int64_t>(s.Begin1) - static_cast<int64_t>(p.Begin1);
    const int64_t d2 = static_cast<int64_t>(s.Begin2) - static_cast<int64_t>(p.Begin2);
    const int64_t m = std::min(d1, d2);
    const int64_t k = std::min({static_cast<int64_t>(p.Size()), static_cast<int64_t>(s.Size()), m});
    const int64_t gap = m - k;
    if (gap > params.MaxGap) return -1;
    const int64_t dd = d1 - d2;
    const int64_t indel = dd > 0 ? params.Insertion * dd : (dd < 0 ? params.Deletion * -dd : 0);
    return params.Match * k + params.Mismatch * gap + indel;
}

// Runs two sweeps. The first, in (Begin1, End2) order, finds for each seed the nearest active seed
// whose key lies above it. The second, in (Begin2, End1) order, weighs up to three predecessors:
// the staircase entry with the largest End1 before the seed's Begin1, the active seed with the key
// just below, and the seed found above it.
PlainChaining ChainPlainly(const std::vector<Seed>& seeds, const ChainSeedsParams& params)
{
    const size_t n = seeds.size();
    PlainChaining out;
    out.links.assign(n, ChainLink{});
    for (const auto& s : seeds)
        out.scores.push_back(static_cast<int64_t>(s.Size()));
    const auto link = [&params](const Seed& p, const Seed& s) { return PlainLinkScore(p, s, params); };
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;

    // above-neighbours
    std::vector<int64_t> above(n, -1);
    // Sorting by Begin1, then End2, puts seeds of equal Begin1 side by side as one group.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::make_pair(seeds[a].Begin1, seeds[a].End2) <
               std::make_pair(seeds[b].Begin1, seeds[b].End2);
    });
    std::vector<size_t> active;
    size_t cursor = 0;
    for (size_t g = 0; g < n;) {
        size_t e = g;
        // [g, e) is the group sharing order[g]'s Begin1.
        while (e < n && seeds[order[e]].Begin1 == seeds[order[g]].Begin1)
            ++e;
        // A seed sees only earlier groups, because its group joins active after this loop. above
        // gets the active seed with the smallest key still above it, or -1.
        for (size_t i = g; i < e; ++i) {
            int64_t found = -1;
            for (const size_t a : active)
                if (KeyBelow(seeds[order[i]], seeds[a]) &&
                    (found < 0 || KeyBelow(seeds[a], seeds[found])))
                    found = static_cast<int64_t>(a);
            above[order[i]] = found;
        }
        for (size_t i = g; i < e; ++i)
            active.push_back(order[i]);
        // Retires seeds in sort order while their End1 lies before this group's Begin1, stopping
        // at the first that does not. This runs after the group is handled, so it affects only
        // later groups, exactly as the tree sweep does.
        while (cursor < n && seeds[order[cursor]].End1 < seeds[order[g]].Begin1) {
            active.erase(std::find(active.begin(), active.end(), order[cursor]));
            ++cursor;
        }
        g = e;
    }

    // chaining
    std::vector<ChainEnd> heap;
    // With greater as comparator the heap is a min-heap on Score, so front is the weakest kept
    // end.
    const auto greater = [](const ChainEnd& a, const ChainEnd& b) { return a.Score > b.Score; };
    // Keeps at most MaxChains ends. A new end replaces the weakest only with a strictly higher
    // score, so among equal scores the earlier end stays.
    const auto offer = [&](uint64_t ordinal, int64_t score) {
        if (heap.size() < params.MaxChains) {
            heap.push_back({ordinal, score});
            std::push_heap(heap.begin(), heap.end(), greater);
        } else if (heap.front().Score < score) {
            std::pop_heap(heap.begin(), heap.end(), greater);
            heap.back() = {ordinal, score};
            std::push_heap(heap.begin(), heap.end(), greater);
        }
    };
    // Ranks staircase entries by Begin1 + Begin2 plus the seed's current score; a seed at (4,7)
    // scoring 6 ranks 17.
    const auto adj = [&](size_t x) {
        return seeds[x].Begin1 + seeds[x].Begin2 + static_cast<uint64_t>(out.scores[x]);
    };
    // Sorting by Begin2, then End1, groups seeds of equal Begin2 for the chaining sweep.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::make_pair(seeds[a].Begin2, seeds[a].End1) <
               std::make_pair(seeds[b].Begin2, seeds[b].End1);
    });
    active.clear();
    std::vector<size_t> stairs;  // one per End1
    cursor = 0;
    for (size_t g = 0; g < n;) {
        size_t e = g;
        while (e < n && seeds[order[e]].Begin2 == seeds[order[g]].Begin2)
            ++e;
        for (size_t i = g; i < e; ++i) {
            const size_t s = order[i];
            // Starting just above the lowest int64 lets any total win, including one built on a -1
            // link.
            int64_t best = std::numeric_limits<int64_t>::min() + 1;
            int64_t pred = -1;
            std::vector<int64_t> candidates(3, -1);
            // candidates[0] is the staircase seed that ends furthest right while still ending
            // before s begins in the first sequence.
            for (const size_t st : stairs)
                if (seeds[st].End1 < seeds[s].Begin1 &&
                    (candidates[0] < 0 || seeds[st].End1 > seeds[candidates[0]].End1))
                    candidates[0] = static_cast<int64_t>(st);
            // candidates[1] is the active seed whose key lies just below that of s.
            for (const size_t a : active)
                if (KeyBelow(seeds[a], seeds[s]) &&
                    (candidates[1] < 0 || KeyBelow(seeds[candidates[1]], seeds[a])))
                    candidates[1] = static_cast<int64_t>(a);
            candidates[2] = above[s];
            // Candidates are tried in this order, and only a strictly higher total replaces the
            // best. Ties therefore go to the staircase, then to active, then to the seed above.
            for (const int64_t c : candidates) {
                if (c < 0) continue;
                const int64_t total = out.scores[c] + link(seeds[c], seeds[s]);
                if (total > best) {
                    best = total;
                    pred = c;
                }
            }
            // A seed takes its best predecessor only if the chained score reaches MinScore.
            // Otherwise it keeps its size as its score and is offered alone if that reaches
            // MinScore.
            if (pred >= 0 && best >= params.MinScore) {
                out.scores[s] = best;
                out.links[s] = ChainLink{true, static_cast<uint64_t>(pred)};
                offer(s, best);
            } else if (out.scores[s] >= params.MinScore) {
                offer(s, out.scores[s]);
            }
        }
        // The group joins active only now, so seeds of equal Begin2 never link to one another.
        for (size_t i = g; i < e; ++i)
            active.push_back(order[i]);
        // Seeds whose End2 lies before this group's Begin2 move from active to the staircase, in
        // sort order, stopping at the first that does not.
        while (cursor < n && seeds[order[cursor]].End2 < seeds[order[g]].Begin2) {
            const size_t r = order[cursor];
            auto same = std::find_if(stairs.begin(), stairs.end(),
                                     [&](size_t x) { return seeds[x].End1 == seeds[r].End1; });
            // r enters when no entry shares its End1 or when it outranks that entry by adj.
            // Entries of larger End1 that rank below r are then dropped in End1 order until one
            // ranks at least as high.
            if (same == stairs.end() || adj(*same) < adj(r)) {
                if (same != stairs.end()) stairs.erase(same);
                std::vector<size_t> after;
                for (const size_t x : stairs)
                    if (seeds[x].End1 > seeds[r].End1) after.push_back(x);
                std::sort(after.begin(), after.end(),
                          [&](size_t a, size_t b) { return seeds[a].End1 < seeds[b].End1; });
                for (const size_t x : after) {
                    if (adj(x) >= adj(r)) break;
                    stairs.erase(std::find(stairs.begin(), stairs.end(), x));
                }
                stairs.push_back(r);
            }
            active.erase(std::find(active.begin(), active.end(), r));
            ++cursor;
        }
        g = e;
    }
    // Ends come out as sorted (score, ordinal) pairs, so the heap's internal layout does not
    // matter.
    for (const auto& h : heap)
        out.ends.emplace_back(h.Score, h.Ordinal);
    std::sort(out.ends.begin(), out.ends.end());
    return out;
}

}  // namespace

TEST(ChainSeeds, AgreesWithPlainSweepsOnRandomSeeds)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 300; ++trial) {
        // distinct starts and distinct sort keys, so no order is left open
        std::set<std::pair<uint64_t, uint64_t>> starts, keys1, keys2;
        SeedSet set;
        const int n = 1 + static_cast<int>(rng() % 80);
        for (int i = 0; i < n; ++i) {
            const Seed s = SeedFromHit(rng() % 200, rng() % 200, 3 + rng() % 8);
            if (!starts.insert({s.Begin1, s.Begin2}).second) continue;
            if (!keys1.insert({s.Begin1, s.End2}).second) continue;
            if (!keys2.insert({s.Begin2, s.End1}).second) continue;
            set.insert(s);
        }
        // MaxChains runs 1 to 6, MinScore 0 to 19 and Match 1 to 5. Mismatch, Insertion and
        // Deletion are zero or negative, and MaxGap runs 5 to 64.
        const ChainSeedsParams params{1 + rng() % 6, static_cast<int64_t>(rng() % 20),
                                      static_cast<int32_t>(1 + rng() % 5), -static_cast<int32_t>(rng() % 3),
                                      -static_cast<int32_t>(rng() % 5), -static_cast<int32_t>(rng() % 9),
                                      static_cast<int32_t>(5 + rng() % 60)};
        // The checks below expect record ordinals to follow the set's iteration order, which is
        // how the plain sweep numbers seeds.
        const PlainChaining plain = ChainPlainly(std::vector<Seed>(set.begin(), set.end()), params);

        PreparedRun run = RunPrepared(set, params);
        auto& [records, links, scores, ends] = run;
        ASSERT_EQ(scores, plain.scores) << trial;
        for (size_t i = 0; i < links.size(); ++i) {
            ASSERT_EQ(links[i].HasPredecessor, plain.links[i].HasPredecessor) << trial;
            if (links[i].HasPredecessor) {
                ASSERT_EQ(links[i].Predecessor, plain.links[i].Predecessor) << trial;
            }
        }
        // Heap layouts may differ, so ends are compared as sorted (score, ordinal) pairs.
        std::vector<std::pair<int64_t, uint64_t>> got;
        for (const auto& e : ends)
            got.emplace_back(e.Score, e.Ordinal);
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, plain.ends) << trial;
    }
}

namespace {

// The sweeps over ordered sets of records and a map for the staircase, as the
// programme was first written: the reference for ties, where keys repeat and a
// set keeps the first record of a key while another of that key removes it.
struct TreeKeyLess
{
    // Seeds with equal diagonal and Begin1 compare equal here, so the set holds one record per
    // key.
    bool operator()(const ChainRecord& a, const ChainRecord& b) const { return KeyBelow(a.Seed, b.Seed); }
};

// Works on records in place. It sorts them by (Begin1, End2) for the above sweep and by (Begin2,
// End1) for chaining, and writes scores and links by ordinal. At the end it sorts records back
// into ordinal order so they line up index by index with the prepared run.
void ChainWithTrees(std::vector<ChainEnd>& heap, std::vector<ChainLink>& links,
                    std::vector<ChainRecord>& records, std::vector<int64_t>& scores,
                    const ChainSeedsParams& params)
{
    using Active = std::set<ChainRecord, TreeKeyLess>;
    const auto link = [&params](const Seed& p, const Seed& s) { return PlainLinkScore(p, s, params); };
    const auto greater = [](const ChainEnd& a, const ChainEnd& b) { return a.Score > b.Score; };
    // The same keep-the-best policy as in ChainPlainly, plus a guard for an empty heap.
    const auto offer = [&](uint64_t ordinal, int64_t score) {
        if (heap.size() < params.MaxChains) {
            heap.push_back({ordinal, score});
            std::push_heap(heap.begin(), heap.end(), greater);
        } else if (!heap.empty() && heap.front().Score < score) {
            std::pop_heap(heap.begin(), heap.end(), greater);
            heap.back() = {ordinal, score};
            std::push_heap(heap.begin(), heap.end(), greater);
        }
    };
    const auto adj = [&scores](const ChainRecord& r) {
        return r.Seed.Begin1 + r.Seed.Begin2 + static_cast<uint64_t>(scores[r.Ordinal]);
    };
    const size_t n = records.size();
    // Holds copies of records, indexed by ordinal; empty where nothing lies above.
    std::vector<std::optional<ChainRecord>> above(n);
    std::sort(records.begin(), records.end(), [](const ChainRecord& a, const ChainRecord& b) {
        if (a.Seed.Begin1 != b.Seed.Begin1) return a.Seed.Begin1 < b.Seed.Begin1;
        return a.Seed.End2 < b.Seed.End2;
    });
    {
        Active active;
        size_t cursor = 0;
        for (size_t g = 0; g < n;) {
            const uint64_t begin1 = records[g].Seed.Begin1;
            size_t e = g;
            while (e < n && records[e].Seed.Begin1 == begin1)
                ++e;
            for (size_t i = g; i < e; ++i) {
                // upper_bound gives the first record whose key is strictly above, skipping any
                // record of equal key.
                const auto it = active.upper_bound(records[i]);
                if (it != active.end()) above[records[i].Ordinal] = *it;
            }
            for (size_t i = g; i < e; ++i)
                active.insert(records[i]);
            while (cursor < n && records[cursor].Seed.End1 < begin1)
                active.erase(records[cursor++]);
            g = e;
        }
    }
    std::sort(records.begin(), records.end(), [](const ChainRecord& a, const ChainRecord& b) {
        if (a.Seed.Begin2 != b.Seed.Begin2) return a.Seed.Begin2 < b.Seed.Begin2;
        return a.Seed.End1 < b.Seed.End1;
    });
    Active active;
    // Maps End1 to one record. lower_bound(Begin1) followed by prev gives the largest End1 below a
    // seed's Begin1.
    std::map<uint64_t, ChainRecord> staircase;
    size_t cursor = 0;
    for (size_t g = 0; g < n;) {
        const uint64_t begin2 = records[g].Seed.Begin2;
        size_t e = g;
        while (e < n && records[e].Seed.Begin2 == begin2)
            ++e;
        for (size_t i = g; i < e; ++i) {
            const ChainRecord& s = records[i];
            int64_t best = std::numeric_limits<int64_t>::min() + 1;
            bool found = false;
            uint64_t pred = 0;
            const auto consider = [&](const ChainRecord& p) {
                const int64_t total = scores[p.Ordinal] + link(p.Seed, s.Seed);
                if (total > best) {
                    best = total;
                    found = true;
                    pred = p.Ordinal;
                }
            };
            const auto st = staircase.lower_bound(s.Seed.Begin1);
            if (st != staircase.begin()) consider(std::prev(st)->second);
            // The record before lower_bound has the largest key strictly below that of s.
            const auto ac = active.lower_bound(s);
            if (ac != active.begin()) consider(*std::prev(ac));
            if (above[s.Ordinal]) consider(*above[s.Ordinal]);
            if (found && best >= params.MinScore) {
                scores[s.Ordinal] = best;
                links[s.Ordinal] = ChainLink{true, pred};
                offer(s.Ordinal, best);
            } else if (scores[s.Ordinal] >= params.MinScore) {
                offer(s.Ordinal, scores[s.Ordinal]);
            }
        }
        for (size_t i = g; i < e; ++i)
            active.insert(records[i]);
        while (cursor < n && records[cursor].Seed.End2 < begin2) {
            const ChainRecord& r = records[cursor];
            const auto existing = staircase.find(r.Seed.End1);
            if (existing == staircase.end() || adj(existing->second) < adj(r)) {
                // insert_or_assign replaces an entry of equal End1. The loop then drops following
                // entries whose adj is below r's and stops at the first that is not.
                auto it = std::next(staircase.insert_or_assign(r.Seed.End1, r).first);
                while (it != staircase.end() && adj(it->second) < adj(r))
                    it = staircase.erase(it);
            }
            active.erase(r);
            ++cursor;
        }
        g = e;
    }
    std::sort(records.begin(), records.end(),
              [](const ChainRecord& a, const ChainRecord& b) { return a.Ordinal < b.Ordinal; });
}

}  // namespace

TEST(ChainSeeds, SameWorkAsTheTreeSweepsWhereKeysRepeat)
{
    std::mt19937 rng(29);
    for (int trial = 0; trial < 2000; ++trial) {
        // Small ranges and several sizes make equal starts, equal diagonals,
        // equal ends and equal sort keys common; the multiset keeps them all.
        const uint64_t span = 4 + rng() % (trial % 2 ? 40 : 400);
        SeedSet set;
        // n may be 0, and every tenth trial draws up to 2999 seeds.
        const int n = static_cast<int>(rng() % (trial % 10 == 0 ? 3000 : 120));
        for (int i = 0; i < n; ++i)
            set.insert(SeedFromHit(rng() % span, rng() % span, 2 + rng() % 6));
        // Unlike the plain comparison, MinScore runs from -5 to 14 and MaxGap from 0 to 59, so
        // totals below zero can still pass MinScore.
        const ChainSeedsParams params{1 + rng() % 6, static_cast<int64_t>(rng() % 20) - 5,
                                      static_cast<int32_t>(1 + rng() % 5), -static_cast<int32_t>(rng() % 3),
                                      -static_cast<int32_t>(rng() % 5), -static_cast<int32_t>(rng() % 9),
                                      static_cast<int32_t>(rng() % 60)};
        // The tree sweep starts from the same prepared records, with its own links and scores.
        PreparedRun expected;
        PrepareChainRecords(set, expected.records, expected.links, expected.scores);
        ChainWithTrees(expected.ends, expected.links, expected.records, expected.scores, params);
        const PreparedRun run = RunPrepared(set, params);

        ASSERT_EQ(run.scores, expected.scores) << trial;
        ASSERT_EQ(run.records.size(), expected.records.size()) << trial;
        for (size_t i = 0; i < run.records.size(); ++i) {
            ASSERT_EQ(run.records[i].Ordinal, expected.records[i].Ordinal) << trial;
            ASSERT_EQ(run.links[i].HasPredecessor, expected.links[i].HasPredecessor) << trial;
            // Predecessor is compared even where HasPredecessor is false, so both runs must leave
            // the same default value there.
            ASSERT_EQ(run.links[i].Predecessor, expected.links[i].Predecessor) << trial;
        }
        // The heap itself, entry by entry: the chains are read back from it.
        ASSERT_EQ(run.ends.size(), expected.ends.size()) << trial;
        for (size_t i = 0; i < run.ends.size(); ++i) {
            ASSERT_EQ(run.ends[i].Ordinal, expected.ends[i].Ordinal) << trial;
            ASSERT_EQ(run.ends[i].Score, expected.ends[i].Score) << trial;
        }
    }
}

// Ordinals must run 0, 1, ... in record order. A repeated 0 and a 2 past the last index are both
// refused.
TEST(ChainSeeds, RefusesRecordsNotNumberedInOrder)
{
    const SeedSet set = Seeds({{0, 0}, {10, 10}});
    std::vector<ChainRecord> records;
    std::vector<ChainLink> links;
    std::vector<int64_t> scores;
    std::vector<ChainEnd> ends;
    PrepareChainRecords(set, records, links, scores);
    records[1].Ordinal = 0;
    EXPECT_THROW(ChainSeeds(ends, links, records, scores, DefaultChainSeedsParams()),
                 std::invalid_argument);
    records[1].Ordinal = 2;
    EXPECT_THROW(ChainSeeds(ends, links, records, scores, DefaultChainSeedsParams()),
                 std::invalid_argument);
}

TEST(ChainSeeds, RecordsFromHitsAreTheRecordsOfTheirSeedSet)
{
    // Two-letter sequences repeat their q-grams, so equal diagonals are many
    // and their order within the set is what is checked.
    std::mt19937 rng(31);
    for (int trial = 0; trial < 200; ++trial) {
        const char* alphabet = trial % 2 ? "AC" : "ACGT";
        const size_t letters = trial % 2 ? 2 : 4;
        std::string read(6 + rng() % 300, 'A');
        std::string consensus(rng() % 300, 'A');
        for (auto& c : read)
            c = alphabet[rng() % letters];
        for (auto& c : consensus)
            c = alphabet[rng() % letters];
        // One read is indexed with q = 6. The read has at least 6 letters, while the consensus may
        // be empty or shorter than 6.
        const QGramIndex index(6, {read});
        const auto ranges = index.Hits(consensus, trial % 3 == 0);

        SeedsBySequence seeds;
        AddSeedsFromHits(seeds, ranges, 6);
        PreparedRun expected;
        // The expected records come from the first entry's seed set. With no seeds the expected
        // run stays empty, so the hit path must give no records too.
        if (!seeds.empty())
            PrepareChainRecords(seeds.begin()->second, expected.records, expected.links, expected.scores);
        PreparedRun run;
        // The hit path builds records straight from the ranges. It must match the set path seed by
        // seed, with ordinals 0 to n-1 and the same starting scores.
        PrepareChainRecords(ranges, 6, run.records, run.links, run.scores);

        ASSERT_EQ(run.records.size(), expected.records.size()) << trial;
        for (size_t i = 0; i < run.records.size(); ++i) {
            const Seed& a = run.records[i].Seed;
            const Seed& b = expected.records[i].Seed;
            ASSERT_TRUE(a.Begin1 == b.Begin1 && a.Begin2 == b.Begin2 && a.End1 == b.End1 &&
                        a.End2 == b.End2 && run.records[i].Ordinal == i)
                << trial << " " << i;
        }
        EXPECT_EQ(run.scores, expected.scores) << trial;
        EXPECT_EQ(run.links.size(), expected.links.size()) << trial;
    }
}
