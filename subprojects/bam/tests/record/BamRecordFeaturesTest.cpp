/*
 * Checks how BamRecord's feature getters shape stored SEQ, QUAL and tag data by coordinate frame,
 * gapping, soft-clip excision and pulse behavior, and tests the complement helpers. Each test
 * builds a record from one SAM line through FromSam. It then compares getter output, or a thrown
 * error's text caught by RuntimeMessage, with literal expectations.
 */
#include <gtest/gtest.h>

#include <boost/variant/get.hpp>

#include "support/RecordTestSupport.h"
#include "support/TestSupport.h"

#include "quorin/bam/record/BamRecord.h"
#include "record/BaseComplement.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;
using RecordTest::FromSam;

namespace {

constexpr auto READ = CoordinateFrame::READ_FRAME;
constexpr auto GENOME = CoordinateFrame::GENOME_FRAME;
constexpr auto CALLS = PulseBehavior::BASECALLS_ONLY;
constexpr auto ALL = PulseBehavior::ALL;

const std::string kGapping =
    "Cannot return data at all pulses when gapping and/or soft-clipping are requested. Use "
    "PulseBehavior::BASECALLS_ONLY instead.";
const std::string kNoPc = "BamRecord cannot calculate pulse2base mapping without 'pc' tag.";

}  // namespace

TEST(BamRecordFeatures, Complements)
{
    std::string seq = "ACGTUMKRYBVDHSWNacgt-*EZ";
    IupacReverseComplement(seq);
    // Lower-case bases complement to upper case, U complements to A, '*' and '-' stay, and E and Z
    // become NUL, hence the explicit length of 24.
    EXPECT_EQ(std::string("\0\0*-ACGTNWSDHBVRYMKAACGT", 24), seq);
    EXPECT_EQ("aCgT", PulseReverseComplement("AcGt"));
    EXPECT_EQ(std::string("\4N* -ta", 7), PulseReverseComplement("ua- *Nn"));
    std::string empty;
    IupacReverseComplement(empty);
    EXPECT_EQ("", empty);
}

TEST(BamRecordFeatures, ReverseStrandOrientation)
{
    // On the reverse strand SEQ and QUAL are stored in genome order but dt and pc in read order,
    // so each getter flips only data whose stored order differs from the requested frame.
    const BamRecord r = FromSam("m1/1/0_5\t16\tref1\t1\t60\t5=\t*\t0\t0\tAACGT\t!#%')\t"
                                "dt:Z:ACNTT\tpc:Z:AcGtTAA");
    EXPECT_EQ("AACGT", r.Sequence(GENOME));
    EXPECT_EQ("ACGTT", r.Sequence(READ));
    EXPECT_EQ((QualityList{8, 6, 4, 2, 0}), r.Qualities(READ));
    EXPECT_EQ("ACNTT", r.Dt(READ));
    EXPECT_EQ("AANGT", r.Dt(GENOME));
    EXPECT_EQ("AcGtTAA", r.Pc(READ));
    EXPECT_EQ("TTAaCgT", r.Pc(GENOME));
}

TEST(BamRecordFeatures, AlignedAndClipRemovedViews)
{
    // The CIGAR covers all 8 bases; the deletion adds a '-' in aligned views, and excision drops
    // the two leading soft-clipped bases.
    const BamRecord r = FromSam("m1/1/0_8\t0\tref1\t1\t60\t2S3=1D2=1I\t*\t0\t0\tGGACGTTA\t"
                                "!\"#$%&'(\tip:B:C,1,2,3,4,5,6,7,8");
    EXPECT_EQ("GGACG-TTA", r.Sequence(READ, true, false));
    EXPECT_EQ("ACGTTA", r.Sequence(READ, false, true));
    EXPECT_EQ("ACG-TTA", r.Sequence(READ, true, true));
    EXPECT_EQ((QualityList{0, 1, 2, 3, 4, 0, 5, 6, 7}), r.Qualities(READ, true, false));
    // ip 1..8 minus the two clipped entries gives 3,4,5, then the deletion's 0, then 6,7,8.
    EXPECT_EQ((std::vector<uint16_t>{3, 4, 5, 0, 6, 7, 8}), r.Ipd(READ, true, true));

    // Padding shows as '*' with feature value 0, while the 'N' skip adds no column at all.
    const BamRecord pad = FromSam("m1/1/0_4\t0\tref1\t1\t60\t2=1P1N2=\t*\t0\t0\tACGT\t*\t"
                                  "ip:B:C,1,2,3,4");
    EXPECT_EQ("AC*GT", pad.Sequence(READ, true, false));
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 0, 3, 4}), pad.Ipd(READ, true, false));
    EXPECT_EQ("ACGT", pad.Sequence(READ, false, true));
}

TEST(BamRecordFeatures, ReverseAlignedViewEndsInTheRequestedFrame)
{
    // stored ACGTT on the reverse strand is AACGT in read order
    const BamRecord r =
        FromSam("m1/1/0_5\t16\tref1\t1\t60\t1S4=\t*\t0\t0\tACGTT\t*\tip:B:C,1,2,3,4,5");
    // The clip is taken off the stored genome-order SEQ first, and the read frame then
    // reverse-complements CGTT to AACG.
    EXPECT_EQ("CGTT", r.Sequence(GENOME, false, true));
    EXPECT_EQ("AACG", r.Sequence(READ, false, true));
    // ip is stored in read order, so genome order is 5..1, and the clip removes the 5.
    EXPECT_EQ((std::vector<uint16_t>{4, 3, 2, 1}), r.Ipd(GENOME, false, true));
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 3, 4}), r.Ipd(READ, false, true));
}

TEST(BamRecordFeatures, PulseSelection)
{
    // In pc, upper case marks basecalls, so CALLS keeps pulses 0, 1 and 4 of five; pw is per-base,
    // with one value per SEQ base.
    const BamRecord r = FromSam("m1/1/0_3\t4\t*\t0\t255\t*\t*\t0\t0\tACT\t*\tpc:Z:ACgtT\t"
                                "px:B:S,1,2,3,4,5\tpw:B:S,7,8,9\tpv:Z:!\"#$%");
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 5}), r.Px(READ, false, false, CALLS));
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 3, 4, 5}), r.Px(READ, false, false, ALL));
    EXPECT_EQ((std::vector<uint16_t>{7, 8, 9}), r.PulseWidth());
    EXPECT_EQ((QualityList{0, 1, 4}), r.Pv(READ, false, false, CALLS));
    EXPECT_EQ("ACT", r.Pc(READ, false, false, CALLS));

    const BamRecord mapped = FromSam("m1/1/0_3\t0\tref1\t1\t60\t2=1D1=\t*\t0\t0\tACT\t*\t"
                                     "pc:Z:ACgtT\tpx:B:S,1,2,3,4,5");
    // Non-call pulses have no alignment column, so gapping needs CALLS, which shows the deletion
    // as 0.
    EXPECT_EQ(kGapping, RuntimeMessage([&] { mapped.Px(READ, true, false, ALL); }));
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 0, 5}), mapped.Px(READ, true, false, CALLS));
}

TEST(BamRecordFeatures, TagKindsAndAbsentTags)
{
    const BamRecord r = FromSam("m1/1/0_2\t4\t*\t0\t255\t*\t*\t0\t0\tAC\t*\tsf:B:i,1,2\t"
                                "pe:B:S,1,2\tpm:B:C,1,2\tpc:Z:AC");
    // sf is stored as int32, pe as uint16 and pm as uint8, each unlike its getter's type, so each
    // is refused with the tag named.
    EXPECT_EQ("Tag data are not a uint32_t array, tag sf", RuntimeMessage([&] { r.Sf(); }));
    EXPECT_EQ("Tag data are not a uint8_t array, tag pe", RuntimeMessage([&] { r.Pe(); }));
    EXPECT_EQ("Photons are not a uint16_t array, tag pm", RuntimeMessage([&] { r.Pm(); }));
    // An absent pa reads as empty, but an absent dq makes Dq throw boost::bad_get.
    EXPECT_TRUE(r.Pa().empty());
    EXPECT_TRUE(r.Pa(READ, false, false, CALLS).empty());
    EXPECT_THROW(r.Dq(), boost::bad_get);
    BamRecord q = FromSam("m1/1/0_3\t4\t*\t0\t255\t*\t*\t0\t0\tACG\t*");
    // Both out-of-range entries read back as 93, while 5 survives.
    q.SetIq({255, 94, 5});  // stored as ' ', DEL and '&'
    EXPECT_EQ((QualityList{93, 93, 5}), q.Iq());

    const BamRecord noPc = FromSam("m1/1/0_2\t4\t*\t0\t255\t*\t*\t0\t0\tAC\t*");
    // With neither pc nor pv present, Pa reports the missing pc while Pv throws boost::bad_get.
    EXPECT_EQ(kNoPc, RuntimeMessage([&] { noPc.Pa(READ, false, false, CALLS); }));
    EXPECT_THROW(noPc.Pv(READ, false, false, CALLS), boost::bad_get);
}

TEST(BamRecordFeatures, LengthsThatDoNotMatchAreRefused)
{
    // a short per-base tag, a per-pulse tag longer than "pc", SEQ "*" under a CIGAR
    const BamRecord shortIp =
        FromSam("m1/1/0_4\t0\tref1\t1\t60\t4=\t*\t0\t0\tACGT\t*\tip:B:C,1,2");
    EXPECT_EQ("tag ip has 2 entries, but SEQ has 4 bases",
              RuntimeMessage([&] { shortIp.Ipd(READ, true, false); }));
    EXPECT_EQ("tag ip has 2 entries, but SEQ has 4 bases", RuntimeMessage([&] { shortIp.Ipd(); }));

    const BamRecord longPx =
        FromSam("m1/1/0_2\t4\t*\t0\t255\t*\t*\t0\t0\tAC\t*\tpc:Z:AC\tpx:B:S,1,2,3");
    EXPECT_EQ("per-pulse tag px has 3 entries, but 'pc' has 2 pulses",
              RuntimeMessage([&] { longPx.Px(READ, false, false, CALLS); }));

    const BamRecord noSeq = FromSam("m1/1/0_4\t0\tref1\t1\t60\t4=\t*\t0\t0\t*\t*");
    // Only the aligned view refuses an empty SEQ; the plain sequence is empty and the absent QUAL
    // gives no values.
    EXPECT_EQ("SEQ has 0 entries, but the CIGAR covers 4 query bases",
              RuntimeMessage([&] { noSeq.Sequence(READ, true, false); }));
    EXPECT_EQ("", noSeq.Sequence());
    EXPECT_TRUE(noSeq.Qualities(READ, true, false).empty());
}
