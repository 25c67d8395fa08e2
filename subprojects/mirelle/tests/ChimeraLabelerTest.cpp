#include <quorin/chimera/ChimeraLabeler.h>

#include <quorin/data/Sequence.h>
#include <quorin/logging/Logging.h>

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Quorin::Consensus;
using Quorin::Data::ReverseComplement;
using Quorin::Logging::Logger;
using Quorin::Logging::LogSeverity;

namespace {

std::string RandomBases(std::mt19937& rng, size_t n)
{
    std::uniform_int_distribution<int> pick(0, 3);
    std::string s(n, 'A');
    for (auto& c : s)
        c = "ACGT"[pick(rng)];
    return s;
}

// Two parents 400 letters long, B equal to A but for 20 substitutions at
// 10, 29, ..., 371, and C = the first half of A joined to the second half of B.
struct Family
{
    std::string A, B, C;
    std::vector<size_t> differences;

    Family()
    {
        std::mt19937 rng(5);
        A = RandomBases(rng, 400);
        B = A;
        for (size_t i = 0; i < 20; ++i) {
            const size_t at = 10 + 19 * i;
            B[at] = B[at] == 'A' ? 'C' : 'A';
            differences.push_back(at);
        }
        C = A.substr(0, 200) + B.substr(200);
    }
};

ChimeraLabeler DriverLabeler() { return ChimeraLabeler{1.0, 100, 4, false}; }

void ExpectNotChimeric(const ChimeraLabel& label, const std::string& id)
{
    EXPECT_EQ(label.SequenceId, id);
    EXPECT_FALSE(label.IsChimera);
    EXPECT_EQ(label.ParentSequenceA, "N/A");
    EXPECT_EQ(label.ParentSequenceB, "N/A");
    EXPECT_EQ(label.CrossoverPosition, -1);
    EXPECT_EQ(label.ChimeraScore, -1.0);
}

std::string Degapped(const std::string& row)
{
    std::string out;
    for (const char c : row)
        if (c != '-') out += c;
    return out;
}

// Collects what the labeller logs at DEBUG while it lives.
class DebugLog
{
public:
    DebugLog() { Logger::Current(new Logger(stream_, LogSeverity::DEBUG)); }
    ~DebugLog() { Release(); }

    // Stops the capturing logger (writing out its queue) and returns the
    // messages without their prefixes.
    std::vector<std::string> Messages()
    {
        Release();
        std::vector<std::string> messages;
        std::istringstream in{stream_.str()};
        for (std::string line; std::getline(in, line);)
            messages.push_back(line.substr(line.rfind(" -|- ") + 5));
        return messages;
    }

    std::string Text() const { return stream_.str(); }

private:
    void Release()
    {
        if (released_) return;
        Logger::Current(new Logger(std::cerr, LogSeverity::INFO));
        released_ = true;
    }

    std::ostringstream stream_;
    bool released_ = false;
};

}  // namespace

TEST(ChimeraLabeler, LabelsTheCrossoverOfTwoParents)
{
    const Family f;
    ChimeraLabeler labeler = DriverLabeler();
    ExpectNotChimeric(labeler.LabelChimera("A", f.A, 500), "A");
    ExpectNotChimeric(labeler.LabelChimera("B", f.B, 300), "B");

    const ChimeraLabel c = labeler.LabelChimera("C", f.C, 50);
    EXPECT_EQ(c.SequenceId, "C");
    EXPECT_TRUE(c.IsChimera);
    EXPECT_EQ(c.ParentSequenceA, "A");
    EXPECT_EQ(c.ParentSequenceB, "B");
    // after the last difference left of the join, before the first right of it
    EXPECT_EQ(c.CrossoverPosition, 182);
    // ten votes on each side: (10 / 8) x (10 / 8)
    EXPECT_DOUBLE_EQ(c.ChimeraScore, 1.5625);

    // a chimera is not kept as a parent
    EXPECT_EQ(labeler.ParentIds, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(labeler.ParentSequences.size(), 4u);
    EXPECT_EQ(labeler.ParentSequences[2], f.B);
    EXPECT_EQ(labeler.ParentSequences[3], ReverseComplement(f.B));
    EXPECT_EQ(labeler.LastAbundance, 300u);

    // an exact copy of the chimera is still judged against A and B only
    const ChimeraLabel copy = labeler.LabelChimera("C2", f.C, 40);
    EXPECT_TRUE(copy.IsChimera);
    EXPECT_EQ(copy.ParentSequenceA, "A");
    EXPECT_EQ(copy.ParentSequenceB, "B");

    // the reverse complement of the chimera crosses over the same way
    const ChimeraLabel reverse = labeler.LabelChimera("C3", ReverseComplement(f.C), 30);
    EXPECT_TRUE(reverse.IsChimera);
    EXPECT_DOUBLE_EQ(reverse.ChimeraScore, 1.5625);
}

TEST(ChimeraLabeler, RefusesSequencesOutOfOrder)
{
    const Family f;
    ChimeraLabeler labeler = DriverLabeler();
    labeler.LabelChimera("A", f.A, 500);
    try {
        labeler.LabelChimera("B", f.B, 501);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Sequences analyzed out of order!");
    }
    EXPECT_EQ(labeler.ParentIds.size(), 1u);
    EXPECT_EQ(labeler.LastAbundance, 500u);

    // The check follows the kept parents: after the chimera C (50), a
    // sequence of abundance 60 is still in order, one of 301 is not.
    labeler.LabelChimera("B", f.B, 300);
    EXPECT_TRUE(labeler.LabelChimera("C", f.C, 50).IsChimera);
    EXPECT_EQ(labeler.LastAbundance, 300u);
    EXPECT_NO_THROW(labeler.LabelChimera("D", f.A, 60));
    EXPECT_THROW(labeler.LabelChimera("E", f.A, 301), std::runtime_error);
}

TEST(ChimeraLabeler, AbundanceLimitAndFirstTwoSequencesSkipScoring)
{
    const Family f;
    DebugLog log;
    ChimeraLabeler labeler = DriverLabeler();
    // the first two are real whatever they are, even a low-abundance chimera
    labeler.LabelChimera("A", f.A, 5);
    labeler.LabelChimera("C", f.C, 5);
    labeler.ParentIds.clear();
    labeler.ParentSequences.clear();
    labeler.LastAbundance = 1000;
    labeler.LabelChimera("A", f.A, 500);
    labeler.LabelChimera("B", f.B, 300);
    ExpectNotChimeric(labeler.LabelChimera("C101", f.C, 101), "C101");  // above the limit
    EXPECT_TRUE(labeler.LabelChimera("C100", f.C, 100).IsChimera);      // at the limit

    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 7u) << log.Text();
    EXPECT_EQ(messages[0], "consensus 'A' is abundant, assumed real");
    EXPECT_EQ(messages[1], "consensus 'C' is abundant, assumed real");
    EXPECT_EQ(messages[4], "consensus 'C101' is abundant, assumed real");
    EXPECT_EQ(messages[5], "consensus 'C100' has a possible cross-over at 182 with a score of 1.5625");
    EXPECT_EQ(messages[6], "possible parents are 'A' and 'B'");
    EXPECT_NE(log.Text().find(" -|- LabelChimera -|- "), std::string::npos);
}

TEST(ChimeraLabeler, ScoreAtTheThresholdKeepsTheSequence)
{
    const Family f;
    ChimeraLabeler labeler{1.5625, 100, 4, false};
    labeler.LabelChimera("A", f.A, 500);
    labeler.LabelChimera("B", f.B, 300);
    const ChimeraLabel c = labeler.LabelChimera("C", f.C, 50);
    EXPECT_FALSE(c.IsChimera);
    EXPECT_DOUBLE_EQ(c.ChimeraScore, 1.5625);  // the label still carries its split
    EXPECT_EQ(c.ParentSequenceA, "A");
    EXPECT_EQ(labeler.ParentIds.back(), "C");
    EXPECT_EQ(labeler.LastAbundance, 50u);
}

TEST(ChimeraLabeler, VerboseReportsGoToStandardOutput)
{
    std::mt19937 rng(3);
    const std::string a = RandomBases(rng, 400);
    const std::string b = RandomBases(rng, 400);
    ChimeraLabeler labeler{1.0, 100, 4, true};
    DebugLog log;
    testing::internal::CaptureStdout();
    labeler.LabelChimera("A", a, 500);
    labeler.LabelChimera("B", b, 300);
    // one parent proposed by every chunk
    const ChimeraLabel single = labeler.LabelChimera("A2", a.substr(0, 390), 90);
    // chunks propose A and its reverse complement, but A aligns best in both
    // rows, so the rows agree and no column votes
    const ChimeraLabel mirrored =
        labeler.LabelChimera("M", a.substr(0, 300) + ReverseComplement(a).substr(0, 100), 80);
    const std::string out = testing::internal::GetCapturedStdout();

    ExpectNotChimeric(single, "A2");
    ExpectNotChimeric(mirrored, "M");
    EXPECT_EQ(out,
              "consensus 'A' is abundant, assumed real\n"
              "consensus 'B' is abundant, assumed real\n"
              "consensus 'A2' has only one proposed parent, assumed real\n"
              "consensus 'M' had no possible cross-overs with positive scores, assumed real\n");
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[2], "consensus 'A2' has only one proposed parent, assumed real");
    EXPECT_EQ(messages[3],
              "consensus 'M' has no possible cross-overs with positive scores, assumed real");
    EXPECT_EQ(labeler.ParentIds, (std::vector<std::string>{"A", "B", "A2", "M"}));
}

TEST(ChimeraLabeler, VerboseCrossoverReportPrintsBothLinesThenLogsThem)
{
    const Family f;
    ChimeraLabeler labeler{1.0, 100, 4, true};
    DebugLog log;
    labeler.LabelChimera("A", f.A, 500);
    labeler.LabelChimera("B", f.B, 300);
    testing::internal::CaptureStdout();
    labeler.LabelChimera("C", f.C, 50);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "consensus 'C' has a possible cross-over at 182 with a score of 1.5625\n"
              "possible parents are 'A' and 'B'\n");
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 4u) << log.Text();
    EXPECT_EQ(messages[2], "consensus 'C' has a possible cross-over at 182 with a score of 1.5625");
    EXPECT_EQ(messages[3], "possible parents are 'A' and 'B'");
}

TEST(ChimeraLabeler, ShortSequencesAndBadSettings)
{
    const Family f;
    ChimeraLabeler labeler = DriverLabeler();
    labeler.LabelChimera("A", f.A, 500);
    labeler.LabelChimera("B", f.B, 300);
    // shorter than the chunk count: empty chunks propose slot 0 alone
    for (const std::string s : {"", "A", "ACG"})
        ExpectNotChimeric(labeler.LabelChimera("short" + s, s, 10), "short" + s);
    EXPECT_EQ(labeler.ParentIds.size(), 5u);

    labeler.ChunkCount = 0;
    EXPECT_THROW(labeler.LabelChimera("C", f.C, 5), std::invalid_argument);

    // a letter without a complement: nothing is kept
    const size_t parents = labeler.ParentIds.size();
    EXPECT_THROW(labeler.AddParent("X", "ACGTJ", 1), std::invalid_argument);
    EXPECT_EQ(labeler.ParentIds.size(), parents);
    EXPECT_EQ(labeler.ParentSequences.size(), 2 * parents);
}

TEST(ChimeraLabeler, RowsShareOneWidthAndKeepEveryLetter)
{
    std::mt19937 rng(17);
    const std::string core = RandomBases(rng, 300);
    ChimeraLabeler labeler = DriverLabeler();
    // P1 overhangs the sequence on both ends and carries an inserted letter;
    // P2 lies in reverse orientation and lacks three letters.
    std::string p1 = RandomBases(rng, 25) + core + RandomBases(rng, 30);
    p1.insert(25 + 150, "G");
    std::string p2 = core;
    p2.erase(200, 3);
    labeler.AddParent("P1", p1, 10);
    labeler.AddParent("P2", ReverseComplement(p2), 10);

    const std::vector<std::string> rows = labeler.AlignToParents(core, {0, 2});
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows)
        EXPECT_EQ(row.size(), rows[0].size());
    EXPECT_EQ(Degapped(rows[0]), core);
    EXPECT_EQ(Degapped(rows[1]), p1);  // soft-clipped ends come along as insertions
    EXPECT_EQ(Degapped(rows[2]), p2);  // the better orientation
    // the sequence's row gets gaps where the overhangs sit
    EXPECT_EQ(rows[0].substr(0, 25), std::string(25, '-'));
    EXPECT_EQ(rows[0].substr(rows[0].size() - 30), std::string(30, '-'));
    EXPECT_EQ(rows[1].substr(0, 25), p1.substr(0, 25));
    // inside, the rows agree letter for letter wherever both have one
    for (size_t col = 0; col < rows[0].size(); ++col) {
        if (rows[0][col] != '-' && rows[2][col] != '-') {
            EXPECT_EQ(rows[0][col], rows[2][col]) << col;
        }
    }

    EXPECT_THROW(labeler.AlignToParents(core, {4}), std::out_of_range);
}

TEST(ChimeraLabeler, ScoringPicksTheFirstOfEqualPairsAndIgnoresOneParentsTwoSlots)
{
    const Family f;
    ChimeraLabeler labeler = DriverLabeler();
    labeler.AddParent("A", f.A, 500);
    labeler.AddParent("B", f.B, 300);
    labeler.AddParent("B2", f.B, 300);

    // pairs (B, A), (B2, A), (B2, B): the first two tie, the first wins
    const ChimeraLabel c = labeler.ScoreChimera("C", f.C, {0, 2, 4});
    EXPECT_FALSE(c.IsChimera);
    EXPECT_EQ(c.ParentSequenceA, "A");
    EXPECT_EQ(c.ParentSequenceB, "B");
    EXPECT_EQ(c.CrossoverPosition, 182);
    EXPECT_DOUBLE_EQ(c.ChimeraScore, 1.5625);

    // both slots of A take A's forward orientation: every column is a no-vote
    ExpectNotChimeric(labeler.ScoreChimera("C", f.C, {0, 1}), "C");
    // fewer than two proposals score nothing
    ExpectNotChimeric(labeler.ScoreChimera("C", f.C, {2}), "C");
}

TEST(ChimeraLabeler, CrossoverCountsSequenceLettersOnly)
{
    // A parent that overhangs the sequence and carries extra letters left of
    // the cross-over puts gap columns into the sequence's row; they do not
    // move the cross-over.
    const Family f;
    std::mt19937 rng(23);
    std::string longA = RandomBases(rng, 20) + f.A;
    longA.insert(20 + 100, "TTT");
    ChimeraLabeler labeler = DriverLabeler();
    labeler.AddParent("A", longA, 500);
    labeler.AddParent("B", f.B, 300);
    const std::vector<std::string> rows = labeler.AlignToParents(f.C, {0, 2});
    EXPECT_EQ(rows[0].size(), f.C.size() + 23);

    const ChimeraLabel c = labeler.ScoreChimera("C", f.C, {0, 2});
    EXPECT_EQ(c.ParentSequenceA, "A");
    EXPECT_EQ(c.ParentSequenceB, "B");
    EXPECT_EQ(c.CrossoverPosition, 182);
    EXPECT_DOUBLE_EQ(c.ChimeraScore, 1.5625);
}
