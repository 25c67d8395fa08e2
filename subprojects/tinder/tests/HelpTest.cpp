/*
 * Checks the help formatter. BreakLines wraps description text to a width. FormatHelpEntry lays
 * out one option row, with its default value in brackets. NamesText orders an option's names.
 * FormatHelp joins the usage line, the description, the option groups and the positional arguments
 * into one text. Each case pins an exact string, so any change to spacing, ordering or default
 * rendering shows up here as a mismatch.
 */
#include <unistd.h>

#include <sstream>

#include "../src/cli/Help.h"
#include "CliTestSupport.h"

using namespace Quorin::CLI;
using namespace Quorin::CLI::internal;

TEST(Help, BreakLines)
{
    using Lines = std::vector<std::string>;
    // Each case is text, width and expected lines. A word longer than the width is cut: at width 5
    // the first line takes 5 letters and later lines take 6, so sixteen letters split as 5, 6 and
    // 5. Width 0 puts each word on its own line, and kUnlimitedWidth breaks only at line feeds. An
    // empty line between feeds disappears, a trailing feed stays inside the last line, and empty
    // text gives no lines at all.
    const std::vector<std::tuple<std::string, std::size_t, Lines>> cases = {
        {"abcdefghijklmnop", 5, {"abcde", "fghijk", "lmnop"}},
        {"one two three four", 8, {"one two", "three", "four"}},
        {"aaaa bbbb c", 9, {"aaaa bbbb", "c"}},
        {"a\n\nb", 40, {"a", "b"}},
        {"ends in a line feed\n", 40, {"ends in a line feed\n"}},
        {"one two three", 0, {"one", "two", "three"}},
        {"one two\nthree four", kUnlimitedWidth, {"one two", "three four"}},
        {"short", 79, {"short"}},
        {"x", 1, {"x"}},
        {"", 5, {}},
    };
    for (const auto& [text, width, lines] : cases)
        EXPECT_EQ(lines, BreakLines(text, width)) << '"' << text << "\" at " << width;
}

TEST(Help, LaterLinesHoldOneMoreCharacterThanTheFirst)
{
    // Words of one letter: every break falls on a blank.
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "a ";
    for (const std::size_t width : {4u, 7u, 10u}) {
        const auto lines = BreakLines(text, width);
        // More than two lines are needed so that the width plus one limit is checked on at least
        // two later lines.
        ASSERT_GT(lines.size(), 2u);
        EXPECT_LE(lines[0].size(), width);
        for (std::size_t i = 1; i < lines.size(); ++i)
            EXPECT_LE(lines[i].size(), width + 1);
        std::string joined = lines[0];
        for (std::size_t i = 1; i < lines.size(); ++i)
            joined += " " + lines[i];
        // Because the text ends in a blank, the rebuilt string only matches if that last blank
        // survives at the end of the final line.
        EXPECT_EQ(text, joined) << width;  // nothing lost but the breaking blanks
    }
}

TEST(Help, EntryShowsDefaultsByType)
{
    // Null, both booleans and the empty string show no bracket. Other values print as JSON in
    // brackets: strings are quoted with escapes, and floating values use a short form, so 1e-5
    // prints as 1e-05 and 100.0 as 100.
    const std::vector<std::pair<nlohmann::json, std::string>> cases = {
        {nullptr, "d"},         {false, "d"},          {true, "d"},       {"", "d"},
        {"x\"y", "d [\"x\\\"y\"]"}, {5, "d [5]"},       {7u, "d [7]"},     {0.5, "d [0.5]"},
        {0.95, "d [0.95]"},     {1e-5, "d [1e-05]"},   {100.0, "d [100]"}, {nlohmann::json{1, 2}, "d [[1,2]]"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ("  --x  " + text + "\n", FormatHelpEntry("--x", 4, "d", value, 79)) << value;
    EXPECT_EQ("  --x  \n", FormatHelpEntry("--x", 4, "", false, 79));
    // A name longer than the column is cut: "--long-name" at width 5 keeps "--lon" and is followed
    // by the separating blank.
    EXPECT_EQ("  --lon \n", FormatHelpEntry("--long-name", 5, "", false, 79));
    // Later lines start under the first character of the description.
    EXPECT_EQ("  -a  one two\n      three\n", FormatHelpEntry("-a", 3, "one two three", false, 14));
    // A column wider than the layout leaves the width unlimited.
    EXPECT_EQ("  -a  one two three\n", FormatHelpEntry("-a", 3, "one two three", false, 5));
    // A trailing line feed in the description is kept, so the row ends with two feeds.
    EXPECT_EQ("  -a  ends\n\n", FormatHelpEntry("-a", 3, "ends\n", false, 79));
}

TEST(Help, NamesTextPutsLongNamesFirst)
{
    EXPECT_EQ("--help,-h", NamesText(Option::DefaultHelpOption()));
    EXPECT_EQ("--log-level,--logLevel", NamesText(Option::DefaultLogLevelOption()));
    EXPECT_EQ("--version", NamesText(Option::DefaultVersionOption()));
    // The names a, alpha, b and beta come out multi-letter first with two dashes, then the single
    // letters with one dash, each set in sorted order.
    EXPECT_EQ("--alpha,--beta,-a,-b", NamesText(Option{"x", {"a", "alpha", "b", "beta"}, "", 1, nullptr, 0}));
}

TEST(Help, WholeText)
{
    Interface interface{"prog", "Does things.", "1"};
    interface.AddHelpOption(Option::DefaultHelpOption());
    interface.AddOptionGroup("Mine", {Option{"count", {"c", "count"}, "How many.", 3, nullptr, 0},
                                      Option{"secret", {"secret"}, "Hidden.", 1, nullptr, 1}});
    interface.AddOptionGroup("Quiet", {Option{"q", {"q"}, "Hidden too.", 1, nullptr, 1}});
    interface.AddPositionalArguments({{"input", "The input.", "INPUT"}});
    // Options whose last field is 1 (secret and q) are not listed, but the heading of their group
    // "Quiet" still prints. The column is one more than the longest visible names text:
    // "--count,-c" is 10 characters, so the column is 11. The help option sits in the "Options"
    // group, which prints after the user groups. Argument names share the same column.
    EXPECT_EQ(
        "Usage: prog [options] INPUT\n"
        "Does things.\n"
        "\n"
        "Mine:\n"
        "  --count,-c  How many. [3]\n"
        "\n"
        "Quiet:\n"
        "\n"
        "Options:\n"
        "  --help,-h   Output this help.\n"
        "\n"
        "Arguments:\n"
        "  input       The input.\n",
        FormatHelp(interface));
}

TEST(Help, WithoutVisibleOptionsTheColumnIsOneWide)
{
    Interface interface{"prog", "", "1"};
    interface.AddOption(Option{"q", {"q"}, "", 1, nullptr, 1}, "Options");
    interface.AddPositionalArguments({{"input", "The input.", "INPUT"}});
    // With only hidden options the column falls to 1, so the argument name "input" is cut to "i".
    EXPECT_EQ("Usage: prog [options] INPUT\n\nOptions:\n\nArguments:\n  i The input.\n",
              FormatHelp(interface));

    const Interface bare{"bare", "", ""};
    // With no options the usage line leaves out "[options]", and the empty description still takes
    // its own line.
    EXPECT_EQ("Usage: bare\n\n", FormatHelp(bare));

    // Help asked of an interface with options but no "Options" group.
    Interface noBuiltins{"x", "", ""};
    noBuiltins.AddOption(Option{"a", {"a"}, "", 1, nullptr, 0}, "G");
    EXPECT_THROW(FormatHelp(noBuiltins), std::out_of_range);
}

TEST(Help, LayoutWidthWithoutATerminalIs79)
{
    // The result depends on the terminal when standard output is one, so the test only runs
    // without a terminal.
    if (isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal";
    EXPECT_EQ(79u, LayoutWidth());
}
