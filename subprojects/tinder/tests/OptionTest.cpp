/*
 * Tests the `Option` constructor's checks on ids and names, and how it normalises default, choices
 * and flags into its JSON form. It also covers copies, the four built-in options, and converting
 * an `OptionDefinition` into an `Option`. Every check reads the option back through
 * `ToJson().dump()`, so the expected strings fix both value types and key order, which
 * nlohmann::json's default object sorts alphabetically.
 */
#include <quorin/cli/Option.h>
#include <quorin/cli/OptionDefinition.h>

#include "CliTestSupport.h"

using namespace Quorin::CLI;
using CliTest::ExpectError;

TEST(Option, RefusesBadIdsAndNames)
{
    // Each case pairs a constructor call with the exact message it must throw. The id is checked
    // before the names. In the last case the first name, "=", already fails, so the second name,
    // "-y", which would fail for its leading '-', is never reached.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] { Option("", std::vector<std::string>{}, "", 1, nullptr, 0); },
         "CLI::Option: options must have at non-empty ID"},
        {[] { Option("id", std::vector<std::string>{}, "", 1, nullptr, 0); },
         "CLI::Option: options must have at least one name"},
        {[] { Option("id", {"ok", ""}, "", 1, nullptr, 0); },
         "CLI::Option: options cannot be empty"},
        {[] { Option("id", {"-x"}, "", 1, nullptr, 0); },
         "CLI::Option: options cannot start with '-'"},
        {[] { Option("id", {"/x"}, "", 1, nullptr, 0); },
         "CLI::Option: options cannot start with '/'"},
        {[] { Option("id", {"a=b"}, "", 1, nullptr, 0); },
         "CLI::Option: options cannot contain an '='"},
        {[] { Option("id", {"=", "-y"}, "", 1, nullptr, 0); },
         "CLI::Option: options cannot contain an '='"},
    };
    for (const auto& [action, message] : cases)
        ExpectError(action, message);
    // '-' and '/' are refused only as a name's first character; inside a name they are accepted.
    EXPECT_NO_THROW(Option("id", {"a-b", "a/b"}, "", 1, nullptr, 0));
}

TEST(Option, NormalisesDefaultChoicesAndFlags)
{
    // A null default becomes `defaultValue` false, which is how a switch shows up in the JSON.
    const Option sw{"id", {"s"}, "d", nullptr, nullptr, OptionFlags::NONE};
    EXPECT_EQ(R"({"choices":null,"defaultValue":false,"description":"d","hidden":false,"id":"id","names":["s"]})",
              sw.ToJson().dump());

    // An empty array, null and a scalar all come back as null choices; only a non-empty array
    // (next check) is kept as given.
    for (const auto& choices : {nlohmann::json::array(), nlohmann::json{}, nlohmann::json("a"),
                                nlohmann::json(3)})
        EXPECT_TRUE(Option("id", {"s"}, "", 1, choices, 0).ToJson()["choices"].is_null());
    EXPECT_EQ(nlohmann::json({7}), Option("id", {"s"}, "", 1, nlohmann::json{7}, 0).ToJson()["choices"]);

    // Only bit 0 of the flags decides `hidden`: 1 and 3 hide the option, 2 does not, and -1, with
    // every bit set, hides it.
    for (const auto& [flags, hidden] : std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {2, false}, {3, true}, {-1, true}})
        EXPECT_EQ(hidden, Option("id", {"s"}, "", 1, nullptr, flags).ToJson()["hidden"].get<bool>());
}

TEST(Option, CopiesNeverShare)
{
    const Option original{"a", {"a"}, "first", 1, nullptr, 0};
    Option copy{original};
    // Assigning a new option to the copy must leave the original's id untouched.
    copy = Option{"b", {"b"}, "second", 2, nullptr, 0};
    EXPECT_EQ("a", original.ToJson()["id"]);
    EXPECT_EQ("b", copy.ToJson()["id"]);
    // `ToJson` returns a reference into each object, so a temporary copy's JSON lives at a
    // different address than the original's.
    EXPECT_NE(&original.ToJson(), &Option{original}.ToJson());
}

TEST(Option, BuiltinsHaveTheirIdsNamesAndDefaults)
{
    struct Case
    {
        const Option& option;
        const char* json;
    };
    // `Case` holds a reference, which is valid only because the built-ins return objects that
    // outlive the vector; the last check shows each call returns the same instance.
    const std::vector<Case> cases = {
        {Option::DefaultHelpOption(),
         R"({"choices":null,"defaultValue":false,"description":"Output this help.","hidden":false,"id":"help","names":["h","help"]})"},
        {Option::DefaultLogLevelOption(),
         R"({"choices":null,"defaultValue":"INFO","description":"Set log level.","hidden":false,"id":"log_level","names":["log-level","logLevel"]})"},
        {Option::DefaultVerboseOption(),
         R"({"choices":null,"defaultValue":false,"description":"Use verbose output.","hidden":false,"id":"verbose","names":["v","verbose"]})"},
        {Option::DefaultVersionOption(),
         R"({"choices":null,"defaultValue":false,"description":"Output version info.","hidden":false,"id":"version","names":["version"]})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.json, c.option.ToJson().dump());
    EXPECT_EQ(&Option::DefaultHelpOption(), &Option::DefaultHelpOption());
}

TEST(OptionDefinition, BecomesAnOptionWithoutItsDisplayName)
{
    // The definition carries a display name that an `Option` has no field for; `ToOption` drops
    // it, and flag 1 makes the result hidden.
    const OptionDefinition definition{"min_length", {"l", "minLength"}, "Min length",
                                      "Shortest read.", 3000, nullptr, 1};
    EXPECT_EQ("Min length", definition.displayName);
    const Option option = OptionDefinition::ToOption(definition);
    EXPECT_EQ(R"({"choices":null,"defaultValue":3000,"description":"Shortest read.","hidden":true,"id":"min_length","names":["l","minLength"]})",
              option.ToJson().dump());

    // `ToOption` applies the same name checks as the `Option` constructor, with the same message.
    const OptionDefinition bad{"x", {"-x"}, "", "", 1, nullptr, 0};
    ExpectError([&] { OptionDefinition::ToOption(bad); },
                "CLI::Option: options cannot start with '-'");
}
