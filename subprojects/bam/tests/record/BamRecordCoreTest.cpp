/*
 * Tests BamRecord's core fields and name handling. It covers the defaults of an empty record and
 * the position, strand and CIGAR counts of mapped records built from SAM text. It also covers
 * mapping an unmapped record, the pulse data after copies and moves, and hole numbers, query
 * ranges, types, movie names and full names drawn from the name, tags and read group. Failures are
 * checked by their exact runtime error text.
 */
#include <gtest/gtest.h>

#include "support/RecordTestSupport.h"
#include "support/TestSupport.h"

#include "quorin/bam/record/BamRecord.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;
using RecordTest::FromSam;

TEST(BamRecordCore, DefaultRecordIsUnmapped)
{
    // A default record has no reference, so ReferenceName throws rather than returning a name.
    const BamRecord r;
    EXPECT_FALSE(r.IsMapped());
    EXPECT_EQ(-1, r.ReferenceId());
    EXPECT_EQ(-1, r.ReferenceStart());
    EXPECT_EQ(-1, r.ReferenceEnd());
    EXPECT_EQ(255, r.MapQuality());
    EXPECT_EQ("", r.FullName());
    EXPECT_EQ(-1, r.AlignedStart());
    EXPECT_EQ("unmapped record has no associated reference name",
              RuntimeMessage([&] { r.ReferenceName(); }));
}

TEST(BamRecordCore, CoreFieldsOfAMappedRecord)
{
    // SAM 101 is 0-based 100; the span is 3 + 1 + 4 + 2 + 1 = 11 reference positions from the =, X
    // and D operations, ending at 111, while 2I adds query bases only.
    const BamRecord r = FromSam("m1/1/0_11\t16\tref2\t101\t42\t3=1X2I4=2D1X\t*\t0\t0\t"
                                "ACGTACGTACG\t*\tRG:Z:a0000001");
    EXPECT_TRUE(r.IsMapped());
    EXPECT_EQ(1, r.ReferenceId());
    EXPECT_EQ("ref2", r.ReferenceName());
    EXPECT_EQ(100, r.ReferenceStart());
    EXPECT_EQ(111, r.ReferenceEnd());
    EXPECT_EQ(Strand::REVERSE, r.AlignedStrand());
    EXPECT_EQ(42, r.MapQuality());
    // Matches count the = bases (3 + 4), mismatches the X bases (1 + 1).
    EXPECT_EQ(std::make_pair(size_t{7}, size_t{2}), r.NumMatchesAndMismatches());
    EXPECT_EQ(7u, r.NumMatches());
    EXPECT_EQ(2u, r.NumMismatches());
    EXPECT_EQ(2u, r.NumDeletedBases());
    EXPECT_EQ(2u, r.NumInsertedBases());
}

// A mapped record at the last 32-bit position, without CIGAR, ends one past
// what 32 bits hold: the end saturates, the spans are counted whole.
TEST(BamRecordCore, EndPastTheLast32BitPosition)
{
    BamRecord r = FromSam("m1/1/0_4\t0\tref1\t1\t60\t*\t*\t0\t0\tACGT\t*\tRG:Z:a0000001");
    // The 1-based SAM position is replaced afterwards by the 0-based INT32_MAX.
    r.Impl().SetPosition(INT32_MAX).SetMapped(true);
    ASSERT_TRUE(r.IsMapped());
    EXPECT_EQ(INT32_MAX, r.ReferenceEnd());
    // With no CIGAR, one reference position counts as deleted and all four SEQ bases as inserted.
    EXPECT_EQ(1u, r.NumDeletedBases());
    EXPECT_EQ(4u, r.NumInsertedBases());
}

TEST(BamRecordCore, MatchOperationsCountInNeitherTotal)
{
    // htslib reads 'M' from a file; counting must not refuse it
    const BamRecord r =
        FromSam("m1/1/0_10\t0\tref1\t1\t60\t10M\t*\t0\t0\tACGTACGTAC\t*\tRG:Z:a0000001");
    // Only = and X are counted, so 10M gives zero of each.
    EXPECT_EQ(std::make_pair(size_t{0}, size_t{0}), r.NumMatchesAndMismatches());
}

TEST(BamRecordCore, CigarWithAndWithoutClips)
{
    const BamRecord r = FromSam("m1/1/0_20\t0\tref1\t1\t60\t10S5=2X3=4H\t*\t0\t0\t"
                                "ACGTACGTACGTACGTACGT\t*\tRG:Z:a0000001");
    EXPECT_EQ("10S5=2X3=4H", r.GetCigar().ToText());
    // GetCigar(true) leaves out the soft and hard clips at both ends.
    EXPECT_EQ("5=2X3=", r.GetCigar(true).ToText());
}

TEST(BamRecordCore, MapReverseComplementsSequenceAndReversesQualities)
{
    BamRecord r = FromSam("m1/1/0_5\t4\t*\t0\t255\t*\t*\t0\t0\tACGTN\t!#%')");
    // Mapping to the reverse strand stores the reverse complement, so ACGTN becomes NACGT, and the
    // qualities 0, 2, 4, 6, 8 read from !#%') are stored reversed.
    r.Map(0, 10, Strand::REVERSE, Cigar::Parse("5="), 30);
    EXPECT_TRUE(r.IsMapped());
    EXPECT_EQ(Strand::REVERSE, r.AlignedStrand());
    EXPECT_EQ(0, r.ReferenceId());
    EXPECT_EQ(10, r.ReferenceStart());
    EXPECT_EQ(15, r.ReferenceEnd());
    EXPECT_EQ(30, r.MapQuality());
    EXPECT_EQ("NACGT", r.Impl().Sequence());
    EXPECT_EQ((QualityList{8, 6, 4, 2, 0}), r.Impl().Qualities());

    BamRecord f = FromSam("m1/1/0_5\t4\t*\t0\t255\t*\t*\t0\t0\tACGTN\t*");
    f.Map(0, 0, Strand::FORWARD, Cigar::Parse("5="), 30);
    // On the forward strand the bases are stored as given.
    EXPECT_EQ("ACGTN", f.Impl().Sequence());
    EXPECT_EQ(Strand::FORWARD, f.AlignedStrand());
}

TEST(BamRecordCore, CopiesDoNotShareThePulseMap)
{
    BamRecord r;
    r.Impl().SetSequenceAndQualities(std::string{"ACT"}, std::string{});
    // Px with BASECALLS_ONLY keeps the values at the uppercase pulses of pc: A, C and T at pulses
    // 0, 1 and 4 give 1, 2, 5.
    r.SetPc("ACgtT").SetPx({1, 2, 3, 4, 5}, FrameStorage::RAW);
    const auto calls = std::vector<uint16_t>{1, 2, 5};
    EXPECT_EQ(calls, r.Px(CoordinateFrame::READ_FRAME, false, false, PulseBehavior::BASECALLS_ONLY));

    BamRecord copy{r};
    copy.SetPc("AcgTT");  // the copy builds its own map from its own "pc"
    // AcgTT has uppercase pulses 0, 3 and 4, so the copy yields 1, 4, 5 while the original still
    // yields 1, 2, 5.
    EXPECT_EQ((std::vector<uint16_t>{1, 4, 5}),
              copy.Px(CoordinateFrame::READ_FRAME, false, false, PulseBehavior::BASECALLS_ONLY));
    EXPECT_EQ(calls, r.Px(CoordinateFrame::READ_FRAME, false, false, PulseBehavior::BASECALLS_ONLY));

    BamRecord assigned;
    // Copy assignment and move construction give the same result as the original.
    assigned = r;
    EXPECT_EQ(calls,
              assigned.Px(CoordinateFrame::READ_FRAME, false, false, PulseBehavior::BASECALLS_ONLY));

    BamRecord moved{std::move(assigned)};
    EXPECT_EQ(calls, moved.Px(CoordinateFrame::READ_FRAME, false, false, PulseBehavior::BASECALLS_ONLY));
}

TEST(BamRecordCore, SelfAssignmentKeepsTheRecord)
{
    BamRecord r = FromSam("m1/1/0_4\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\tRG:Z:a0000001");
    BamRecord& alias = r;
    // Copy and move assignment to itself keep the name and sequence.
    r = alias;
    EXPECT_EQ("m1/1/0_4", r.FullName());
    r = std::move(alias);
    EXPECT_EQ("m1/1/0_4", r.FullName());
    EXPECT_EQ("ACGT", r.Sequence());
}

// ---- names, hole numbers, query ranges, aligned positions ----

TEST(BamRecordNames, HoleNumberAndQueryRangeFromTagsOrName)
{
    struct Case
    {
        std::string line;
        int32_t hole, qs, qe;
    };
    // The zm, qs and qe tags take precedence over the hole number and range in the name.
    const std::vector<Case> cases = {
        {"m1/42/100_250\t4\t*\t0\t255\t*\t*\t0\t0\tA\t*\tRG:Z:a0000001", 42, 100, 250},
        {"m1/42/100_250\t4\t*\t0\t255\t*\t*\t0\t0\tA\t*\tRG:Z:a0000001\tzm:i:7\tqs:i:3\tqe:i:9", 7,
         3, 9},
        // a malformed range in the name reads as 0
        {"m1/42/abc\t4\t*\t0\t255\t*\t*\t0\t0\tA\t*\tRG:Z:a0000001", 42, 0, 0},
        // no read group: type unknown, still parsed from the name
        {"m1/42/5_6\t4\t*\t0\t255\t*\t*\t0\t0\tA\t*", 42, 5, 6},
    };
    for (const auto& c : cases) {
        const BamRecord r = FromSam(c.line);
        EXPECT_EQ(c.hole, r.HoleNumber()) << c.line;
        EXPECT_EQ(c.qs, r.QueryStart()) << c.line;
        EXPECT_EQ(c.qe, r.QueryEnd()) << c.line;
    }
}

TEST(BamRecordNames, TypesAndTheirNameRules)
{
    // A transcript name has no query range, so both accessors throw; the type comes from the name,
    // since there is no read group.
    const BamRecord transcript = FromSam("transcript/7\t4\t*\t0\t255\t*\t*\t0\t0\tA\t*");
    EXPECT_EQ(RecordType::TRANSCRIPT, transcript.Type());
    EXPECT_EQ(7, transcript.HoleNumber());
    EXPECT_EQ("no query start for transcript read type",
              RuntimeMessage([&] { transcript.QueryStart(); }));
    EXPECT_EQ("no query end for transcript read type",
              RuntimeMessage([&] { transcript.QueryEnd(); }));

    // The "ccs" suffix marks a CCS read, which has no query end.
    const BamRecord ccs = FromSam("m1/42/ccs\t4\t*\t0\t255\t*\t*\t0\t0\tA\t*");
    EXPECT_EQ(RecordType::CCS, ccs.Type());
    EXPECT_EQ("no query end for CCS read type", RuntimeMessage([&] { ccs.QueryEnd(); }));

    // A subread name without the range part is malformed, as is a transcript name with a third
    // part.
    EXPECT_EQ("malformed record name", RuntimeMessage([] {
                  FromSam("m1/42\t4\t*\t0\t255\t*\t*\t0\t0\tA\t*").HoleNumber();
              }));
    EXPECT_EQ("malformed transcript record name", RuntimeMessage([] {
                  FromSam("transcript/7/x\t4\t*\t0\t255\t*\t*\t0\t0\tA\t*").HoleNumber();
              }));

    // Type and movie name come from read group a0000002 even though the name "x" has no parts.
    const BamRecord sub = FromSam("x\t4\t*\t0\t255\t*\t*\t0\t0\tA\t*\tRG:Z:a0000002");
    EXPECT_EQ(RecordType::SUBREAD, sub.Type());
    EXPECT_EQ("m2", sub.MovieName());
    EXPECT_EQ("a0000002", sub.ReadGroupId());
    // The read group number is the hex ID taken as a signed 32-bit value.
    EXPECT_EQ(static_cast<int32_t>(0xa0000002u), sub.ReadGroupNumber());
}

TEST(BamRecordNames, MissingReadGroupFailsLookups)
{
    // ffffffff is not in the header, so lookups needing the read group throw and the type is
    // UNKNOWN.
    const BamRecord r = FromSam("m1/1/0_1\t4\t*\t0\t255\t*\t*\t0\t0\tA\t*\tRG:Z:ffffffff");
    EXPECT_EQ("read group ID not found", RuntimeMessage([&] { r.MovieName(); }));
    EXPECT_EQ("read group ID not found", RuntimeMessage([&] { r.ReadGroup(); }));
    EXPECT_EQ(-1, r.ReadGroupNumber());
    EXPECT_EQ(RecordType::UNKNOWN, r.Type());
    // Without RG the ID is the empty string.
    EXPECT_EQ("", FromSam("a\t4\t*\t0\t255\t*\t*\t0\t0\tA\t*").ReadGroupId());
}

TEST(BamRecordNames, AlignedPositions)
{
    struct Case
    {
        std::string flagAndCigar;  // flag, then CIGAR
        int32_t start, end;
    };
    // L = 100, query range 1000-1100
    const std::vector<Case> cases = {
        {"0\t10S80=10S", 1010, 1090},  {"16\t5S85=10S", 1010, 1095},
        {"0\t5H10S80=10S", 1010, 1090}, {"0\t10S5H80=10S", -1, -1},
        {"0\t100S", 1100, 1100},        {"0\t100=", 1000, 1100},
    };
    // With L = 100 and query 1000..1100, the aligned start is 1000 plus the leading soft clip and
    // the end is 1100 minus the trailing one, in read frame. The reverse 5S85=10S therefore gives
    // 1010 and 1095. A hard clip between soft clip and match gives -1, and an all-soft-clip CIGAR
    // gives 1100 for both.
    const std::string seq(100, 'A');
    for (const auto& c : cases) {
        // The flag is the text before the tab and the CIGAR the text after it.
        const BamRecord r = FromSam("m1/1/1000_1100\t" + c.flagAndCigar.substr(0, c.flagAndCigar.find('\t')) +
                                    "\tref1\t1\t60\t" +
                                    c.flagAndCigar.substr(c.flagAndCigar.find('\t') + 1) +
                                    "\t*\t0\t0\t" + seq + "\t*\tRG:Z:a0000001");
        EXPECT_EQ(c.start, r.AlignedStart()) << c.flagAndCigar;
        EXPECT_EQ(c.end, r.AlignedEnd()) << c.flagAndCigar;
    }
    // An unmapped record has no aligned start.
    EXPECT_EQ(-1, FromSam("m1/1/0_4\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*").AlignedStart());
}

TEST(BamRecordNames, UpdateNameAndQueryRangeSetters)
{
    BamRecord r{BamHeader{RecordTest::Header()}};
    r.SetReadGroupId("a0000001");
    // The hole number and range are unknown yet and print as '?'.
    EXPECT_EQ("m1/?/?_?", r.FullName());
    r.SetHoleNumber(42);
    EXPECT_EQ("m1/?/?_?", r.FullName());  // the hole number setter keeps the name
    // Setting the query start rewrites the name, picking up the hole number set before.
    r.SetQueryStart(100);
    EXPECT_EQ("m1/42/100_?", r.FullName());
    r.SetQueryEnd(250);
    EXPECT_EQ("m1/42/100_250", r.FullName());

    BamRecord ccs{BamHeader{RecordTest::Header()}};
    ccs.SetReadGroup("c0000001");
    // A CCS read group gives the ccs form of the name.
    EXPECT_EQ("m3/?/ccs", ccs.FullName());

    BamRecord transcript{BamHeader{RecordTest::Header()}};
    transcript.SetHoleNumber(9).SetReadGroupId("d0000001");
    // A transcript read group gives transcript/<hole>, here with the hole number set first.
    EXPECT_EQ("transcript/9", transcript.FullName());
}
