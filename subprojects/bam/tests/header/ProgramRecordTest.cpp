/*
 * Checks how ProgramRecord writes an @PG line (ID, then named tags in a fixed order, then custom
 * tags sorted by key), how it parses fields by tag, and that setters refuse values that would add
 * or split fields.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "quorin/bam/header/ProgramRecord.h"

using Quorin::BAM::ProgramRecord;

TEST(ProgramRecord, WritesIdThenNamedTagsInFixedOrderThenCustomTags)
{
    // The ID field is written even when it is empty.
    EXPECT_EQ("@PG\tID:", ProgramRecord{}.ToSamText());
    EXPECT_EQ("@PG\tID:a", ProgramRecord{"a"}.ToSamText());

    ProgramRecord record{"p"};
    // Custom tags come out sorted by key, with AB before ZZ, and an empty value is still written.
    record.SetCommandLine("tool -x").SetVersion("1.0").SetCustomTags({{"ZZ", ""}, {"AB", "v"}});
    record.SetPreviousProgramId("q").SetDescription("d").SetName("tool");
    EXPECT_EQ("@PG\tID:p\tPN:tool\tVN:1.0\tDS:d\tPP:q\tCL:tool -x\tAB:v\tZZ:", record.ToSamText());
    EXPECT_EQ(record, ProgramRecord::FromSamText(record.ToSamText()));
}

TEST(ProgramRecord, ParsesFieldsByTag)
{
    // The first four characters are skipped, each field's first two characters are the tag, and
    // the value starts at the fourth character, so the third is ignored. For the repeated XY tag
    // the later value wins.
    const auto record = ProgramRecord::FromSamText("@PG\tIDxa\tPNxtool\tXY:1\tXY:2\tCL:a\tb:c");
    EXPECT_EQ("a", record.Id());
    EXPECT_EQ("tool", record.Name());
    EXPECT_EQ("a", record.CommandLine());
    EXPECT_EQ("2", record.CustomTags().at("XY"));
    // "b:c" has exactly three characters, so its key is "b:" and its value is empty.
    EXPECT_EQ("", record.CustomTags().at("b:"));  // value starts at the fourth character

    EXPECT_EQ(ProgramRecord{}, ProgramRecord::FromSamText("@PG\t"));
    EXPECT_EQ("", ProgramRecord::FromSamText("@PG\tID:").Id());
    EXPECT_EQ("x", ProgramRecord::FromSamText("ABCDID:x").Id());
    // A bare "@PG", a field too short to hold a value, and an empty field between tabs all raise
    // std::out_of_range.
    for (const char* line : {"@PG", "@PG\tPN", "@PG\tID:a\t\tPN:b"})
        EXPECT_THROW(ProgramRecord::FromSamText(line), std::out_of_range) << line;
}

TEST(ProgramRecord, SettersRefuseSeparators)
{
    ProgramRecord record{"p"};
    EXPECT_THROW(record.SetCommandLine("a\tPN:evil"), std::invalid_argument);
    EXPECT_THROW(record.SetName("a\nb"), std::invalid_argument);
    EXPECT_THROW(ProgramRecord{"x\ty"}, std::invalid_argument);
    // Custom keys that name a standard tag or are not exactly two characters are refused.
    for (const char* key : {"ID", "CL", "VN", "A", "ABC"})
        EXPECT_THROW(record.SetCustomTags({{key, "v"}}), std::invalid_argument) << key;
    // The refused calls left the record unchanged.
    EXPECT_EQ("@PG\tID:p", record.ToSamText());
}
