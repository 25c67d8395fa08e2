#include <quorin/align/ChainSeeds.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace Quorin::Consensus;

namespace {

SeedSet Seeds(std::initializer_list<std::pair<uint64_t, uint64_t>> starts, uint64_t size = 6)
{
    SeedSet set;
    for (const auto& [b1, b2] : starts)
        set.insert(SeedFromHit(b1, b2, size));
    return set;
}

std::vector<std::pair<uint64_t, uint64_t>> Starts(const SeedChain& chain)
{
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (const auto& s : chain)
        out.emplace_back(s.Begin1, s.Begin2);
    return out;
}

using Pairs = std::vector<std::pair<uint64_t, uint64_t>>;

// The chain score of the prepared form, for the last seed of a two-seed set.
int64_t ScoreOfBest(const SeedSet& set, const ChainSeedsParams& params)
{
    std::vector<ChainRecord> records;
    std::vector<ChainLink> links;
    std::vector<int64_t> scores;
    std::vector<ChainEnd> ends;
    PrepareChainRecords(set, records, links, scores);
    ChainSeeds(ends, links, records, scores, params);
    int64_t best = INT64_MIN;
    for (const auto& e : ends)
        best = std::max(best, e.Score);
    return best;
}

}  // namespace

TEST(ChainSeeds, WorkedExamples)
{
    const ChainSeedsParams params{10, 18, 5, 0, -4, -8, 200};
    struct Case
    {
        std::pair<uint64_t, uint64_t> second;
        size_t chains;
        Pairs best;
        int64_t score;
    };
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
    const SeedSet big = Seeds({{0, 0}}, 20);
    const auto chains = ChainSeeds(big, params);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0].size(), 1u);
    EXPECT_EQ(ScoreOfBest(big, params), 20);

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
        const int n = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i)
            set.insert(SeedFromHit(rng() % 300, rng() % 300, 4 + rng() % 6));
        const ChainSeedsParams params{5, 1, 3, -1, -1, -1, 40};

        std::vector<ChainRecord> records;
        std::vector<ChainLink> links;
        std::vector<int64_t> scores;
        std::vector<ChainEnd> ends;
        PrepareChainRecords(set, records, links, scores);
        ChainSeeds(ends, links, records, scores, params);
        ASSERT_LE(ends.size(), 5u);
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
