/*
 * Checks the name conversions of the read group enumerations and the DS description of
 * ReadGroupRecord. The description is a semicolon-separated KEY=VALUE list written in a fixed
 * order starting with READTYPE, where base features with an empty tag are skipped and barcode
 * items are written together. Decoding updates only keys it recognises, leaves the other fields as
 * they were, and marks barcode data present only when one call supplies all five barcode keys.
 * Unknown names raise std::out_of_range, while naming an enumerator that has no name raises a
 * runtime error.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/HeaderTestSupport.h"
#include "quorin/bam/header/ReadGroupRecord.h"

using namespace Quorin::BAM;

TEST(ReadGroupDescription, EnumerationNamesBothWays)
{
    // All 22 base features, numbered 0 to 21, survive a trip through their name.
    for (int i = 0; i < 22; ++i) {
        const auto feature = static_cast<BaseFeature>(i);
        EXPECT_EQ(feature, BaseFeatureFromName(BaseFeatureName(feature)));
    }
    EXPECT_EQ("PulseMergeQV", BaseFeatureName(BaseFeature::PulseMergeQV));
    // The numeric values of these enumerators are fixed, so reordering the enumeration fails here.
    EXPECT_EQ(16, static_cast<int>(BaseFeatureFromName("PulseMergeQV")));
    EXPECT_EQ(17, static_cast<int>(BaseFeatureFromName("PulseCall")));
    EXPECT_EQ(6, static_cast<int>(BaseFeature::Ipd));
    EXPECT_EQ(7, static_cast<int>(BaseFeature::PulseWidth));

    EXPECT_EQ("CodecV1", FrameCodecName(FrameCodec::CodecV1));
    EXPECT_EQ(FrameCodec::Frames, FrameCodecFromName("Frames"));
    EXPECT_EQ("Tailed", BarcodeModeName(BarcodeModeType::Tailed));
    EXPECT_EQ(BarcodeQualityType::Probability, BarcodeQualityFromName("Probability"));
    EXPECT_EQ("QM", PlatformModelName(PlatformModelType::QM));

    // Name matching is case-sensitive, so "ipd" is not Ipd.
    EXPECT_THROW(BaseFeatureFromName("ipd"), std::out_of_range);
    EXPECT_THROW(FrameCodecFromName("CodecV2"), std::out_of_range);
    EXPECT_THROW(BarcodeModeFromName("Paired"), std::out_of_range);
    EXPECT_THROW(PlatformModelFromName("vanta"), std::out_of_range);
    EXPECT_EQ("unrecognized base feature", RuntimeErrorText([] { BaseFeatureName(static_cast<BaseFeature>(22)); }));
    EXPECT_EQ("unrecognized frame codec", RuntimeErrorText([] { FrameCodecName(static_cast<FrameCodec>(-1)); }));
    EXPECT_EQ("unrecognized barcode mode type",
              RuntimeErrorText([] { BarcodeModeName(static_cast<BarcodeModeType>(4)); }));
    EXPECT_EQ("unrecognized barcode quality type",
              RuntimeErrorText([] { BarcodeQualityName(static_cast<BarcodeQualityType>(3)); }));
}

TEST(ReadGroupDescription, EncodesItemsInFixedOrder)
{
    // The read type defaults to UNKNOWN, and an empty read type still writes its key.
    EXPECT_EQ("READTYPE=UNKNOWN", ReadGroupRecord{}.EncodeDescription());
    EXPECT_EQ("READTYPE=", ReadGroupRecord{}.SetReadType("").EncodeDescription());

    ReadGroupRecord record;
    record.SetBindingKit("B").SetPulseWidthCodec(FrameCodec::Frames, "pw");
    record.SetBaseFeatureTag(BaseFeature::DeletionQV, "dq").SetIpdCodec(FrameCodec::CodecV1, "ip");
    record.SetReadType("SUBREAD").SetBaseFeatureTag(BaseFeature::MergeQV, "");
    // MergeQV is missing because its tag is empty, and codec features are written as
    // Feature:Codec=tag.
    EXPECT_EQ("READTYPE=SUBREAD;DeletionQV=dq;Ipd:CodecV1=ip;PulseWidth:Frames=pw;BINDINGKIT=B",
              record.EncodeDescription());

    record.SetSequencingKit("S").SetBasecallerVersion("5.0").SetFrameRateHz("80").SetControl(true);
    // Barcode items are written once SetBarcodeData is called, even when every value is empty or
    // None.
    record.SetBarcodeData("", "", 0, BarcodeModeType::None, BarcodeQualityType::None);
    EXPECT_EQ("READTYPE=SUBREAD;DeletionQV=dq;Ipd:CodecV1=ip;PulseWidth:Frames=pw;BINDINGKIT=B;"
              "SEQUENCINGKIT=S;BASECALLERVERSION=5.0;FRAMERATEHZ=80;CONTROL=TRUE;"
              "BarcodeFile=;BarcodeHash=;BarcodeCount=0;BarcodeMode=None;BarcodeQuality=None",
              record.EncodeDescription());

    // The largest 64-bit count is written in full, with no truncation.
    record.SetBarcodeData("f", "h", 18446744073709551615ull, BarcodeModeType::Symmetric,
                          BarcodeQualityType::Score);
    EXPECT_NE(std::string::npos,
              record.EncodeDescription().find(";BarcodeCount=18446744073709551615;BarcodeMode=Symmetric;"
                                              "BarcodeQuality=Score"));
}

TEST(ReadGroupDescription, EncodingRefusesValuesWithoutAName)
{
    ReadGroupRecord record;
    // With both values invalid the quality error is reported, so the quality name is looked up
    // before the mode name.
    record.SetBarcodeData("f", "h", 1, static_cast<BarcodeModeType>(9),
                          static_cast<BarcodeQualityType>(9));
    EXPECT_EQ("unrecognized barcode quality type", RuntimeErrorText([&] { record.EncodeDescription(); }));
    record.SetBarcodeData("f", "h", 1, static_cast<BarcodeModeType>(9), BarcodeQualityType::None);
    EXPECT_EQ("unrecognized barcode mode type", RuntimeErrorText([&] { record.EncodeDescription(); }));

    ReadGroupRecord codec;
    codec.SetIpdCodec(static_cast<FrameCodec>(2));
    EXPECT_EQ("unrecognized frame codec", RuntimeErrorText([&] { codec.EncodeDescription(); }));
    // Emptying the Ipd tag skips the feature, so the invalid codec is never named.
    codec.SetBaseFeatureTag(BaseFeature::Ipd, "");  // an empty tag is skipped before its codec is named
    EXPECT_EQ("READTYPE=UNKNOWN", codec.EncodeDescription());

    ReadGroupRecord feature;
    // Unlike the codec, a feature number without a name fails even with an empty tag.
    feature.SetBaseFeatureTag(static_cast<BaseFeature>(40), "");
    EXPECT_EQ("unrecognized base feature", RuntimeErrorText([&] { feature.EncodeDescription(); }));
}

TEST(ReadGroupDescription, DecodesKnownKeysAndIgnoresTheRest)
{
    ReadGroupRecord record;
    record.SetIpdCodec(FrameCodec::Frames, "old");
    // Values are split at the first '=', so BINDINGKIT becomes "a=b".
    record.DecodeDescription("READTYPE=CCS;Ipd=ip;BINDINGKIT=a=b;CONTROL=TRUE;Label=lb");
    EXPECT_EQ("CCS", record.ReadType());
    EXPECT_EQ("ip", record.BaseFeatureTag(BaseFeature::Ipd));
    EXPECT_EQ(FrameCodec::Frames, record.IpdCodec());  // a plain "Ipd" key leaves the codec alone
    EXPECT_EQ("a=b", record.BindingKit());
    EXPECT_TRUE(record.Control());
    EXPECT_EQ("lb", record.BaseFeatureTag(BaseFeature::Label));

    // CONTROL is true only for "TRUE", so "true" sets it false. FRAMERATEHZ is stored as text
    // without checking.
    record.DecodeDescription("CONTROL=true;PulseWidth:Frames=pw;SEQUENCINGKIT=;FRAMERATEHZ=x.y");
    EXPECT_FALSE(record.Control());
    EXPECT_EQ(FrameCodec::Frames, record.PulseWidthCodec());
    EXPECT_EQ("pw", record.BaseFeatureTag(BaseFeature::PulseWidth));
    EXPECT_EQ("x.y", record.FrameRateHz());

    const ReadGroupRecord before = record;
    // A codec with an extra colon, an unknown or lowercase key, a missing '=', an empty codec, an
    // unknown Barcode key and empty items all change nothing.
    for (const char* ignored : {"Ipd:CodecV1:x=ip", "Foo=1", "readtype=SUBREAD", "no equals sign",
                                "Ipd:=x", "BarcodeOther=1", ";;"}) {
        ReadGroupRecord copy = before;
        copy.DecodeDescription(ignored);
        EXPECT_EQ(before, copy) << ignored;
    }
}

TEST(ReadGroupDescription, BarcodeDataNeedsAllFiveKeys)
{
    const std::string all = "BarcodeFile=f.fa;BarcodeHash=h;BarcodeCount=42;BarcodeMode=Asymmetric;"
                            "BarcodeQuality=Score";
    ReadGroupRecord record;
    record.DecodeDescription(all);
    EXPECT_TRUE(record.HasBarcodeData());
    EXPECT_EQ("f.fa", record.BarcodeFile());
    EXPECT_EQ("h", record.BarcodeHash());
    EXPECT_EQ(42u, record.BarcodeCount());
    EXPECT_EQ(BarcodeModeType::Asymmetric, record.BarcodeMode());
    EXPECT_EQ(BarcodeQualityType::Score, record.BarcodeQuality());

    record.DecodeDescription("");  // no items: nothing changes
    EXPECT_TRUE(record.HasBarcodeData());
    // Values given alone are still stored, as the Tailed mode shows, but without all five keys the
    // flag is cleared.
    record.DecodeDescription("BarcodeFile=f.fa;BarcodeHash=h;BarcodeCount=42;BarcodeMode=Tailed");
    EXPECT_FALSE(record.HasBarcodeData());
    EXPECT_EQ(BarcodeModeType::Tailed, record.BarcodeMode());

    // The count is parsed as an unsigned number, so text raises std::invalid_argument and an
    // oversized value raises std::out_of_range.
    EXPECT_THROW(ReadGroupRecord{}.DecodeDescription("BarcodeCount=abc"), std::invalid_argument);
    EXPECT_THROW(ReadGroupRecord{}.DecodeDescription("BarcodeCount=99999999999999999999999"),
                 std::out_of_range);
    EXPECT_THROW(ReadGroupRecord{}.DecodeDescription("BarcodeMode=Paired"), std::out_of_range);

    // A failing item keeps what came before it and leaves the flag alone.
    ReadGroupRecord partial;
    partial.DecodeDescription(all);
    // Items are applied left to right and decoding stops at the first failure: READTYPE is already
    // set, BINDINGKIT is never reached, and the barcode flag keeps its earlier value.
    EXPECT_THROW(partial.DecodeDescription("READTYPE=CCS;BarcodeQuality=Bad;BINDINGKIT=x"), std::out_of_range);
    EXPECT_EQ("CCS", partial.ReadType());
    EXPECT_EQ("", partial.BindingKit());
    EXPECT_TRUE(partial.HasBarcodeData());
}

TEST(ReadGroupDescription, DecodingAnEncodedDescriptionRestoresIt)
{
    ReadGroupRecord record;
    record.SetReadType("SUBREAD").SetIpdCodec(FrameCodec::Frames, "ip").SetPulseWidthCodec(FrameCodec::CodecV1);
    // Features 6 and 7 (Ipd and PulseWidth) are skipped because the codec setters above fill their
    // tags.
    for (int i = 0; i < 22; ++i)
        if (i != 6 && i != 7) record.SetBaseFeatureTag(static_cast<BaseFeature>(i), "t" + std::to_string(i));
    record.SetBindingKit("b").SetSequencingKit("s").SetBasecallerVersion("5.0.0.1").SetFrameRateHz("100");
    record.SetControl(true).SetBarcodeData("bc.fa", "abc", 96, BarcodeModeType::Symmetric,
                                           BarcodeQualityType::Score);

    ReadGroupRecord decoded;
    decoded.DecodeDescription(record.EncodeDescription());
    EXPECT_EQ(record, decoded);
}
