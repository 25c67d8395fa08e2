#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quorin/consensus/Align.h>

#include "TestUtils.h"

using namespace Quorin::Consensus;
using TestUtils::ErrorOf;

namespace {

// The score of a transcript under a setup, counted column by column.
int32_t ScoreOf(const AlignedPair& pair, const AlignScores& sc)
{
    int32_t s = 0;
    for (const char op : pair.Transcript()) {
        switch (op) {
            case 'M': s += sc.Match; break;
            case 'R': s += sc.Mismatch; break;
            case 'I': s += sc.Insert; break;
            case 'D': s += sc.Delete; break;
        }
    }
    return s;
}

std::string Ungapped(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
    return s;
}

std::string RandomBases(std::mt19937& rng, const size_t len, const char* alphabet = "ACGT")
{
    // Only the first four letters of alphabet are drawn, each with equal chance, so "AACT" makes A
    // twice as likely as C or T.
    std::uniform_int_distribution<int> pick(0, 3);
    std::string s(len, 'A');
    for (auto& c : s)
        c = alphabet[pick(rng)];
    return s;
}

// Match 2, mismatch -1 and -2 per gap, going by ScoreOf and the worked scores below: AAC against
// AC scores 2 + 2 - 2 = 2.
const AlignSetup kLinear(AlignScores(2, -1, -2, -2), GLOBAL);

}  // namespace

TEST(Align, TranscriptsAndTieBreaks)
{
    struct Case
    {
        std::string target;
        std::string query;
        AlignSetup setup;
        std::string transcript;
    };
    const AlignSetup def = AlignSetup::Default();
    const std::vector<Case> cases = {
        {"ACGT", "ACGT", def, "MMMM"},
        {"", "ACG", def, "III"},
        {"ACG", "", def, "DDD"},
        {"", "", def, ""},
        {"A", "C", AlignSetup(AlignScores(0, -2, -1, -1), GLOBAL), "R"},   // diagonal wins ties
        {"A", "C", AlignSetup(AlignScores(0, -3, -1, -1), GLOBAL), "DI"},  // then insertion
        {"AAC", "AC", kLinear, "DMM"},
        {"a", "A", def, "R"},  // bytes compare exactly
        {"NN", "NN", def, "MM"},
    };
    for (const auto& c : cases) {
        const auto pair = Align(c.target, c.query, c.setup);
        EXPECT_EQ(pair->Transcript(), c.transcript) << c.target << " / " << c.query;
    }
    int32_t score = 0;
    // The overload with a score pointer reports the optimum, 2 for DMM under kLinear.
    Align("AAC", "AC", &score, kLinear);
    EXPECT_EQ(score, 2);
    EXPECT_EQ(ErrorOf([] { Align("A", "A", AlignSetup(AlignScores::Default(), LOCAL)); }),
              "Only GLOBAL and SEMIGLOBAL alignments supported at present");
}

TEST(Align, SemiglobalLeavesTargetEndsFree)
{
    const AlignSetup semi(AlignScores(2, -1, -2, -2), SEMIGLOBAL);
    // SEMIGLOBAL leaves the target's overhangs unscored, so only ACG is aligned, at target [3, 6);
    // GLOBAL must span the whole target, 0 to 9.
    const auto pair = Align("TTTACGTTT", "ACG", semi);
    EXPECT_EQ(pair->Transcript(), "MMM");
    EXPECT_EQ(pair->TargetBegin(), 3u);
    EXPECT_EQ(pair->TargetEnd(), 6u);
    const auto global = Align("TTTACGTTT", "ACG", kLinear);
    EXPECT_EQ(global->TargetBegin(), 0u);
    EXPECT_EQ(global->TargetEnd(), 9u);
}

TEST(AlignInLinearSpace, WorkedExamples)
{
    // Seeded with -99 so that the check shows the score is written.
    int32_t score = -99;
    // The linear-space aligner puts the gap in the middle, MDM, where the full matrix gave DMM;
    // both score 2. TTTT against TT likewise gives MDDM.
    EXPECT_EQ(AlignInLinearSpace("AAC", "AC", &score)->Transcript(), "MDM");
    EXPECT_EQ(score, 2);
    EXPECT_EQ(AlignInLinearSpace("TTTT", "TT")->Transcript(), "MDDM");
    // The setup passed in does not count.
    EXPECT_EQ(AlignInLinearSpace("AAC", "AC", AlignSetup::Default())->Transcript(), "MDM");
    EXPECT_EQ(AlignInLinearSpace("", "")->Transcript(), "");
    EXPECT_EQ(AlignInLinearSpace("", "AC")->Transcript(), "II");
    EXPECT_EQ(AlignInLinearSpace("GA", "")->Transcript(), "DD");
}

// The divide-and-conquer aligner must find alignments exactly as good as the
// full matrix, and its pieces must rebuild the two inputs.
TEST(AlignInLinearSpace, MatchesFullMatrixScoreOnRandomPairs)
{
    // A fixed seed, so a failing pair can be reproduced.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> lenDist(0, 60);
    std::uniform_int_distribution<int> mutate(0, 9);
    for (int trial = 0; trial < 2000; ++trial) {
        const std::string target = RandomBases(rng, lenDist(rng));
        std::string query;
        if (trial % 2) {
            query = RandomBases(rng, lenDist(rng));
        } else {  // a related query, as reads against templates are
            for (const char c : target) {
                const int r = mutate(rng);
                if (r == 0) continue;
                query.push_back(r == 1 ? "ACGT"[rng() % 4] : c);
                if (r == 2) query.push_back("ACGT"[rng() % 4]);
            }
        }
        int32_t full = 0;
        int32_t lin = 0;
        const auto a = Align(target, query, &full, kLinear);
        const auto b = AlignInLinearSpace(target, query, &lin);
        ASSERT_TRUE(b) << target << " / " << query;
        // Only scores are compared, since equal-scoring transcripts can differ, as with AAC
        // against AC. The recount from b's own transcript shows the returned alignment reaches
        // that score.
        EXPECT_EQ(lin, full) << target << " / " << query;
        EXPECT_EQ(ScoreOf(*b, kLinear.Scores), full) << target << " / " << query;
        EXPECT_EQ(Ungapped(b->Target()), target);
        EXPECT_EQ(Ungapped(b->Query()), query);
        EXPECT_EQ(ScoreOf(*a, kLinear.Scores), full);
    }
}

TEST(AlignmentFromTranscript, FitsOrNothing)
{
    // MDRI over AAC and AGT: A with A, A against a gap, C with G, then a gap against T.
    const auto ok = AlignmentFromTranscript("MDRI", "AAC", "AGT");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->Target(), "AAC-");
    EXPECT_EQ(ok->Query(), "A-GT");
    EXPECT_EQ(ok->Transcript(), "MDRI");

    EXPECT_FALSE(AlignmentFromTranscript("MM", "A", "A"));  // runs past both texts
    EXPECT_FALSE(AlignmentFromTranscript("M", "A", "C"));
    EXPECT_FALSE(AlignmentFromTranscript("R", "A", "A"));
    EXPECT_FALSE(AlignmentFromTranscript("X", "A", "A"));
    EXPECT_FALSE(AlignmentFromTranscript("M", "AA", "A"));  // target left over
    EXPECT_FALSE(AlignmentFromTranscript("D", "", "A"));
    EXPECT_FALSE(AlignmentFromTranscript("", "A", ""));
    const auto empty = AlignmentFromTranscript("", "", "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Length(), 0u);
}

TEST(AlignedPair, ConstructionAndCounts)
{
    const AlignedPair p("AC-GTT", "A-TGAT");
    EXPECT_EQ(p.Transcript(), "MDIMRM");
    EXPECT_EQ(p.Length(), 6u);
    EXPECT_EQ(p.Matches(), 3);
    EXPECT_EQ(p.Mismatches(), 1);
    EXPECT_EQ(p.Insertions(), 1);
    EXPECT_EQ(p.Deletions(), 1);
    EXPECT_EQ(p.Errors(), 3);
    EXPECT_FLOAT_EQ(p.Accuracy(), 0.5f);
    // Gapped texts of unequal length and a column of two gaps are refused with these messages.
    EXPECT_EQ(ErrorOf([] { AlignedPair("AC", "A"); }), "target length must equal query length");
    EXPECT_EQ(ErrorOf([] { AlignedPair("A-", "A-"); }), "invalid target and query transcript");
}

TEST(AlignedPair, Justify)
{
    // Justify moves gaps within a run of equal bases without changing the texts: LEFT turns A-C
    // against AAC into -AC, and RIGHT turns it back.
    AlignedPair p("AAC", "A-C");
    EXPECT_EQ(p.Transcript(), "MDM");
    p.Justify(LRType::LEFT);
    EXPECT_EQ(p.Query(), "-AC");
    EXPECT_EQ(p.Transcript(), "DMM");
    p.Justify(LRType::RIGHT);
    EXPECT_EQ(p.Query(), "A-C");
    EXPECT_EQ(p.Transcript(), "MDM");

    // Insertions in a homopolymer and two-gap runs move as a block.
    AlignedPair ins("G--AC", "GAAAC");  // transcript MIIMM
    // The two-column insertion inside the A run moves as one block, MIIMM to MMIIM and back.
    ins.Justify(LRType::RIGHT);
    EXPECT_EQ(ins.Target(), "GA--C");
    EXPECT_EQ(ins.Transcript(), "MMIIM");
    ins.Justify(LRType::LEFT);
    EXPECT_EQ(ins.Target(), "G--AC");

    // The two-base deletion in the T run moves to the start of the run or to the last place before
    // G.
    AlignedPair del("TTTTG", "T--TG");
    del.Justify(LRType::LEFT);
    EXPECT_EQ(del.Query(), "--TTG");
    del.Justify(LRType::RIGHT);
    EXPECT_EQ(del.Query(), "TT--G");

    // A single column has nowhere to move.
    AlignedPair single("A", "-");
    single.Justify(LRType::LEFT);
    EXPECT_EQ(single.Transcript(), "D");
}

// Justification never changes the texts or the column counts, only where
// the gaps sit.
TEST(AlignedPair, JustifyKeepsTextsOnRandomAlignments)
{
    // The alphabet "AACT" makes runs of A common, so justification has gaps to move.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 300; ++trial) {
        const std::string t = RandomBases(rng, rng() % 30, "AACT");
        const std::string q = RandomBases(rng, rng() % 30, "AACT");
        for (const LRType dir : {LRType::LEFT, LRType::RIGHT}) {
            auto p = AlignInLinearSpace(t, q);
            const std::string before = p->Transcript();
            p->Justify(dir);
            EXPECT_EQ(Ungapped(p->Target()), t);
            EXPECT_EQ(Ungapped(p->Query()), q);
            EXPECT_EQ(p->Matches(), std::count(before.begin(), before.end(), 'M'));
            EXPECT_EQ(p->Errors() + p->Matches(), static_cast<int32_t>(before.size()));
            // Rebuilding a pair from the justified texts gives the same transcript, so the
            // transcript and the texts stay consistent.
            EXPECT_EQ(AlignedPair(p->Target(), p->Query()).Transcript(), p->Transcript());
        }
    }
}

TEST(AlignedPair, ClipToTarget)
{
    // Target coordinates 10 to 14 cover the four target bases A, C, G and T. Clipping to [11, 13)
    // keeps C, the insertion and G.
    const AlignedPair p("AC-GT", "ACTG-", 10, 14);  // transcript MMIMD
    const AlignedPair mid = p.ClipToTarget(11, 13);
    EXPECT_EQ(mid.Target(), "C-G");
    EXPECT_EQ(mid.Query(), "CTG");
    EXPECT_EQ(mid.TargetBegin(), 11u);
    EXPECT_EQ(mid.TargetEnd(), 13u);
    // The insertion column belongs to the base after it.
    EXPECT_EQ(p.ClipToTarget(12, 20).Target(), "-GT");
    EXPECT_EQ(p.ClipToTarget(0, 12).Target(), "AC");
    // A clip must overlap [10, 14): [0, 10) ends where the alignment starts, [14, 20) starts where
    // it ends, and [12, 12) is empty.
    EXPECT_EQ(ErrorOf([&] { p.ClipToTarget(0, 10); }), "Clipping query does not overlap alignment");
    EXPECT_THROW(p.ClipToTarget(14, 20), std::runtime_error);
    EXPECT_THROW(p.ClipToTarget(12, 12), std::runtime_error);
}

TEST(AlignedPair, TargetToQueryPositions)
{
    const AlignedPair p("AC-GT", "ACTG-");  // MMIMD
    // One entry per target position plus one for the end. A and C map to 0 and 1, and the
    // insertion takes query position 2, so G maps to 3. The deleted T and the end both map to 4.
    EXPECT_EQ(TargetToQueryPositions(p), (std::vector<int32_t>{0, 1, 3, 4, 4}));
    EXPECT_EQ(TargetToQueryPositions(AlignedPair("", "")), (std::vector<int32_t>{0}));
}
