/*
 * Tests BamRecord clipping by query range, by reference window and through Clip with a ClipType.
 * Fixed cases trace CIGAR, position, sequence, qualities, per-base and per-pulse tags through a
 * cut on both strands. Refused cuts must throw a runtime error with a set message and leave the
 * record's SAM text exactly as before. A randomized test builds records from a seeded generator
 * and clips them to random ranges around their extent. It then compares the kept aligned (query,
 * reference) pairs and read-frame sequence with a slow model computed from the unclipped record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <tuple>

#include "support/RecordTestSupport.h"
#include "support/TestSupport.h"

#include "quorin/bam/record/BamRecord.h"
#include "quorin/bam/record/FrameEncoding.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;
using RecordTest::FromSam;
using RecordTest::ToSam;

namespace {

constexpr auto READ = CoordinateFrame::READ_FRAME;

// Field 11 is the first optional field after the eleven mandatory SAM columns; the loop stops at
// the first empty field and keeps the two-letter name of each tag.
std::vector<std::string> TagNames(const BamRecord& r)
{
    // in the order they stand in the record, as htslib formats them
    std::vector<std::string> names;
    const std::string sam = ToSam(r);
    for (size_t i = 11;; ++i) {
        const std::string field = RecordTest::SamField(sam, i);
        if (field.empty())
            break;
        names.push_back(field.substr(0, 2));
    }
    return names;
}

}  // namespace

TEST(BamRecordClip, QueryRangeForward)
{
    BamRecord r = FromSam("m1/1/0_10\t0\tref1\t101\t60\t2S6=2S\t*\t0\t0\tAACCGGTTAA\t*\t"
                          "RG:Z:a0000001\tqs:i:0\tqe:i:10");
    // Read indices 3..8 are kept: index 2 was the first aligned base at 0-based 100, so dropping
    // it moves the start to 101 and leaves 5 aligned bases, and index 8 stays as 1S.
    r.ClipToQuery(3, 9);
    EXPECT_EQ("5=1S", r.GetCigar().ToText());
    EXPECT_EQ(101, r.ReferenceStart());
    EXPECT_EQ("CGGTTA", r.Sequence());
    EXPECT_EQ(3, r.QueryStart());
    EXPECT_EQ(9, r.QueryEnd());
    EXPECT_EQ("m1/1/0_10", r.FullName());  // the name keeps its old range
    // Aligned start and end are the query coordinates of the first aligned base and one past the
    // last, here 3 and 8.
    EXPECT_EQ(3, r.AlignedStart());
    EXPECT_EQ(8, r.AlignedEnd());
}

TEST(BamRecordClip, QueryRangeReverse)
{
    BamRecord r = FromSam("m1/1/0_10\t16\tref1\t101\t60\t2S6=2S\t*\t0\t0\tAACCGGTTAA\t*\t"
                          "RG:Z:a0000001\tqs:i:0\tqe:i:10");
    // On the reverse strand read indices 3..8 are stored indices 1..6 (10 - 1 - i), so one leading
    // soft clip survives and the start stays 100, since stored index 2 is still the first aligned
    // base.
    r.ClipToQuery(3, 9);
    EXPECT_EQ("1S5=", r.GetCigar().ToText());
    EXPECT_EQ(100, r.ReferenceStart());
    // Impl().Sequence gives the stored bases, here stored 1..6 of AACCGGTTAA.
    EXPECT_EQ("ACCGGT", r.Impl().Sequence());
}

TEST(BamRecordClip, WholeRangeChangesNothing)
{
    const std::string line = "m1/1/0_10\t0\tref1\t101\t60\t2S6=2S\t*\t0\t0\tAACCGGTTAA\t*\t"
                             "RG:Z:a0000001";
    BamRecord r = FromSam(line);
    // Ranges reaching past 0..10 are clamped to it, and NO_CLIP ignores its bounds, so none of
    // these calls changes the record.
    r.ClipToQuery(0, 10).ClipToQuery(-5, 20).Clip(ClipType::NO_CLIP, 3, 4);
    r.ClipToReference(0, 1000);
    EXPECT_EQ(ToSam(FromSam(line)), ToSam(r));
    // A clip that changes nothing adds no qs tag.
    EXPECT_FALSE(r.HasQueryStart());

    BamRecord unmapped = FromSam("m1/1/0_4\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\tRG:Z:a0000001");
    // An unmapped record has no reference span, and ClipToReference leaves it as it is.
    unmapped.ClipToReference(1, 2);
    EXPECT_EQ("ACGT", unmapped.Sequence());
}

TEST(BamRecordClip, ReferenceWindow)
{
    BamRecord r = FromSam("m1/1/0_20\t0\tref1\t101\t60\t3S10=2I5=\t*\t0\t0\t"
                          "ACGTACGTACGTACGTACGT\t*\tRG:Z:a0000001");
    // Stored bases 3..12 align to 100..109, 13..14 are inserted and 15..19 align to 110..114; the
    // half-open window [104,112) keeps bases 7..12, the insertion between kept bases and 15..16,
    // giving query 7..17.
    r.Clip(ClipType::CLIP_REFERENCE_RANGE, 104, 112);
    EXPECT_EQ("6=2I2=", r.GetCigar().ToText());
    EXPECT_EQ(104, r.ReferenceStart());
    EXPECT_EQ(112, r.ReferenceEnd());
    EXPECT_EQ(7, r.QueryStart());
    EXPECT_EQ(17, r.QueryEnd());
    EXPECT_EQ("TACGTACGTA", r.Sequence());
}

TEST(BamRecordClip, TagsAreCutAndKeepTheirStorage)
{
    // read group a0000001 codes frames, a0000002 stores them raw
    for (const std::string rg : {"a0000001", "a0000002"}) {
        // An unmapped record with qualities 0, 2, 4; pc has uppercase calls A, C and T for the
        // three bases, while pv, pa, pe and sf hold one entry per pulse of pc.
        BamRecord r = FromSam("m1/1/0_3\t4\t*\t0\t255\t*\t*\t0\t0\tACT\t!#%\tzm:i:1\t"
                              "ip:B:S,10,20,30\tpw:B:C,1,2,3\tdq:Z:ABC\tdt:Z:GGT\t"
                              "pc:Z:ACgtTa\tpv:Z:abcdef\tpa:B:S,1,2,3,4,5,6\tpe:B:C,1,2,3,4,5,6\t"
                              "sf:B:I,1,2,3,4,5,6\tRG:Z:" + rg);
        // Bases C and T are kept; per-pulse data keeps pulses 1..4, from the pulse of the first
        // kept base to that of the last, so the lowercase pulses between them stay and the
        // trailing 'a' goes.
        r.ClipToQuery(1, 3);
        EXPECT_EQ("CT", r.Sequence());
        EXPECT_EQ((QualityList{2, 4}), r.Qualities());
        EXPECT_EQ("BC", r.Impl().TagValue("dq").GetString());
        EXPECT_EQ("GT", r.Dt());
        EXPECT_EQ("CgtT", r.Pc());
        EXPECT_EQ("bcde", r.Impl().TagValue("pv").GetString());
        EXPECT_EQ((std::vector<uint16_t>{2, 3, 4, 5}), r.Impl().TagValue("pa").GetUInt16Array());
        EXPECT_EQ((std::vector<uint8_t>{2, 3, 4, 5}), r.Pe());
        EXPECT_EQ((std::vector<uint32_t>{2, 3, 4, 5}), r.Sf());
        if (rg == "a0000001") {
            // Under a0000001, ip and pw stay 8-bit arrays after the cut, and Ipd still decodes 20
            // and 30.
            EXPECT_EQ(TagKind::UINT8_ARRAY, r.Impl().TagValue("ip").Kind());
            EXPECT_EQ((std::vector<uint16_t>{20, 30}), r.Ipd());
            EXPECT_EQ(TagKind::UINT8_ARRAY, r.Impl().TagValue("pw").Kind());
        } else {
            // Under a0000002 they stay 16-bit arrays with their raw values.
            EXPECT_EQ(TagKind::UINT16_ARRAY, r.Impl().TagValue("ip").Kind());
            EXPECT_EQ((std::vector<uint16_t>{20, 30}), r.Ipd());
            EXPECT_EQ(TagKind::UINT16_ARRAY, r.Impl().TagValue("pw").Kind());
            EXPECT_EQ((std::vector<uint16_t>{2, 3}), r.PulseWidth());
        }
        // The input lists its tags out of name order, and the clipped record must hold them
        // sorted.
        const auto names = TagNames(r);
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << ToSam(r);
        EXPECT_EQ(1, r.QueryStart());
        EXPECT_EQ(3, r.QueryEnd());
    }
}

TEST(BamRecordClip, LeadingHardClipIsDroppedNotShortened)
{
    BamRecord r = FromSam("m1/1/0_10\t0\tref1\t101\t60\t3H2S6=2S\t*\t0\t0\tAACCGGTTAA\t*\t"
                          "RG:Z:a0000001");
    // Removing the whole leading soft clip also drops the 3H before it rather than leaving a
    // shorter hard clip; the first aligned base is unchanged, so the start stays 100.
    r.ClipToQuery(2, 10);
    EXPECT_EQ("6=2S", r.GetCigar().ToText());
    EXPECT_EQ("CCGGTTAA", r.Sequence());
    EXPECT_EQ(100, r.ReferenceStart());
}

TEST(BamRecordClip, RefusedClipsLeaveTheRecordUnchanged)
{
    const std::string line = "m1/1/0_10\t0\tref1\t101\t60\t2S6=2S\t*\t0\t0\tAACCGGTTAA\t*\t"
                             "RG:Z:a0000001\tip:B:C,1,2,3,4,5,6,7,8,9,10";
    const std::string before = ToSam(FromSam(line));
    struct Case
    {
        std::function<void(BamRecord&)> clip;
        std::string message;
    };
    // Each case runs on a fresh record; the message must match and the SAM text must equal the one
    // taken before the call.
    const std::vector<Case> cases = {
        {[](BamRecord& r) { r.ClipToQuery(5, 5); },
         "cannot clip to the empty or inverted query range 5 to 5"},
        {[](BamRecord& r) { r.ClipToQuery(8, 3); },
         "cannot clip to the empty or inverted query range 8 to 3"},
        {[](BamRecord& r) { r.ClipToQuery(20, 30); },
         "query range 20 to 30 does not overlap the record's range 0 to 10"},
        {[](BamRecord& r) { r.ClipToReference(200, 300); },
         "reference window 200 to 300 does not overlap the record's span 100 to 106"},
        {[](BamRecord& r) { r.ClipToReference(102, 101); },
         "cannot clip to the empty or inverted reference window 102 to 101"},
        {[](BamRecord& r) { r.Clip(static_cast<ClipType>(7), 1, 2); },
         "unsupported clip type requested"},
    };
    for (const auto& c : cases) {
        BamRecord r = FromSam(line);
        EXPECT_EQ(c.message, RuntimeMessage([&] { c.clip(r); }));
        EXPECT_EQ(before, ToSam(r));
    }

    // a window inside a deletion would keep no base
    const std::string gapped = "m1/1/0_10\t0\tref1\t101\t60\t5=3D5=\t*\t0\t0\tAACCGGTTAA\t*\t"
                               "RG:Z:a0000001\tpc:Z:AACCGGTTAA\tpv:Z:0123456789";
    // Bases 0..4 align to 100..104, the deletion covers 105..107 and bases 5..9 align to 108..112;
    // both windows lie within the deletion.
    for (const auto& window : {std::make_pair(105, 108), std::make_pair(106, 107)}) {
        BamRecord g = FromSam(gapped);
        EXPECT_EQ("reference window " + std::to_string(window.first) + " to " +
                      std::to_string(window.second) + " keeps no base of the record",
                  RuntimeMessage([&] { g.ClipToReference(window.first, window.second); }));
        EXPECT_EQ(ToSam(FromSam(gapped)), ToSam(g));
    }
    // a window reaching one base past the deletion keeps that base only
    BamRecord oneBase = FromSam(gapped);
    // [105,109) reaches reference 108, so base 5 ('G') is kept with the deleted positions before
    // it as 3D, and pc is cut to that one pulse.
    oneBase.ClipToReference(105, 109);
    EXPECT_EQ("3D1=", oneBase.GetCigar().ToText());
    EXPECT_EQ("G", oneBase.Sequence());
    EXPECT_EQ("G", oneBase.Pc());
    EXPECT_EQ(5, oneBase.QueryStart());
    EXPECT_EQ(6, oneBase.QueryEnd());

    // the read group is looked up before anything is cut
    const std::string noRg = "m1/1/0_10\t0\tref1\t101\t60\t2S6=2S\t*\t0\t0\tAACCGGTTAA\t*";
    BamRecord r = FromSam(noRg);
    // Without RG the clip throws before any field is changed.
    EXPECT_EQ("read group ID not found", RuntimeMessage([&] { r.ClipToQuery(3, 9); }));
    EXPECT_EQ(ToSam(FromSam(noRg)), ToSam(r));

    // per-pulse data that does not match "pc"
    BamRecord badPulse = FromSam("m1/1/0_3\t4\t*\t0\t255\t*\t*\t0\t0\tACT\t*\tRG:Z:a0000001\t"
                                 "pc:Z:ACgtT\tpx:B:S,1,2,3");
    // pc has five pulses but px only three entries; the mismatch is found before any tag is cut.
    const std::string badBefore = ToSam(badPulse);
    EXPECT_EQ("per-pulse tag px has 3 entries, but 'pc' has 5 pulses",
              RuntimeMessage([&] { badPulse.ClipToQuery(1, 2); }));
    EXPECT_EQ(badBefore, ToSam(badPulse));
}

TEST(BamRecordClip, QueryRangeThatDisagreesWithTheAlignedBasesIsRefused)
{
    // The cut positions are counted in the query range while the CIGAR is
    // trimmed in its own bases: a range of another length would leave a CIGAR
    // that no longer covers the cut SEQ.
    struct Case
    {
        std::string line;
        std::function<void(BamRecord&)> clip;
        std::string message;
    };
    // Ten bases, all aligned, so the CIGAR covers 10 query bases; each case's name then gives a
    // range of another length.
    const std::string bases = "\t0\tref1\t101\t60\t10=\t*\t0\t0\tAACCGGTTAA\t*\tRG:Z:a0000001";
    // No SEQ and a 2S8= CIGAR on the reverse strand, which also covers 10 query bases.
    const std::string noSeq = "\t16\tref1\t101\t60\t2S8=\t*\t0\t0\t*\t*\tRG:Z:a0000001";
    // When qs and qe tags are present, their range 0..12 is checked rather than the name's 5_10,
    // as the fourth message shows.
    const std::vector<Case> cases = {
        {"m1/1/0_8" + bases, [](BamRecord& r) { r.ClipToQuery(2, 8); },
         "cannot clip a record whose CIGAR covers 10 query bases but whose query range 0 to 8 holds 8"},
        {"m1/1/0_12" + bases, [](BamRecord& r) { r.ClipToQuery(2, 8); },
         "cannot clip a record whose CIGAR covers 10 query bases but whose query range 0 to 12 holds 12"},
        {"m1/1/0_8" + bases, [](BamRecord& r) { r.ClipToReference(102, 105); },
         "cannot clip a record whose CIGAR covers 10 query bases but whose query range 0 to 8 holds 8"},
        {"m1/1/5_10" + bases + "\tqs:i:0\tqe:i:12", [](BamRecord& r) { r.ClipToReference(103, 110); },
         "cannot clip a record whose CIGAR covers 10 query bases but whose query range 0 to 12 holds 12"},
        {"m1/1/0_12" + noSeq, [](BamRecord& r) { r.ClipToQuery(3, 9); },
         "cannot clip a record whose CIGAR covers 10 query bases but whose query range 0 to 12 holds 12"},
    };
    for (const auto& c : cases) {
        BamRecord r = FromSam(c.line);
        EXPECT_EQ(c.message, RuntimeMessage([&] { c.clip(r); })) << c.line;
        EXPECT_EQ(ToSam(FromSam(c.line)), ToSam(r)) << c.line;
    }

    // a record without SEQ whose CIGAR fits its range is still cut
    BamRecord r = FromSam("m1/1/0_10" + noSeq);
    // With the name range 0_10 the lengths agree; on the reverse strand query 3..9 is stored 1..6,
    // giving 1S5=.
    r.ClipToQuery(3, 9);
    EXPECT_EQ("1S5=", r.GetCigar().ToText());
    EXPECT_EQ(3, r.QueryStart());
    EXPECT_EQ(9, r.QueryEnd());
}

// ---- clipping against a slow model of the alignment ----

namespace {

// (query coordinate, reference position) of every aligned base.
using Pairs = std::set<std::pair<int32_t, int32_t>>;

// Walks the CIGAR with q counting query-consuming bases and ref counting reference positions,
// recording only = and X bases, so hard clips advance neither counter and M bases are never
// recorded. On the reverse strand the stored index is flipped to the read index, so the pairs are
// in read-frame query coordinates.
Pairs AlignedPairs(const BamRecord& r)
{
    const Cigar cigar = r.GetCigar();
    const int32_t length = r.Impl().SequenceLength();
    const bool reverse = r.AlignedStrand() == Strand::REVERSE;
    Pairs pairs;
    int32_t q = 0;
    int32_t ref = r.ReferenceStart();
    for (const auto& op : cigar) {
        for (uint32_t i = 0; i < op.Length(); ++i) {
            if (op.Kind() == CigarOpKind::EQUAL || op.Kind() == CigarOpKind::DIFF) {
                // For example, with length 10 on the reverse strand, stored q = 2 is read index 7,
                // giving the pair (QueryStart + 7, ref).
                const int32_t readIndex = reverse ? length - 1 - q : q;
                pairs.insert({r.QueryStart() + readIndex, ref});
            }
            if (op.ConsumesQuery())
                ++q;
            if (op.ConsumesReference())
                ++ref;
        }
    }
    return pairs;
}

// Builds a SAM line for a random mapped record at 0-based 1000 and returns its query length in
// `length`. Optional hard and soft clips at each end surround 1 to 10 operations of 1 to 5 bases
// each.
std::string RandomRecordLine(std::mt19937& rng, int32_t& length)
{
    std::uniform_int_distribution<int> opLength(1, 5);
    std::uniform_int_distribution<int> coin(0, 9);
    std::string cigar;
    length = 0;
    if (coin(rng) < 3)
        cigar += std::to_string(opLength(rng)) + "H";
    if (coin(rng) < 5) {
        const int n = opLength(rng);
        cigar += std::to_string(n) + "S";
        length += n;
    }
    // 1 + coin gives 1 to 10 middle operations; the first and last are forced to '=', and a kind
    // equal to the previous one becomes '='.
    const int numOps = 1 + coin(rng);
    char last = 'D';
    for (int i = 0; i < numOps; ++i) {
        const char kinds[] = {'=', '=', 'X', 'I', 'D'};
        char kind = kinds[coin(rng) % 5];
        if (i == 0 || i == numOps - 1 || kind == last)
            kind = '=';  // aligned bases at both ends, no repeated kinds
        const int n = opLength(rng);
        cigar += std::to_string(n) + kind;
        // Only D skips the query, so `length` counts soft clips, matches, mismatches and
        // insertions but never a hard clip.
        if (kind != 'D')
            length += n;
        last = kind;
    }
    if (coin(rng) < 5) {
        const int n = opLength(rng);
        cigar += std::to_string(n) + "S";
        length += n;
    }
    if (coin(rng) < 3)
        cigar += std::to_string(opLength(rng)) + "H";

    std::string seq;
    for (int i = 0; i < length; ++i)
        seq += "ACGT"[coin(rng) % 4];
    // The name's range starts at 100..109 and spans exactly `length`, so CIGAR and query range
    // agree.
    const int32_t qs = 100 + coin(rng);
    return "m1/1/" + std::to_string(qs) + "_" + std::to_string(qs + length) + "\t" +
           (coin(rng) < 5 ? "0" : "16") + "\tref1\t1001\t60\t" + cigar + "\t*\t0\t0\t" + seq +
           "\t*\tRG:Z:a0000001";
}

}  // namespace

TEST(BamRecordClip, RandomClipsKeepTheAlignmentOfTheKeptBases)
{
    // The fixed seed makes the 2000 trials the same on every run.
    std::mt19937 rng{20261212};
    for (int trial = 0; trial < 2000; ++trial) {
        int32_t length = 0;
        const std::string line = RandomRecordLine(rng, length);
        const BamRecord original = FromSam(line);
        const int32_t qs = original.QueryStart();
        const int32_t qe = original.QueryEnd();
        const std::string readSeq = original.Sequence(READ);
        const Pairs pairs = AlignedPairs(original);

        BamRecord byQuery = original;
        // Bounds reach 3 past each end, so some ranges miss the record or stick out of it.
        std::uniform_int_distribution<int32_t> queryPos(qs - 3, qe + 3);
        int32_t s = queryPos(rng);
        int32_t e = queryPos(rng);
        if (s > e)
            std::swap(s, e);
        // cs and ce clamp the range to the record's own; e.g. qs 100, qe 120, s 97 and e 110 give
        // 100 to 110.
        const int32_t cs = std::max(s, qs);
        const int32_t ce = std::min(e, qe);
        // An empty range, or one without overlap, must throw.
        if (s == e || cs >= ce) {
            EXPECT_THROW(byQuery.ClipToQuery(s, e), std::runtime_error) << line;
        } else {
            byQuery.ClipToQuery(s, e);
            // The kept read-frame bases are those of readSeq from cs - qs, ce - cs long.
            EXPECT_EQ(readSeq.substr(cs - qs, ce - cs), byQuery.Sequence(READ)) << line;
            EXPECT_EQ(cs, byQuery.QueryStart()) << line;
            EXPECT_EQ(ce, byQuery.QueryEnd()) << line;
            // Aligned pairs inside the clamped range keep both coordinates unchanged, and all
            // others disappear.
            Pairs expected;
            for (const auto& p : pairs)
                if (p.first >= cs && p.first < ce)
                    expected.insert(p);
            EXPECT_EQ(expected, AlignedPairs(byQuery)) << line << " clipped to " << s << "-" << e;
            EXPECT_NO_THROW(byQuery.Sequence(READ, true, false)) << line;  // CIGAR fits SEQ
        }

        BamRecord byReference = original;
        const int32_t rs = original.ReferenceStart();
        const int32_t re = original.ReferenceEnd();
        // The window bounds also reach 3 past each end of the reference span.
        std::uniform_int_distribution<int32_t> refPos(rs - 3, re + 3);
        s = refPos(rng);
        e = refPos(rng);
        if (s > e)
            std::swap(s, e);
        // A refused window ends the trial before the checks below.
        if (s == e || std::max(s, rs) >= std::min(e, re)) {
            EXPECT_THROW(byReference.ClipToReference(s, e), std::runtime_error) << line;
            continue;
        }
        // The expected pairs are those whose reference position lies in [s, e).
        Pairs expected;
        for (const auto& p : pairs)
            if (p.second >= s && p.second < e)
                expected.insert(p);
        if (expected.empty()) {
            // a window that falls in a deletion keeps no base at all (refused)
            // or only the insertions next to it
            try {
                byReference.ClipToReference(s, e);
            } catch (const std::runtime_error& error) {
                EXPECT_NE(std::string::npos,
                          std::string{error.what()}.find("keeps no base of the record"))
                    << line;
                continue;
            }
            // A window that keeps only insertions next to a deletion still leaves a non-empty
            // query range.
            EXPECT_LT(byReference.QueryStart(), byReference.QueryEnd()) << line;
        } else {
            byReference.ClipToReference(s, e);
        }
        EXPECT_EQ(expected, AlignedPairs(byReference)) << line << " clipped to " << s << "-" << e;
        const int32_t nqs = byReference.QueryStart();
        const int32_t nqe = byReference.QueryEnd();
        // The new query range picks which read-frame bases the clipped sequence must equal.
        EXPECT_EQ(readSeq.substr(nqs - qs, nqe - nqs), byReference.Sequence(READ)) << line;
        EXPECT_NO_THROW(byReference.Sequence(READ, true, false)) << line;
    }
}
