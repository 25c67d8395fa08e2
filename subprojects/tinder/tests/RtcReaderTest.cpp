/*
 * Feeds resolved tool contract documents to `RtcReader::Read` through a string stream and checks
 * how their options, log level, processor count and files land in `Results`, and which malformed
 * documents raise which nlohmann::json errors. `Read` uses the demo interface unless told
 * otherwise. `WithFileOptions` builds an interface that maps the first output file to the `report`
 * option. `Contract` wraps the given members in a contract that already holds the required
 * `log_level` and `nproc`.
 */
#include <quorin/cli/RtcReader.h>

#include <sstream>

#include "CliTestSupport.h"

using namespace Quorin::CLI;
using CliTest::ExpectError;

namespace {

Interface WithFileOptions()
{
    // The interface gets a log-level option and two options in group "G", then enables the tool
    // contract with one task.
    Interface copy{"demo", "", ""};
    copy.AddLogLevelOption(Option::DefaultLogLevelOption());
    copy.AddOption(Option{"report", {"report"}, "", "", nullptr, 0}, "G");
    copy.AddOption(Option{"mode", {"mode"}, "", "fast", nlohmann::json{"fast", "slow"}, 0}, "G");
    ToolContract::TaskSpec task{"t"};
    // Output file index 0 is stored under the `report` option instead of becoming positional.
    task.outputFileOptions = {{0, "report"}};
    copy.EnableToolContract(ToolContract::ContractSpec{task});
    return copy;
}

Results Read(const std::string& document, const Interface& interface = CliTest::DemoInterface())
{
    std::istringstream in{document};
    return ToolContract::RtcReader{interface}.Read(in);
}

std::string Contract(const std::string& members)
{
    // With no members the contract holds only `log_level` and `nproc`; otherwise the members
    // follow after a comma.
    return R"({"resolved_tool_contract": {"log_level": "INFO", "nproc": 1)" +
           (members.empty() ? "" : ", " + members) + "}}";
}

}  // namespace

TEST(RtcReader, StoresOptionsUnderTheThirdPartOfTheirIds)
{
    // Each option key must have three dot-separated parts, and only the third is used as the id.
    // The first two may be anything, even empty, as in "a..num_threads".
    const Results results =
        Read(Contract(R"("options": {"x.task_options.min_length": 500, "a..num_threads": 3,
                                     "demo.task_options.mode": "slow"})"));
    EXPECT_EQ(nlohmann::json(500), results["min_length"]);
    EXPECT_EQ(nlohmann::json(3), results["num_threads"]);
    EXPECT_EQ(nlohmann::json("slow"), results["mode"]);
    EXPECT_TRUE(results.IsFromRTC());
    // A contract read has no command line, so `InputCommandLine` stays empty.
    EXPECT_EQ("", results.InputCommandLine());

    // The contract's JSON type is kept, not the default's.
    EXPECT_TRUE(Read(Contract(R"("options": {"a.b.min_acc": 1})"))["min_acc"].is_number_integer());

    // A key with one, two or four parts, the empty key, and "." (two empty parts) all fail with
    // the key quoted.
    for (const std::string key : {"num_threads", "a.b.c.d", "", ".", "a.b"})
        ExpectError([&] { Read(Contract(R"("options": {")" + key + R"(": 1})")); },
                    "Quorin::CLI - unexpected option ID format: " + key);
    // Choices are still enforced on contract values.
    ExpectError([] { Read(Contract(R"("options": {"a.b.mode": "medium"})")); },
                "Quorin::CLI::Results - encountered unsupported value: \"medium\" for mode\n  "
                "Valid choices are: [\"fast\",\"slow\"]");
}

TEST(RtcReader, LogLevelAndProcessors)
{
    // Severity comes from the contract's own `log_level` (WARN), not from a `log_level` option
    // inside it. `nproc` fills `NumProcessors`, while `num_threads` keeps its default 0.
    const Results results = Read(
        R"({"resolved_tool_contract": {"options": {"a.b.log_level": "DEBUG"}, "log_level": "WARN", "nproc": 8}})");
    EXPECT_EQ(Quorin::Logging::LogSeverity::WARN, results.Severity());
    EXPECT_EQ(8, results.NumProcessors());
    EXPECT_EQ(nlohmann::json(0), results["num_threads"]);

    // The test expects `nproc` to wrap as a 16-bit count after truncating toward zero: 65537 gives
    // 1, -1 gives 65535, 2.9 gives 2, -1.5 gives 65535, and true gives 1.
    for (const auto& [nproc, expected] : std::vector<std::pair<std::string, int>>{
             {"65537", 1}, {"-1", 65535}, {"2.9", 2}, {"-1.5", 65535}, {"65537.5", 1}, {"1e300", 0},
             {"true", 1}})
        EXPECT_EQ(expected,
                  Read(R"({"resolved_tool_contract": {"log_level": "INFO", "nproc": )" + nproc +
                       "}}")
                      .NumProcessors());

    // A missing `log_level`, a number as `log_level`, a missing `nproc`, and `nproc` given as a
    // string all raise `type_error`.
    EXPECT_THROW(Read(R"({"resolved_tool_contract": {"nproc": 1}})"), nlohmann::json::type_error);
    EXPECT_THROW(Read(R"({"resolved_tool_contract": {"log_level": 2, "nproc": 1}})"),
                 nlohmann::json::type_error);
    EXPECT_THROW(Read(R"({"resolved_tool_contract": {"log_level": "INFO"}})"),
                 nlohmann::json::type_error);
    EXPECT_THROW(Read(R"({"resolved_tool_contract": {"log_level": "INFO", "nproc": "8"}})"),
                 nlohmann::json::type_error);
    // Log level names are case-sensitive, so "info" is refused.
    ExpectError([] { Read(R"({"resolved_tool_contract": {"log_level": "info", "nproc": 1}})"); },
                "invalid log level");
}

TEST(RtcReader, FilesBecomeOptionsOrPositionalArguments)
{
    // Without a file option mapping, input files become positional arguments in order.
    const Results plain = Read(Contract(R"("input_files": ["g.fa", "in.xml"])"));
    EXPECT_EQ((std::vector<std::string>{"g.fa", "in.xml"}), plain.PositionalArguments());

    // The first output file goes to `report`; the remaining output, o.fq, is appended after the
    // input files.
    const Results mapped =
        Read(Contract(R"("input_files": ["in.xml"], "output_files": ["out.csv", "o.fq"])"),
             WithFileOptions());
    EXPECT_EQ(nlohmann::json("out.csv"), mapped["report"]);
    EXPECT_EQ((std::vector<std::string>{"in.xml", "o.fq"}), mapped.PositionalArguments());

    EXPECT_TRUE(Read(Contract(R"("output_files": [])")).PositionalArguments().empty());
    // An empty object for `input_files` and an empty array for `options` are accepted as having no
    // entries.
    EXPECT_TRUE(Read(Contract(R"("input_files": {}, "options": [])")).PositionalArguments().empty());
}

TEST(RtcReader, MalformedDocumentsAreErrors)
{
    // Unbalanced and trailing text are parse errors; a top-level array and a number as the
    // contract are type errors.
    EXPECT_THROW(Read("{"), nlohmann::json::parse_error);
    EXPECT_THROW(Read(R"({"a": 1} x)"), nlohmann::json::parse_error);
    EXPECT_THROW(Read("[1]"), nlohmann::json::type_error);
    EXPECT_THROW(Read(R"({"resolved_tool_contract": 3})"), nlohmann::json::type_error);
    EXPECT_THROW(Read(Contract(R"("options": "x")")), nlohmann::json::invalid_iterator);
    EXPECT_THROW(Read(Contract(R"("options": [1])")), nlohmann::json::invalid_iterator);
    EXPECT_THROW(Read(Contract(R"("input_files": "in.xml")")), nlohmann::json::type_error);
    EXPECT_THROW(Read(Contract(R"("input_files": {"a": "b"})")), nlohmann::json::type_error);
    EXPECT_THROW(Read(Contract(R"("input_files": [3])")), nlohmann::json::type_error);
    // An empty document has no log level.
    EXPECT_THROW(Read("null"), nlohmann::json::type_error);

    // Deep nesting is refused while parsing, before any value is copied (a
    // million levels overflowed the stack); a hundred levels still read.
    const auto nested = [](size_t levels) {
        // The depth counts from the document root. The outer object, `resolved_tool_contract` and
        // `options` make 3 levels, so 97 brackets reach exactly 100, which is still accepted.
        return Contract(R"("options": {"a.b.num_threads": )" + std::string(levels, '[') +
                        std::string(levels, ']') + "}");
    };
    ExpectError([&] { Read(nested(1000000)); },
                "Quorin::CLI - resolved tool contract nested deeper than 100 levels");
    EXPECT_TRUE(Read(nested(97))["num_threads"].is_array());

    // Reading a contract with an interface that never enabled the tool contract throws.
    const Interface noContract{"x", "", ""};
    ExpectError([&] { Read(Contract(""), noContract); },
                "CLI::Interface - requesting tool contract config for an interface that has not "
                "enabled this feature.");
}
