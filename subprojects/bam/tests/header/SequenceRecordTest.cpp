/*
 * Tests SequenceRecord, which writes an @SQ header line and parses one back. Writing always emits
 * SN, then each non-empty standard tag in a fixed order, then custom tags sorted by key. Parsing
 * splits fields by position without validating: a repeated key overwrites the earlier one, and
 * keys it does not know go to the custom tags.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "quorin/bam/header/SequenceRecord.h"

using Quorin::BAM::SequenceRecord;

TEST(SequenceRecord, WritesNameAlwaysThenNonEmptyTagsThenCustomTagsInOrder)
{
    EXPECT_EQ("@SQ\tSN:", SequenceRecord{}.ToSamLine());
    EXPECT_EQ("@SQ\tSN:chr1", SequenceRecord{}.SetName("chr1").ToSamLine());

    SequenceRecord record{"chr1", "5000"};
    record.SetCustomTags({{"ZZ", "x"}, {"AA", ""}}).SetUri("u").SetAssemblyId("as");
    record.SetSpecies("sp").SetChecksum("m5");
    // LN, AS, M5, SP and UR come out in that order whatever order they were set in, and a custom
    // tag is written even when its value is empty.
    EXPECT_EQ("@SQ\tSN:chr1\tLN:5000\tAS:as\tM5:m5\tSP:sp\tUR:u\tAA:\tZZ:x", record.ToSamLine());
    EXPECT_EQ(record, SequenceRecord::FromSamLine(record.ToSamLine()));
}

TEST(SequenceRecord, ParsesFieldsWithoutValidating)
{
    // The key is the first two characters and the value is everything from the fourth, so UR keeps
    // x:y. The later SN and ZZ win, and lowercase sn becomes a custom tag.
    const auto record = SequenceRecord::FromSamLine("@SQ\tSN:a\tLN:12kb\tZZ:1\tsn:low\tSN:b\tZZ:2\tUR:x:y");
    EXPECT_EQ("b", record.Name());
    EXPECT_EQ("12kb", record.Length());
    EXPECT_EQ("x:y", record.Uri());
    const std::map<std::string, std::string> custom = {{"ZZ", "2"}, {"sn", "low"}};
    EXPECT_EQ(custom, record.CustomTags());

    // The prefix and each field's third character are not looked at.
    EXPECT_EQ("n", SequenceRecord::FromSamLine("XXXXSNxn").Name());
    EXPECT_EQ(SequenceRecord{}, SequenceRecord::FromSamLine("@SQ\t"));
    EXPECT_EQ("", SequenceRecord::FromSamLine("@SQ\tSN:").Name());

    // A line under four characters, a field under three characters or an empty field between two
    // tabs throws rather than being skipped, while a trailing tab adds no field.
    for (const char* line : {"@SQ", "@SQ\tSN", "@SQ\tSN:a\t\tLN:1", ""})
        EXPECT_THROW(SequenceRecord::FromSamLine(line), std::out_of_range) << line;
}

TEST(SequenceRecord, ValidityAndEquality)
{
    // Only an empty name, or a numeric length below 0 or above 2147483647, is invalid. An empty,
    // unreadable or space-led length passes.
    const struct
    {
        const char* name;
        const char* length;
        bool valid;
    } cases[] = {{"", "10", false},          {"c", "-1", false}, {"c", "2147483648", false},
                 {"c", "2147483647", true},  {"c", "", true},    {"c", "abc", true},
                 {"c", " 12kb", true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.valid, (SequenceRecord{c.name, c.length}.IsValid())) << c.name << '/' << c.length;

    SequenceRecord a{"c", "1"}, b{"c", "1"};
    EXPECT_EQ(a, b);
    b.SetCustomTags({{"XX", ""}});
    EXPECT_NE(a, b);
    b = a;
    b.SetChecksum("m");
    EXPECT_NE(a, b);
}

TEST(SequenceRecord, SettersRefuseSeparators)
{
    EXPECT_THROW(SequenceRecord("a\tLN:5", "1"), std::invalid_argument);
    SequenceRecord record{"chr1", "10"};
    EXPECT_THROW(record.SetUri("x\ny"), std::invalid_argument);
    EXPECT_THROW(record.SetSpecies("x\r"), std::invalid_argument);
    // Custom keys must be exactly two characters, contain no tab or colon, and not be a standard
    // tag's key.
    for (const char* key : {"A\t", "SN", "LN", "UR", "Z", "ZZZ", "Z:"})
        EXPECT_THROW(record.SetCustomTags({{key, "1"}}), std::invalid_argument) << key;
    EXPECT_THROW(record.SetCustomTags({{"ZZ", "a\nb"}}), std::invalid_argument);
    // Each refused call left the record unchanged.
    EXPECT_EQ("@SQ\tSN:chr1\tLN:10", record.ToSamLine());
}
