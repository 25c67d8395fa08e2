/*
 * Tests AlignLocally, a local aligner. Each hit reports a score, inclusive target and query spans,
 * an edit count, CIGAR text and packed CIGAR words. Fixed cases pin down CIGAR shapes, scoring
 * choices and empty results. Random pairs are scored both by the library and by a plain
 * full-matrix Smith-Waterman, and each hit's CIGAR is walked letter by letter to recompute its
 * score, span, clips and edits. Further tests check that short queries print nothing to stderr,
 * that threads get identical scores, and that the list form equals per-query calls.
 */
#include <quorin/align/LocalAlignment.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Quorin::Consensus;

namespace {

// Scores a match at 2 and a mismatch at 5, as the sums in ParentScoringSplitsWeakMatchSooner show.
const LocalAlignScoring ParentScoring{2, 5, 3, 3};

std::string RandomBases(std::mt19937& rng, size_t n)
{
    static const char bases[] = "ACGT";
    // Uniform over the four indices, so each base is equally likely.
    std::uniform_int_distribution<int> pick(0, 3);
    std::string s(n, 'A');
    for (auto& c : s)
        c = bases[pick(rng)];
    return s;
}

// Plain affine-gap Smith-Waterman (Gotoh) over the full matrix: a gap of
// length L costs GapOpen + (L - 1) x GapExtend.
int NaiveLocalScore(const std::string& t, const std::string& q, const LocalAlignScoring& s)
{
    // Stands for minus infinity: every real score beats it, and subtracting gap costs from it over
    // one row stays far from int overflow.
    const int negInf = -1000000;
    const size_t n = t.size();
    // Only the previous row is needed, so two rows of H and E are kept and swapped after each
    // query letter.
    std::vector<int> hPrev(n + 1, 0), hCur(n + 1, 0), ePrev(n + 1, negInf), eCur(n + 1, negInf);
    int best = 0;
    for (size_t i = 1; i <= q.size(); ++i) {
        int f = negInf;  // gap in the query (target letters against nothing), along the row
        hCur[0] = 0;
        for (size_t j = 1; j <= n; ++j) {
            // E ends in a gap opened from H above or extended from E above. With ParentScoring, a
            // three-letter gap costs 3 + 2 × 3 = 9.
            eCur[j] = std::max(hPrev[j] - s.GapOpen, ePrev[j] - s.GapExtend);
            f = std::max(hCur[j - 1] - s.GapOpen, f - s.GapExtend);
            const int diag = hPrev[j - 1] + (q[i - 1] == t[j - 1] ? s.Match : -int{s.Mismatch});
            // Clamping at 0 lets an alignment start at any cell. Since best starts at 0, an empty
            // target or query scores 0.
            hCur[j] = std::max({0, diag, eCur[j], f});
            best = std::max(best, hCur[j]);
        }
        // The finished row becomes the previous one. The old row is overwritten on the next pass,
        // and its column 0 is reset to 0 first.
        std::swap(hPrev, hCur);
        std::swap(ePrev, eCur);
    }
    return best;
}

struct CigarWalk
{
    int score = 0;
    int targetSpan = 0;
    int edits = 0;
    // Turns false as soon as the CIGAR disagrees with the letters or with the query length.
    bool consistent = true;
    int leadingClip = 0;
    int trailingClip = 0;
};

// Rescores a hit from its CIGAR text, checking every '=' and 'X' against the
// letters it claims to pair.
CigarWalk WalkCigar(const LocalAlignHit& hit, const std::string& t, const std::string& q,
                    const LocalAlignScoring& s)
{
    CigarWalk w;
    // The target walk starts at the hit's begin, but the query walk starts at 0, because a leading
    // soft clip counts from the start of the query.
    size_t ti = hit.TargetBegin, qi = 0;
    size_t pos = 0;
    bool first = true;
    while (pos < hit.CigarText.size()) {
        size_t digits = pos;
        while (std::isdigit(static_cast<unsigned char>(hit.CigarText[digits])))
            ++digits;
        const int len = std::stoi(hit.CigarText.substr(pos, digits - pos));
        const char op = hit.CigarText[digits];
        pos = digits + 1;
        const bool last = pos == hit.CigarText.size();
        switch (op) {
            case 'S':
                (first ? w.leadingClip : w.trailingClip) = len;
                if (!first && !last) w.consistent = false;
                qi += len;
                break;
            case '=':
            case 'X':
                for (int k = 0; k < len; ++k, ++ti, ++qi) {
                    // '=' must pair equal letters and 'X' unequal ones, and running off either
                    // sequence also fails.
                    if (ti >= t.size() || qi >= q.size() || ((t[ti] == q[qi]) != (op == '='))) {
                        w.consistent = false;
                        return w;
                    }
                    w.score += op == '=' ? s.Match : -int{s.Mismatch};
                }
                w.targetSpan += len;
                if (op == 'X') w.edits += len;
                break;
            case 'I':
                qi += len;
                // Same affine cost as the plain recursion. With ParentScoring, "2I" costs 3 + 3 =
                // 6.
                w.score -= s.GapOpen + (len - 1) * s.GapExtend;
                w.edits += len;
                break;
            case 'D':
                ti += len;
                w.targetSpan += len;
                w.score -= s.GapOpen + (len - 1) * s.GapExtend;
                w.edits += len;
                break;
            default:
                w.consistent = false;
                return w;
        }
        first = false;
    }
    // Every query letter, clipped or aligned, must be used exactly once.
    if (qi != q.size()) w.consistent = false;
    return w;
}

// Checks every field of a hit but the packed CIGAR words.
void ExpectHit(const LocalAlignHit& hit, int score, int targetBegin, int targetEnd,
               int queryBegin, int queryEnd, int mismatches, const std::string& cigar)
{
    EXPECT_EQ(hit.Score, score);
    EXPECT_EQ(hit.TargetBegin, targetBegin);
    EXPECT_EQ(hit.TargetEnd, targetEnd);
    EXPECT_EQ(hit.QueryBegin, queryBegin);
    EXPECT_EQ(hit.QueryEnd, queryEnd);
    EXPECT_EQ(hit.Mismatches, mismatches);
    EXPECT_EQ(hit.CigarText, cigar);
}

}  // namespace

TEST(LocalAlignment, IdenticalSequenceIsOneMatchRun)
{
    std::mt19937 rng(7);
    const std::string s = RandomBases(rng, 40);
    const LocalAlignHit hit = AlignLocally(s, s, LocalAlignScoring::Default());
    // Forty matches at 2 each give 80. The ends are inclusive, so the last index is 39.
    ExpectHit(hit, 80, 0, 39, 0, 39, 0, "40=");
    ASSERT_EQ(hit.CigarOps.size(), 1u);
    // Each packed word is length << 4 | op code, so 40 << 4 | 7 = 647.
    EXPECT_EQ(hit.CigarOps[0], (40u << 4) | 7u);  // BAM code 7 is '='
}

TEST(LocalAlignment, CigarShapes)
{
    const std::string left = "ACGTTGCAACGGTCAGTCCA";
    const std::string right = "TTGACCGATGCAAGTCGATC";
    const std::string target = left + right;
    struct Case
    {
        std::string query;
        std::string cigar;
        int targetBegin;
        int queryBegin;
        int mismatches;
    };
    // The target is 40 letters, the 20 of left followed by the 20 of right.
    const std::vector<Case> cases = {
        // matches only in its middle: soft clips on both sides
        {"GGGG" + target.substr(10, 20) + "GGGG", "4S20=4S", 10, 4, 0},
        // one differing base inside a long exact match
        {left + "A" + right.substr(1), "20=1X19=", 0, 0, 1},
        // one extra base inside a long exact match
        {left + "G" + right, "20=1I20=", 0, 0, 1},
        // one missing base
        {left + right.substr(1), "20=1D19=", 0, 0, 1},
    };
    for (const auto& c : cases) {
        const LocalAlignHit hit = AlignLocally(target, c.query, LocalAlignScoring::Default());
        EXPECT_EQ(hit.CigarText, c.cigar) << c.query;
        EXPECT_EQ(hit.TargetBegin, c.targetBegin) << c.query;
        EXPECT_EQ(hit.QueryBegin, c.queryBegin) << c.query;
        // The edit count includes indel letters, so 1I and 1D each count 1.
        EXPECT_EQ(hit.Mismatches, c.mismatches) << c.query;
    }
}

TEST(LocalAlignment, ParentScoringSplitsWeakMatchSooner)
{
    // Five matches, a mismatch, two matches: worth 14 - 2 = 12 by default,
    // but 14 - 5 = 9 with the parent scoring, below the 10 of the five alone.
    const std::string target = "CCCCCCACGTTAGGAGCCCCCC";
    const std::string query = "ACGTTCGG";
    const LocalAlignHit byDefault = AlignLocally(target, query, LocalAlignScoring::Default());
    const LocalAlignHit byParent = AlignLocally(target, query, ParentScoring);
    EXPECT_EQ(byDefault.CigarText, "5=1X2=");
    EXPECT_EQ(byDefault.Score, 12);
    // With the parent scoring the last three letters become a soft clip, and the five matches
    // alone score 5 × 2 = 10.
    EXPECT_EQ(byParent.CigarText, "5=3S");
    EXPECT_EQ(byParent.Score, 10);
}

TEST(LocalAlignment, EmptyAndUnalignableQueriesGiveTheEmptyHit)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ACGTACGT", ""},     // the library reports failure
        {"AAAAAAAA", "TTTT"},  // nothing scores above 0
        {"", "ACGT"},          // nothing to align to
        {"", ""},
    };
    for (const auto& c : cases) {
        const LocalAlignHit hit = AlignLocally(c.first, c.second, LocalAlignScoring::Default());
        // Every field is zero and the CIGAR text is empty, so these inputs can't be told apart by
        // the hit.
        ExpectHit(hit, 0, 0, 0, 0, 0, 0, "");
        EXPECT_TRUE(hit.CigarOps.empty());
    }
}

TEST(LocalAlignment, ShortQueriesLeaveStandardErrorQuiet)
{
    // The library prints a notice to stderr for every short query.
    testing::internal::CaptureStderr();
    const LocalAlignHit one = AlignLocally("ACGTACGTAC", "GTA", LocalAlignScoring::Default());
    const auto many = AlignLocally("ACGTACGTAC", {"CG", "T", ""}, LocalAlignScoring::Default());
    const std::string err = testing::internal::GetCapturedStderr();
    // "GTA" occurs in the target, so three matches score 6.
    EXPECT_EQ(one.Score, 6);
    ASSERT_EQ(many.size(), 3u);
    // The single letter "T" aligns as one match, and the empty third query still gets a hit slot.
    EXPECT_EQ(many[1].CigarText, "1=");
    EXPECT_EQ(err, "");
}

TEST(LocalAlignment, ConcurrentCallersAgreeAndStayQuiet)
{
    std::mt19937 rng(5);
    const std::string target = RandomBases(rng, 200);
    std::vector<std::string> queries;
    for (int i = 0; i < 40; ++i)
        queries.push_back(target.substr(rng() % 150, 1 + rng() % 45));
    const auto expected = AlignLocally(target, queries, LocalAlignScoring::Default());

    testing::internal::CaptureStderr();
    // Each thread appends only to its own vector, so the threads share nothing they write.
    std::vector<std::vector<uint16_t>> scores(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < scores.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (const auto& q : queries)
                    scores[t].push_back(AlignLocally(target, q, LocalAlignScoring::Default()).Score);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const auto& got : scores) {
        ASSERT_EQ(got.size(), 20 * queries.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expected[i % queries.size()].Score) << i;
    }
}

TEST(LocalAlignment, ListFormMatchesSingleForm)
{
    std::mt19937 rng(11);
    const std::string target = RandomBases(rng, 300);
    // An empty query list gives an empty hit list.
    EXPECT_TRUE(AlignLocally(target, std::vector<std::string>{}, ParentScoring).empty());

    std::vector<std::string> queries;
    for (int i = 0; i < 12; ++i) {
        const size_t begin = rng() % 200;
        // A random 5-letter prefix, a 10 to 99 letter piece of the target and a random tail of 0
        // to 7 letters. The piece always ends within the 300 letters.
        queries.push_back(RandomBases(rng, 5) + target.substr(begin, 10 + rng() % 90) +
                          RandomBases(rng, rng() % 8));
    }
    // An empty query is included so the list form must also return the empty hit in place.
    queries.push_back("");
    const auto hits = AlignLocally(target, queries, ParentScoring);
    ASSERT_EQ(hits.size(), queries.size());
    for (size_t i = 0; i < queries.size(); ++i) {
        const LocalAlignHit one = AlignLocally(target, queries[i], ParentScoring);
        SCOPED_TRACE(i);
        ExpectHit(hits[i], one.Score, one.TargetBegin, one.TargetEnd, one.QueryBegin,
                  one.QueryEnd, one.Mismatches, one.CigarText);
        EXPECT_EQ(hits[i].CigarOps, one.CigarOps);
    }
}

// The library's striped SIMD score against the plain full-matrix recursion,
// and every hit's CIGAR rescored letter by letter.
TEST(LocalAlignment, AgreesWithPlainSmithWatermanOnRandomPairs)
{
    std::mt19937 rng(2024);
    const LocalAlignScoring scorings[] = {LocalAlignScoring::Default(), ParentScoring};
    // The trials alternate between the two scorings.
    for (int trial = 0; trial < 400; ++trial) {
        const LocalAlignScoring s = scorings[trial % 2];
        std::string target = RandomBases(rng, 1 + rng() % 150);
        std::string query;
        // Every third trial uses an unrelated random query, which often scores low or 0.
        if (trial % 3 == 0) {
            query = RandomBases(rng, 1 + rng() % 60);
        } else {
            // a mutated piece of the target, so that real alignments with gaps arise
            const size_t begin = rng() % target.size();
            query = target.substr(begin, 1 + rng() % 80);
            // Up to four random edits: substitute a letter, insert 1 to 3 random letters, or erase
            // up to 3 letters (erase stops at the end of the string).
            for (int m = 0; m < 4; ++m) {
                if (query.empty()) break;
                const size_t at = rng() % query.size();
                switch (rng() % 3) {
                    case 0: query[at] = "ACGT"[rng() % 4]; break;
                    case 1: query.insert(at, RandomBases(rng, 1 + rng() % 3)); break;
                    default: query.erase(at, 1 + rng() % 3); break;
                }
            }
            // A query emptied by deletions is replaced, so every query has at least one letter.
            if (query.empty()) query = "A";
        }
        const LocalAlignHit hit = AlignLocally(target, query, s);
        const int naive = NaiveLocalScore(target, query, s);
        ASSERT_EQ(hit.Score, naive) << "target " << target << " query " << query;
        // A zero score means no alignment, so the CIGAR text must be empty and nothing is left to
        // walk.
        if (naive == 0) {
            EXPECT_TRUE(hit.CigarText.empty());
            continue;
        }
        const CigarWalk w = WalkCigar(hit, target, query, s);
        ASSERT_TRUE(w.consistent) << hit.CigarText << " target " << target << " query " << query;
        EXPECT_EQ(w.score, naive) << hit.CigarText;
        // The target span is inclusive, so 0 to 39 covers 40 letters.
        EXPECT_EQ(w.targetSpan, hit.TargetEnd - hit.TargetBegin + 1) << hit.CigarText;
        EXPECT_EQ(w.leadingClip, hit.QueryBegin) << hit.CigarText;
        // The trailing clip counts the query letters after QueryEnd. For a 10-letter query ending
        // at 7 that is 10 - 1 - 7 = 2.
        EXPECT_EQ(w.trailingClip, static_cast<int>(query.size()) - 1 - hit.QueryEnd)
            << hit.CigarText;
        EXPECT_EQ(w.edits, hit.Mismatches) << hit.CigarText;
    }
}
