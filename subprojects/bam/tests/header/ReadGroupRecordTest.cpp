/*
 * Checks how ReadGroupRecord writes and parses an @RG line. The ID is built from the movie name
 * and read type, PL and PM are always written, fields follow a fixed order, and parsing goes by
 * tag. Setters must refuse values containing separators, and the chemistry lookup must be done
 * once, cached, and ignored by equality.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/HeaderTestSupport.h"
#include "header/InvalidSequencingChemistryException.h"
#include "quorin/bam/header/Md5HexDigest.h"
#include "quorin/bam/header/ReadGroupRecord.h"

using namespace Quorin::BAM;

TEST(ReadGroupRecord, DefaultRecordWritesIdPlatformDescriptionAndModel)
{
    const ReadGroupRecord record;
    // A default record still writes PL, a DS with read type UNKNOWN, and PM with the default
    // model.
    EXPECT_EQ("@RG\tID:\tPL:QUORIN\tDS:READTYPE=UNKNOWN\tPM:TALVEN", record.ToSamText());
    EXPECT_EQ(record, ReadGroupRecord::FromSamText("@RG\t"));
    EXPECT_THROW(ReadGroupRecord::FromSamText("@RG"), std::out_of_range);
}

TEST(ReadGroupRecord, IdsFromMovieNamesAndNumbers)
{
    const ReadGroupRecord record{"movie1", "SUBREAD"};
    // The ID is the first 8 hex characters of the MD5 of the movie name, "//" and the read type.
    EXPECT_EQ(Md5HexDigest("movie1//SUBREAD").substr(0, 8), record.Id());
    EXPECT_EQ("3f58e5b8", record.Id());
    EXPECT_EQ("movie1", record.MovieName());
    EXPECT_EQ("SUBREAD", record.ReadType());
    EXPECT_EQ(PlatformModelType::TALVEN, record.PlatformModel());
    EXPECT_EQ(PlatformModelType::VANTA, (ReadGroupRecord{"m", "CCS", PlatformModelType::VANTA}.PlatformModel()));

    // The number is written as its 32-bit pattern in 8 lowercase hex digits, so -1 becomes
    // ffffffff.
    EXPECT_EQ("000000ff", ReadGroupIdFromNumber(255));
    EXPECT_EQ("ffffffff", ReadGroupIdFromNumber(-1));
    EXPECT_EQ("80000000", ReadGroupIdFromNumber(INT32_MIN));
    EXPECT_EQ("00000000", ReadGroupIdFromNumber(0));
}

TEST(ReadGroupRecord, WritesFieldsInFixedOrderAndParsesThemBack)
{
    ReadGroupRecord record{"rg1"};
    record.SetSample("s").SetMovieName("m").SetPredictedInsertSize("300").SetPrograms("p");
    record.SetLibrary("l").SetKeySequence("k").SetFlowOrder("f").SetDate("d").SetSequencingCenter("c");
    record.SetPlatformModel(PlatformModelType::QM).SetCustomTags({{"ZZ", ""}, {"XY", "v"}});
    record.SetReadType("SUBREAD").SetBindingKit("B");
    // After ID, PL and DS come CN, DT, FO, KS, LB, PG, PI, PU (the movie name) and SM, then PM,
    // then custom tags sorted by key.
    EXPECT_EQ("@RG\tID:rg1\tPL:QUORIN\tDS:READTYPE=SUBREAD;BINDINGKIT=B\tCN:c\tDT:d\tFO:f\tKS:k"
              "\tLB:l\tPG:p\tPI:300\tPU:m\tSM:s\tPM:QM\tXY:v\tZZ:",
              record.ToSamText());
    EXPECT_EQ(record, ReadGroupRecord::FromSamText(record.ToSamText()));

    // A fully loaded description survives the round trip too.
    record.SetIpdCodec(FrameCodec::Frames).SetPulseWidthCodec(FrameCodec::CodecV1, "px");
    record.SetBaseFeatureTag(BaseFeature::PulseExclusion, "pe").SetBaseFeatureTag(BaseFeature::Label, "pc");
    record.SetSequencingKit("S").SetBasecallerVersion("5.0.1").SetFrameRateHz("80.0").SetControl(true);
    record.SetBarcodeData("bc.fasta", "h", 12, BarcodeModeType::Tailed, BarcodeQualityType::Probability);
    EXPECT_EQ(record, ReadGroupRecord::FromSamText(record.ToSamText()));
}

TEST(ReadGroupRecord, ParsingHandlesTagsByName)
{
    // The first four characters are skipped, so "IDxabc" sets the ID to "abc", and the later
    // ID:def replaces it. The PL value read here is not kept.
    const auto record = ReadGroupRecord::FromSamText(
        "XXXXIDxabc\tPL:anything\tPM:VANTA\tXY:1\tXY:2\tID:def\tDS:READTYPE=CCS;BINDINGKIT=b");
    EXPECT_EQ("def", record.Id());
    EXPECT_EQ(PlatformModelType::VANTA, record.PlatformModel());
    EXPECT_EQ("2", record.CustomTags().at("XY"));
    EXPECT_EQ(1u, record.CustomTags().size());
    EXPECT_EQ("CCS", record.ReadType());
    EXPECT_EQ("b", record.BindingKit());
    EXPECT_NE(std::string::npos, record.ToSamText().find("\tPL:QUORIN\t"));

    EXPECT_EQ("", ReadGroupRecord::FromSamText("@RG\tID:").Id());
    // A field too short to hold a value, a lowercase model, an empty field and an unknown codec
    // inside DS raise std::out_of_range; a non-numeric BarcodeCount raises std::invalid_argument.
    for (const char* line : {"@RG\tID", "@RG\tPM:vanta", "@RG\tID:a\t\tSM:b", "@RG\tDS:Ipd:CodecV2=ip"})
        EXPECT_THROW(ReadGroupRecord::FromSamText(line), std::out_of_range) << line;
    EXPECT_THROW(ReadGroupRecord::FromSamText("@RG\tDS:BarcodeCount=abc"), std::invalid_argument);
}

TEST(ReadGroupRecord, EqualityIgnoresOnlyTheChemistryCache)
{
    ReadGroupRecord a{"rg"};
    a.SetBindingKit("201-100-003").SetSequencingKit("202-100-003").SetBasecallerVersion("3.1.0");
    ReadGroupRecord b = a;
    // Only a holds a cached chemistry, yet a and b still compare equal.
    EXPECT_EQ("M/K2-R2/beta", a.SequencingChemistry());
    EXPECT_EQ(a, b);
    b.SetControl(true);
    EXPECT_NE(a, b);
    b = a;
    b.SetBaseFeatureTag(BaseFeature::DeletionQV, "dq");
    EXPECT_NE(a, b);
}

TEST(ReadGroupRecord, ChemistryIsLookedUpOnceAndAFailureIsRetried)
{
    unsetenv("ZERN_CHEMISTRY_BUNDLE_DIR");
    ReadGroupRecord record{"rg"};
    record.SetBindingKit("nope").SetSequencingKit("202-100-005").SetBasecallerVersion("4.1.0.123");
    // The failed lookup is not cached, so fixing the binding kit lets the next call succeed.
    EXPECT_THROW(record.SequencingChemistry(), InvalidSequencingChemistryException);

    record.SetBindingKit("201-100-003");
    EXPECT_EQ("M/K2-R2.2", record.SequencingChemistry());

    // Cached: changing the kits afterwards does not change the answer.
    record.SetSequencingKit("202-100-004");
    EXPECT_EQ("M/K2-R2.2", record.SequencingChemistry());
    const ReadGroupRecord copy = record;
    EXPECT_EQ("M/K2-R2.2", copy.SequencingChemistry());

    // The check on version length also applies through SequencingChemistry.
    EXPECT_EQ("basecaller version too short: 4",
              RuntimeErrorText([] { ReadGroupRecord{}.SetBasecallerVersion("4").SequencingChemistry(); }));
}

TEST(ReadGroupRecord, CodecSettersFillTheBaseFeatureTags)
{
    ReadGroupRecord record;
    EXPECT_FALSE(record.HasBaseFeature(BaseFeature::Ipd));
    // Without an explicit tag the Ipd codec setter uses "ip".
    record.SetIpdCodec(FrameCodec::Frames);
    EXPECT_EQ(FrameCodec::Frames, record.IpdCodec());
    EXPECT_TRUE(record.HasBaseFeature(BaseFeature::Ipd));
    EXPECT_EQ("ip", record.BaseFeatureTag(BaseFeature::Ipd));
    record.SetPulseWidthCodec(FrameCodec::CodecV1, "px");
    EXPECT_EQ("px", record.BaseFeatureTag(BaseFeature::PulseWidth));
    EXPECT_EQ("", record.BaseFeatureTag(BaseFeature::PkMid));
}

TEST(ReadGroupRecord, SettersRefuseValuesThatWouldAddFields)
{
    ReadGroupRecord record{"rg"};
    const std::string before = record.ToSamText();
    // Tabs, newlines and carriage returns are refused everywhere, and ';' is refused in values
    // that go into the description.
    EXPECT_THROW(record.SetSample("s\tID:other"), std::invalid_argument);
    EXPECT_THROW(record.SetLibrary("l\n@RG\tID:x"), std::invalid_argument);
    EXPECT_THROW(record.SetReadType("CCS;CONTROL=TRUE"), std::invalid_argument);
    EXPECT_THROW(record.SetBindingKit("b\r"), std::invalid_argument);
    EXPECT_THROW(record.SetBaseFeatureTag(BaseFeature::DeletionQV, "dq;X=1"), std::invalid_argument);
    EXPECT_THROW(record.SetIpdCodec(FrameCodec::Frames, "i;p"), std::invalid_argument);
    EXPECT_THROW(record.SetBarcodeData("f;x", "h", 1, BarcodeModeType::None, BarcodeQualityType::None),
                 std::invalid_argument);
    EXPECT_THROW(record.SetCustomTags({{"XY", "a\tb"}}), std::invalid_argument);
    // Keys that would be read back as another field, or not as this key.
    for (const char* key : {"ID", "DS", "PM", "PL", "SM", "X", "XYZ", "X:", "\tX"})
        EXPECT_THROW(record.SetCustomTags({{key, "v"}}), std::invalid_argument) << key;
    EXPECT_THROW(ReadGroupRecord("movie\t", "CCS"), std::invalid_argument);
    // None of the refused calls changed the written line.
    EXPECT_EQ(before, record.ToSamText());
    // A sample may hold ';': it is not part of the description.
    EXPECT_NO_THROW(record.SetSample("a;b"));
}

TEST(ReadGroupRecord, WritingRefusesEnumerationValuesWithoutAName)
{
    ReadGroupRecord record;
    // A model number with no name is accepted when set and only fails when the line is written.
    record.SetPlatformModel(static_cast<PlatformModelType>(3));
    EXPECT_EQ("unrecognized platform model type", RuntimeErrorText([&] { record.ToSamText(); }));
}
