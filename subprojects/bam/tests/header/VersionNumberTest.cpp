/*
 * Tests VersionNumber's parsing of text into major, minor and revision, the messages of its parse
 * errors, and its part-by-part ordering. Parsing is lenient inside each dot-separated part but
 * strict about parts that hold no number.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/HeaderTestSupport.h"
#include "quorin/bam/header/VersionNumber.h"

using Quorin::BAM::VersionNumber;

namespace {

std::string ParseError(const std::string& text)
{
    return RuntimeErrorText([&] { VersionNumber::FromText(text); });
}

}  // namespace

TEST(VersionNumber, ParsesTheReadablePartsOfATextAndWritesThreeParts)
{
    // Each part is read as a leading integer, so surrounding space, a plus sign, leading zeros and
    // trailing text are accepted. Parts past the third are ignored and missing ones become 0, so
    // "3.0.1-rc" gives 3, 0 and 1.
    const struct
    {
        const char* text;
        const char* written;
    } cases[] = {
        {"3.0.5", "3.0.5"},     {"3", "3.0.0"},         {"3.1", "3.1.0"},
        {"3.0.", "3.0.0"},      {"3.0.1.foo", "3.0.1"}, {"3.0.1-rc", "3.0.1"},
        {" 3. 2.+1", "3.2.1"},  {"1-beta", "1.0.0"},    {"0010.02.3", "10.2.3"},
        {"2147483647.0.0", "2147483647.0.0"}, {"3.0.1.x.y", "3.0.1"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.written, VersionNumber{c.text}.ToText()) << c.text;

    const VersionNumber v = VersionNumber::FromText("3.0.5");
    EXPECT_EQ(3, v.Major());
    EXPECT_EQ(0, v.Minor());
    EXPECT_EQ(5, v.Revision());
}

TEST(VersionNumber, RefusesEmptyUnreadableAndNegativeTexts)
{
    EXPECT_EQ("invalid version number - empty string", ParseError(""));
    // An empty part, a part with no leading digits, a lone minus or a value above 2147483647 fails
    // to parse.
    for (const char* text : {"3..1", ".", "x.1", "3.y", "2147483648.0.0", "1.-", ".5"})
        EXPECT_EQ(std::string{"invalid version number ("} + text + "): failed to parse", ParseError(text));
    // A readable negative part gets its own message instead.
    for (const char* text : {"-1.0.0", "1.-2.0", "1.0.-3"})
        EXPECT_EQ("version cannot contain negative numbers", ParseError(text)) << text;
}

TEST(VersionNumber, OrdersPartByPart)
{
    EXPECT_LT(VersionNumber(3, 0, 1), VersionNumber(3, 0, 5));
    EXPECT_GT(VersionNumber(3, 1, 0), VersionNumber(3, 0, 9));
    EXPECT_LT(VersionNumber(2, 9, 9), VersionNumber(3, 0, 0));
    // Missing parts compare as zero.
    EXPECT_EQ(VersionNumber("3.0"), VersionNumber(3, 0, 0));
    EXPECT_LE(VersionNumber(3, 0, 1), VersionNumber(3, 0, 1));
    EXPECT_NE(VersionNumber(3, 0, 1), VersionNumber(3, 0, 2));
}
