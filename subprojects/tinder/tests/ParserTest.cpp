/*
 * Runs `Parser` over the demo interface from the test support file and checks the `Results` it
 * builds. The tests cover defaults, positional arguments, every form a value can take, conversion
 * to the default's type, switch clusters, and the exact messages for bad input. `Parse` prepends
 * the program name because the parser requires it as the first argument. `ExpectParseError` wraps
 * that in the shared error check.
 */
#include <quorin/cli/Parser.h>

#include <cmath>
#include <limits>

#include "CliTestSupport.h"

using namespace Quorin::CLI;
using CliTest::ExpectError;

namespace {

Results Parse(std::vector<std::string> arguments)
{
    // The parser treats the first argument as the program name and refuses an empty list (checked
    // below), so every test's arguments start after it.
    arguments.insert(arguments.begin(), "demo");
    return Parser{CliTest::DemoInterface()}.Parse(arguments);
}

void ExpectParseError(const std::vector<std::string>& arguments, const std::string& message)
{
    ExpectError([&] { Parse(arguments); }, message);
}

}  // namespace

TEST(Parser, ProgramNameAloneKeepsEveryDefault)
{
    const Results results = Parse({});
    EXPECT_TRUE(results.PositionalArguments().empty());
    EXPECT_EQ("demo", results.InputCommandLine());
    EXPECT_EQ(nlohmann::json(0), results["num_threads"]);
    EXPECT_EQ(nlohmann::json(false), results["help"]);
    EXPECT_EQ(nlohmann::json("INFO"), results["log_level"]);
    EXPECT_EQ(Quorin::Logging::LogSeverity::INFO, results.Severity());
    ExpectError([] { Parser{CliTest::DemoInterface()}.Parse({}); },
                "CLI::Parser - received an empty argument list (should have at least the program "
                "name)");
}

TEST(Parser, DoubleDashEndsOptions)
{
    // After the first "--", every argument is positional, including dashed words and a second
    // "--". `verbose` therefore stays false.
    const Results results = Parse({"a", "--", "-b", "--c", "--"});
    EXPECT_EQ((std::vector<std::string>{"a", "-b", "--c", "--"}), results.PositionalArguments());
    EXPECT_EQ(nlohmann::json(false), results["verbose"]);
    // An empty string and a lone "-" are positional arguments, not options.
    EXPECT_EQ((std::vector<std::string>{"", "-", "x"}), Parse({"", "-", "x"}).PositionalArguments());
}

TEST(Parser, EveryValueFormGivesTheSameValue)
{
    // The forms are a long name with a separate or '='-joined value, a short name likewise, a
    // short name with the value glued on ("-n4"), a short name after two dashes, and a cluster
    // "-vn4" where v is a switch and n takes the rest. The integer check shows the text is
    // converted, not kept.
    const std::vector<std::vector<std::string>> forms = {
        {"--numThreads", "4"}, {"--numThreads=4"}, {"-n", "4"}, {"-n=4"},
        {"-n4"},               {"--n", "4"},       {"--n=4"},   {"-vn4"}};
    for (const auto& form : forms) {
        const Results results = Parse(form);
        EXPECT_EQ(nlohmann::json(4), results["num_threads"]) << form[0];
        EXPECT_TRUE(results["num_threads"].is_number_integer());
    }
    // An argument that follows an option taking a value is its value even when it looks like an
    // option, so "-3" is a number here.
    EXPECT_EQ(nlohmann::json(-3), Parse({"--numThreads", "-3"})["num_threads"]);
    // The next argument is taken verbatim, even "--".
    EXPECT_EQ(nlohmann::json("--"), Parse({"--label", "--"})["label"]);
    // Only the first '=' splits name from value; "-l=" gives the empty string.
    EXPECT_EQ(nlohmann::json("a=b"), Parse({"--label=a=b"})["label"]);
    EXPECT_EQ(nlohmann::json(""), Parse({"-l="})["label"]);
    // The last of several values wins; interleaving keeps positional order.
    const Results twice = Parse({"x", "-n", "1", "y", "--numThreads=2", "z"});
    EXPECT_EQ(nlohmann::json(2), twice["num_threads"]);
    EXPECT_EQ((std::vector<std::string>{"x", "y", "z"}), twice.PositionalArguments());
}

TEST(Parser, ConvertsToTheDefaultsType)
{
    // The stored JSON type follows each option's default: unsigned for `max_reads`, floating point
    // for `min_acc`, text for `mode`.
    const Results results = Parse({"--maxReads", "7", "--minAcc", "0.5", "--mode", "slow"});
    EXPECT_TRUE(results["max_reads"].is_number_unsigned());
    EXPECT_EQ(7u, results["max_reads"].get<unsigned>());
    EXPECT_TRUE(results["min_acc"].is_number_float());
    EXPECT_EQ(0.5, results["min_acc"].get<double>());
    EXPECT_EQ("slow", results["mode"].get<std::string>());
}

TEST(Parser, Switches)
{
    // Switches can be clustered and repeated; repeating leaves them true. A switch given an '='
    // value is refused, and the message quotes the token as written, for example "-hv".
    const Results results = Parse({"-vh", "--version", "--version"});
    EXPECT_EQ(nlohmann::json(true), results["verbose"]);
    EXPECT_EQ(nlohmann::json(true), results["help"]);
    EXPECT_EQ(nlohmann::json(true), results["version"]);
    ExpectParseError({"-v=1"}, "CLI::Parser - unexpected value after -v");
    ExpectParseError({"-hv=1"}, "CLI::Parser - unexpected value after -hv");
    ExpectParseError({"--verbose=true"}, "CLI::Parser - unexpected value after --verbose");
}

TEST(Parser, Errors)
{
    // In "-vn" the value-taking n ends the cluster with nothing after it. "-5" outside a value
    // position is looked up as option name "5", "--=x" as the empty name, and "-vx" reports only
    // the unknown letter. In "-n=", n gets the empty string, which fails number conversion.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--numThreads"}, "CLI::Parser - missing value after --numThreads"},
        {{"g", "-n"}, "CLI::Parser - missing value after -n"},
        {{"-vn"}, "CLI::Parser - missing value after -vn"},
        {{"--help", "--unknown"}, "CLI::Interface - unknown option name: unknown"},
        {{"-5"}, "CLI::Interface - unknown option name: 5"},
        {{"--=x"}, "CLI::Interface - unknown option name: "},
        {{"-vx"}, "CLI::Interface - unknown option name: x"},
        {{"--logLevel=LOUD"}, "invalid log level"},
        {{"--mode", "medium"},
         "Quorin::CLI::Results - encountered unsupported value: \"medium\" for mode\n  Valid "
         "choices are: [\"fast\",\"slow\"]"},
        // A long name after one '-' is a cluster: n takes "umThreads".
        {{"-numThreads", "4"},
         "Quorin::CLI::Results - invalid number for option num_threads: \"umThreads\""},
        {{"-n="}, "Quorin::CLI::Results - invalid number for option num_threads: \"\""},
    };
    for (const auto& [arguments, message] : cases)
        ExpectParseError(arguments, message);
    // A bad log level is reported as `std::invalid_argument`.
    EXPECT_THROW(Parse({"--logLevel=LOUD"}), std::invalid_argument);
}

TEST(Parser, LogLevelFollowsTheOption)
{
    const Results results = Parse({"--logLevel=DEBUG"});
    EXPECT_EQ(nlohmann::json("DEBUG"), results["log_level"]);
    EXPECT_EQ(Quorin::Logging::LogSeverity::DEBUG, results.Severity());
    // "--log-level" is the other name of `log_level`, and "WARNING" maps to WARN severity.
    EXPECT_EQ(Quorin::Logging::LogSeverity::WARN,
              Parse({"--log-level", "WARNING"}).Severity());
}

TEST(Parser, EachParseStartsAfresh)
{
    // One parser is reused; the second parse sees none of the first's values, and the first
    // `Results` is unaffected by the second parse.
    Parser parser{CliTest::DemoInterface()};
    const Results first = parser.Parse({"demo", "-n", "3", "a"});
    const Results second = parser.Parse({"demo", "b"});
    EXPECT_EQ(nlohmann::json(0), second["num_threads"]);
    EXPECT_EQ(std::vector<std::string>{"b"}, second.PositionalArguments());
    EXPECT_EQ(nlohmann::json(3), first["num_threads"]);
}
