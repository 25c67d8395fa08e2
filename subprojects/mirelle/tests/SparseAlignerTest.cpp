/*
 * Builds q-gram seeds from random DNA targets to a query and to its reverse complement, then
 * checks that SparseAligner::Align ranks the targets and chains the seeds into Results. The tests
 * cover finding a query's source target in either orientation, the MaxResults cap and the order it
 * leaves Results in, SkipRate, empty seed maps, repeatable results at a nonzero SkipRate, and a
 * target too short to score that still needs MinSeeds seeds to be chained.
 */
#include <quorin/align/SparseAligner.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quorin/align/QGramIndex.h>
#include <quorin/data/Sequence.h>

using namespace Quorin::Consensus;

namespace {

// Each letter is rng() % 4 into ACGT, so a fixed seed gives the same targets on every run.
std::string RandomDna(std::mt19937& rng, size_t n)
{
    static const char bases[] = "ACGT";
    std::string s(n, 'A');
    for (auto& c : s)
        c = bases[rng() % 4];
    return s;
}

// Holds the targets and one query's seeds against them: forward from the query as given, reverse
// from its reverse complement.
struct Fixture
{
    std::vector<std::string> targets;
    SeedsBySequence forward;
    SeedsBySequence reverse;
};

Fixture Seeded(const std::vector<std::string>& targets, const std::string& query, uint64_t q)
{
    Fixture f{targets, {}, {}};
    const QGramIndex index(q, targets);
    // Each index hit becomes a seed of length q, and one index serves both orientations.
    AddSeedsFromHits(f.forward, index.Hits(query), q);
    AddSeedsFromHits(f.reverse, index.Hits(Quorin::Data::ReverseComplement(query)), q);
    return f;
}

}  // namespace

TEST(SparseAligner, FindsTheSourceOfAQueryInEitherOrientation)
{
    std::mt19937 rng(5);
    std::vector<std::string> targets;
    for (int i = 0; i < 8; ++i)
        targets.push_back(RandomDna(rng, 400));
    const std::string forwardQuery = targets[3].substr(50, 200);
    // Only the reverse seeds can chain this query, because it is a slice of target 6 read as its
    // reverse complement.
    const std::string reverseQuery = Quorin::Data::ReverseComplement(targets[6].substr(100, 200));

    for (const auto& [query, expected] :
         {std::pair<std::string, uint64_t>{forwardQuery, 3}, {reverseQuery, 6}}) {
        // With q = 8, the 200-letter query has 200 - 8 + 1 = 193 eight-letter windows, which is
        // the chain length expected of the source target.
        const Fixture f = Seeded(targets, query, 8);
        SparseAligner aligner;
        aligner.MinSeeds = 3;
        aligner.MaxResults = 1;
        aligner.Align(f.forward, f.reverse, f.targets, query);
        ASSERT_EQ(aligner.Results.size(), 1u);
        EXPECT_EQ(aligner.Results[0].Index, expected);
        EXPECT_EQ(aligner.Results[0].Chain.size(), 193u);  // one seed per 8-mer

        // With room for more, the weakest kept result is on top of the heap.
        SparseAligner more;
        more.MaxResults = 3;
        more.Align(f.forward, f.reverse, f.targets, query);
        ASSERT_GE(more.Results.size(), 1u);
        ASSERT_LE(more.Results.size(), 3u);
        for (const auto& r : more.Results)
            EXPECT_GE(r.Chain.size(), more.Results.front().Chain.size());
    }
}

TEST(SparseAligner, SkipRateAndEmptyInputs)
{
    std::mt19937 rng(9);
    const std::vector<std::string> targets{RandomDna(rng, 100), RandomDna(rng, 100)};
    const std::string query = targets[1].substr(10, 60);
    const Fixture f = Seeded(targets, query, 6);

    SparseAligner all;
    // A SkipRate of 1 leaves Align with no result at all.
    all.SkipRate = 1.0f;
    all.Align(f.forward, f.reverse, f.targets, query);
    EXPECT_TRUE(all.Results.empty());

    SparseAligner empty;
    // Empty forward and reverse seed maps give no results.
    empty.Align({}, {}, f.targets, query);
    EXPECT_TRUE(empty.Results.empty());

    // Same input, same result: the generator restarts from 42 every call.
    SparseAligner a, b;
    a.SkipRate = b.SkipRate = 0.5f;
    a.MaxResults = b.MaxResults = 2;
    a.Align(f.forward, f.reverse, f.targets, query);
    b.Align(f.forward, f.reverse, f.targets, query);
    ASSERT_EQ(a.Results.size(), b.Results.size());
    for (size_t i = 0; i < a.Results.size(); ++i)
        EXPECT_EQ(a.Results[i].Index, b.Results[i].Index);
}

TEST(SparseAligner, ShortSequencesRankFirstButNeedMinSeeds)
{
    // A target shorter than 10 letters scores +infinity and holds one of the
    // 2N places, yet is skipped at chaining for lack of seeds.
    const std::vector<std::string> targets{"ACGTACGTAC", "ACGTACGT"};
    SeedsBySequence forward;
    // Target 0 gets two seeds and target 1 gets one, so with MinSeeds 2 only target 0 can be
    // chained, and its two seeds form the single result.
    forward[0].insert(SeedFromHit(0, 0, 4));
    forward[0].insert(SeedFromHit(4, 4, 4));
    forward[1].insert(SeedFromHit(0, 0, 4));
    SparseAligner aligner;
    aligner.MinSeeds = 2;
    aligner.MaxResults = 1;
    aligner.Align(forward, {}, targets, "ACGTACGTACGTACGTACGTACGT");
    ASSERT_EQ(aligner.Results.size(), 1u);
    EXPECT_EQ(aligner.Results[0].Index, 0u);
    EXPECT_EQ(aligner.Results[0].Chain.size(), 2u);
}
