/*
 * Builds `Results` directly from the demo interface and checks what it holds before and after the
 * stores the parser and contract reader make. The tests cover typed defaults, the echoed command
 * line, the tool-contract state, conversion of value text to the default's type, choice checks,
 * severity tracking, switch marking and copy independence. Each test starts from a fresh
 * `Results`, so every stored value comes from the test itself.
 */
#include <quorin/cli/Results.h>

#include <cstdint>
#include <limits>

#include "CliTestSupport.h"

using namespace Quorin::CLI;
using CliTest::ExpectError;

TEST(Results, StartFromTheDefaults)
{
    // `InputCommandLine` joins the arguments with single spaces and no quoting, so "b c" cannot be
    // told apart from two arguments.
    const Results results{CliTest::DemoInterface(), {"a", "b c", "d"}};
    EXPECT_TRUE(results["num_threads"].is_number_integer());
    EXPECT_TRUE(results["max_reads"].is_number_unsigned());
    EXPECT_TRUE(results["min_acc"].is_number_float());
    EXPECT_EQ(nlohmann::json(""), results["rtc_provided"]);
    EXPECT_EQ("a b c d", results.InputCommandLine());
    EXPECT_EQ("", Results{CliTest::DemoInterface()}.InputCommandLine());
    EXPECT_FALSE(results.IsFromRTC());
    EXPECT_EQ("demo", results.EffectiveInterface().ApplicationName());

    // An id without an entry reads as null, which a typed read refuses.
    EXPECT_TRUE(results["no_such_option"].is_null());
    EXPECT_THROW(results["no_such_option"].get<int>(), nlohmann::json::type_error);
}

TEST(Results, NumProcessorsOnlyFromAResolvedToolContract)
{
    Results results{CliTest::DemoInterface()};
    ExpectError([&] { results.NumProcessors(); },
                "Quorin::CLI::Results - NumProcessors() available from resolved tool contract "
                "only. Use IsFromRTC() to check before calling this method.");
    // `NumProcessors` throws until `IsFromRTC(true)` is set; the setters return the object, so the
    // calls chain.
    results.IsFromRTC(true).NumProcessors(8);
    EXPECT_EQ(8, results.NumProcessors());
}

TEST(Results, StoreValueTextConvertsWholeNumbersOnly)
{
    struct Case
    {
        std::string id;
        std::string text;
        nlohmann::json expected;  // null: refused
    };
    // Expected floats are a float widened to double, because `min_acc` text is parsed in single
    // precision. Integers accept a leading space and '+' but refuse any trailing character,
    // including a space. Text past the int64 range clamps to its maximum, and "-1" for unsigned
    // `max_reads` wraps to the uint64 maximum. `label` is text, so anything is stored verbatim.
    const float pointNineNine = 0.99f;
    const std::vector<Case> cases = {
        {"num_threads", "12", 12},
        {"num_threads", " +7", 7},
        {"num_threads", "-3", -3},
        {"num_threads", "99999999999999999999", std::numeric_limits<std::int64_t>::max()},
        {"num_threads", "12abc", nullptr},
        {"num_threads", "abc", nullptr},
        {"num_threads", "", nullptr},
        {"num_threads", "1.5", nullptr},
        {"num_threads", "4 ", nullptr},
        {"max_reads", "-1", std::numeric_limits<std::uint64_t>::max()},
        {"max_reads", "1k", nullptr},
        {"min_acc", "0.99", static_cast<double>(pointNineNine)},
        {"min_acc", "1e-5", static_cast<double>(1e-5f)},
        {"min_acc", "0.9x", nullptr},
        {"label", "12abc", "12abc"},
    };
    for (const auto& c : cases) {
        Results results{CliTest::DemoInterface()};
        if (c.expected.is_null()) {
            ExpectError([&] { results.StoreValueText(c.id, c.text); },
                        "Quorin::CLI::Results - invalid number for option " + c.id + ": \"" +
                            c.text + "\"");
        } else {
            results.StoreValueText(c.id, c.text);
            EXPECT_EQ(c.expected, results[c.id]) << c.id << " " << c.text;
            EXPECT_EQ(c.expected.type(), results[c.id].type()) << c.id << " " << c.text;
        }
    }
    // Single precision, widened: not the double nearest to 0.99.
    Results results{CliTest::DemoInterface()};
    results.StoreValueText("min_acc", "0.99");
    EXPECT_GT(results["min_acc"].get<double>(), 0.99);

    // `help` is a boolean switch, which `StoreValueText` has no conversion for; it gets the same
    // "unknown type" message as an id with no option.
    ExpectError([&] { results.StoreValueText("help", "1"); },
                "Quorin::CLI::Results - unknown type for option: help");
    ExpectError([&] { results.StoreValueText("undefined", "1"); },
                "Quorin::CLI::Results - unknown type for option: undefined");
}

TEST(Results, StoreValueEnforcesChoicesAndFollowsTheLogLevel)
{
    Results results{CliTest::DemoInterface()};
    // `level` allows 1, 2 and 3. The double 3.0 matches because JSON numbers compare by value,
    // while the string "2" does not.
    results.StoreValue("level", 2);
    results.StoreValue("level", 3.0);  // numbers compare by value
    ExpectError([&] { results.StoreValue("level", "2"); },
                "Quorin::CLI::Results - encountered unsupported value: \"2\" for level\n  Valid "
                "choices are: [1,2,3]");
    // An id with no option behind it is stored without any check.
    results.StoreValue("anything", nlohmann::json::array());  // no option, no choices
    // Text from the command line that is not UTF-8 still gets the choice message.
    ExpectError([&] { results.StoreValueText("mode", "f\xffst"); },
                "Quorin::CLI::Results - encountered unsupported value: \"f\xef\xbf\xbdst\" for "
                "mode\n  Valid choices are: [\"fast\",\"slow\"]");

    // Severity follows only `log_level`: the same text stored under `label` leaves it at INFO. A
    // number under `log_level` throws `type_error`.
    results.StoreValue("label", "DEBUG");
    EXPECT_EQ(Quorin::Logging::LogSeverity::INFO, results.Severity());
    results.StoreValue("log_level", "DEBUG");
    EXPECT_EQ(Quorin::Logging::LogSeverity::DEBUG, results.Severity());
    EXPECT_THROW(results.StoreValue("log_level", 3), nlohmann::json::type_error);
}

TEST(Results, MarkSwitchSeenTouchesBooleansOnly)
{
    Results results{CliTest::DemoInterface()};
    // `MarkSwitchSeen` changes only boolean entries; the text and number entries keep their
    // defaults.
    results.MarkSwitchSeen("label").MarkSwitchSeen("num_threads").MarkSwitchSeen("verbose");
    EXPECT_EQ(nlohmann::json(""), results["label"]);
    EXPECT_EQ(nlohmann::json(0), results["num_threads"]);
    EXPECT_EQ(nlohmann::json(true), results["verbose"]);
}

TEST(Results, CopiesAreIndependent)
{
    // Changes to the copy leave the original alone, and move assignment carries the copy's values
    // into the original.
    Results original{CliTest::DemoInterface()};
    Results copy{original};
    copy.StoreValue("num_threads", 9).AppendPositional("p");
    EXPECT_EQ(nlohmann::json(0), original["num_threads"]);
    EXPECT_TRUE(original.PositionalArguments().empty());
    original = std::move(copy);
    EXPECT_EQ(nlohmann::json(9), original["num_threads"]);
}
