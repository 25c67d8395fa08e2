/*
 * Checks QGramHasher and QGramIndex against a direct computation at every position. SlowCode gives
 * the base-4 code of q letters, and RandomDna supplies random sequences, so rolling codes and
 * index hits can both be compared with a brute-force scan. The index tests also check the shape of
 * Buckets: 4^q + 1 entries, starting at 0 and ending at the size of HitArray. They also cover the
 * edge cases: sequences exactly q long, N coded as A, homopolymer skipping and an empty sequence
 * list. Both types must reject a q outside [1,16] and any sequence shorter than q, with fixed
 * messages.
 */
#include <quorin/align/QGramIndex.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestUtils.h"

using namespace Quorin::Consensus;

namespace {

// Each letter is drawn uniformly from the first `letters` characters of alphabet, so `letters`
// must not exceed the alphabet's length; for example, letters = 2 yields only A and C.
std::string RandomDna(std::mt19937& rng, size_t n, const char* alphabet = "ACGT", int letters = 4)
{
    std::uniform_int_distribution<int> pick(0, letters - 1);
    // The 'A' fill only sizes the string; the loop overwrites every character.
    std::string s(n, 'A');
    for (auto& c : s)
        c = alphabet[pick(rng)];
    return s;
}

// The obvious code: base-4 number of q letters, anything but C, G, T as A.
uint64_t SlowCode(const std::string& s, size_t pos, size_t q)
{
    uint64_t code = 0;
    for (size_t i = 0; i < q; ++i) {
        const char c = s[pos + i];
        // Horner's rule, leading letter most significant: "GT" gives 2 * 4 + 3 = 11.
        code = code * 4 + (c == 'C' ? 1 : c == 'G' ? 2 : c == 'T' ? 3 : 0);
    }
    return code;
}

}  // namespace

// For each q, every window of a 200-letter string must get the same code from the rolling hasher
// as from SlowCode.
TEST(QGramHasher, RollingCodesMatchDirectCodes)
{
    std::mt19937 rng(7);
    for (uint64_t q : {1, 2, 5, 11, 16}) {
        // Lower case, N and bytes above 127 code like A.
        const std::string s = RandomDna(rng, 200, "ACGTNacg\xC3", 9);
        // The first call to Next yields the code at position 0, so position p is compared on call
        // p + 1; there are 200 - q + 1 calls in all.
        QGramHasher h(q, s);
        for (size_t p = 0; p + q <= s.size(); ++p)
            ASSERT_EQ(h.Next(), SlowCode(s, p, q)) << "q " << q << " position " << p;
    }
}

// For q = 16, the code needs all 32 bits of a uint32_t; for q = 1, there is no earlier letter to
// roll out.
TEST(QGramHasher, ExtremeSizes)
{
    const std::string t16(16, 'T');
    QGramHasher h16(16, t16);
    // HighPower is 4^(q-1), the weight of the leading letter: 4^15 = 2^30.
    EXPECT_EQ(h16.HighPower, uint32_t{1} << 30);
    // Sixteen T's code to 4^16 - 1, the largest 32-bit value.
    EXPECT_EQ(h16.Next(), 4294967295u);

    const std::string a = "GA";
    QGramHasher h1(1, a);
    EXPECT_EQ(h1.HighPower, 1u);
    // Before the first Next, Code is still 0.
    EXPECT_EQ(h1.Code, 0u);
    // "GA" with q = 1 gives G = 2, then A = 0.
    EXPECT_EQ(h1.Next(), 2u);
    EXPECT_EQ(h1.Next(), 0u);
}

// The rule is that q must lie in [1,16] and the sequence must be at least q long.
TEST(QGramHasher, RejectsBadSizes)
{
    const std::string empty;
    const std::string five = "ACGTA";
    EXPECT_EQ(TestUtils::ErrorOf([&] { QGramHasher h(0, empty); }),
              "qgram size (0) must be in the range [1,16]");
    EXPECT_EQ(TestUtils::ErrorOf([&] { QGramHasher h(20, five); }),
              "sequence size (5) must be >= q (20)");
    // q = 17 is rejected even though the 30-letter sequence is long enough.
    EXPECT_THROW(QGramHasher(17, std::string(30, 'A')), std::invalid_argument);
}

TEST(QGramIndex, MatchesNaiveScanOnRandomInputs)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 20; ++trial) {
        // q cycles through 1..7; with 2, 3 or 4 letters in use, short q-grams repeat often, so
        // many buckets hold several hits.
        const uint64_t q = 1 + trial % 7;
        std::vector<std::string> seqs;
        const int numSeqs = 1 + trial % 4;
        for (int i = 0; i < numSeqs; ++i)
            seqs.push_back(RandomDna(rng, q + rng() % 60, "ACGT", 2 + trial % 3));
        const std::string query = RandomDna(rng, rng() % 50, "ACGT", 2 + trial % 3);
        const QGramIndex index(q, seqs);

        // Buckets has one entry per possible code plus one, so bucket c spans [Buckets[c],
        // Buckets[c+1]) in HitArray; for q = 3 that is 65 entries.
        ASSERT_EQ(index.Buckets.size(), (uint64_t{1} << (2 * q)) + 1);
        ASSERT_EQ(index.Buckets.front(), 0u);
        ASSERT_EQ(index.Buckets.back(), index.HitArray.size());

        const auto ranges = index.Hits(query);
        // There is one range per query position, and none when the query is shorter than q.
        ASSERT_EQ(ranges.size(), query.size() < q ? 0 : query.size() - q + 1);
        for (const auto& r : ranges) {
            std::vector<std::pair<uint32_t, uint64_t>> expected;
            const uint64_t code = SlowCode(query, r.QueryPosition, q);
            // Expected hits are listed by sequence, then by position, so the index must return
            // each bucket's hits in that same order.
            for (uint32_t s = 0; s < seqs.size(); ++s)
                for (uint64_t p = 0; p + q <= seqs[s].size(); ++p)
                    if (SlowCode(seqs[s], p, q) == code) expected.emplace_back(s, p);
            std::vector<std::pair<uint32_t, uint64_t>> got;
            for (const auto& hit : r)
                got.emplace_back(hit.SequenceIndex, hit.Position);
            ASSERT_EQ(got, expected) << "trial " << trial << " query position " << r.QueryPosition;
        }
    }
}

// Covers sequences exactly q long, queries too short, N coded as A, homopolymer skipping and an
// empty index.
TEST(QGramIndex, EdgeCases)
{
    // Exactly q letters: one occurrence, one range.
    const QGramIndex index(4, {"ACGT", "AAAAAC", "NNNN"});
    auto ranges = index.Hits("ACGT");
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].QueryPosition, 0u);
    ASSERT_EQ(ranges[0].Size(), 1u);
    EXPECT_EQ(ranges[0].begin()->SequenceIndex, 0u);
    EXPECT_EQ(ranges[0].begin()->Position, 0u);

    // Three letters are fewer than q = 4, so there are no ranges.
    EXPECT_TRUE(index.Hits("ACG").empty());

    // 'N' codes like 'A': NNNN finds AAAA in sequence 1 and NNNN in sequence 2.
    ranges = index.Hits("NNNN");
    ASSERT_EQ(ranges.size(), 1u);
    std::vector<std::pair<uint32_t, uint64_t>> got;
    for (const auto& hit : ranges[0])
        got.emplace_back(hit.SequenceIndex, hit.Position);
    // "AAAAAC" holds AAAA at positions 0 and 1; "NNNN" matches at 0.
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint64_t>>{{1, 0}, {1, 1}, {2, 0}}));
    // The second argument skips query q-grams of one repeated letter, and NNNN is the only q-gram
    // in this query.
    EXPECT_TRUE(index.Hits("NNNN", true).empty());

    // Homopolymer skipping keeps the positions of the other q-grams.
    ranges = index.Hits("CCCCAT", true);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].QueryPosition, 1u);
    EXPECT_EQ(ranges[1].QueryPosition, 2u);
    EXPECT_EQ(ranges[1].Size(), 0u);  // ranges without occurrences are kept

    // With no sequences, every bucket offset is 0, so each query range is empty.
    const QGramIndex none(3, {});
    EXPECT_TRUE(none.HitArray.empty());
    for (const auto b : none.Buckets)
        ASSERT_EQ(b, 0u);
    for (const auto& r : none.Hits("ACGTACGT"))
        EXPECT_EQ(r.Size(), 0u);
}

TEST(QGramIndex, RejectsBadSizes)
{
    // Every sequence is checked, so the second one is reported with its own size, 3.
    EXPECT_EQ(TestUtils::ErrorOf([] { QGramIndex i(5, {"ACGTACGT", "ACG"}); }),
              "sequence size (3) must be >= q (5)");
    // q is checked before the sequences: "ACGT" is shorter than 20, yet the q-size message is
    // reported.
    EXPECT_EQ(TestUtils::ErrorOf([] { QGramIndex i(20, {"ACGT"}); }),
              "qgram size (20) must be in the range [1,16]");
    EXPECT_EQ(TestUtils::ErrorOf([] { QGramIndex i(0, {}); }),
              "qgram size (0) must be in the range [1,16]");
}
