/*
 * Tests `internal::DispatchRun` and `Run`: which of help, version, emitting the tool contract,
 * reading a resolved contract, or the body runs, plus argv conversion and `GuardMain`.
 * `CapturedOutput` swaps `std::cout`'s buffer for a string stream so printed text can be compared.
 * `Dispatch` records the status, the output, whether the body ran and the positional arguments.
 * The body returns 7 from a command line and 40 plus `nproc` from a contract, so the status shows
 * which path ran.
 */
#include <quorin/cli/Run.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "CliTestSupport.h"

using namespace Quorin::CLI;

namespace {

// Captures standard output while alive.
class CapturedOutput
{
public:
    // `text_` is declared before `old_`, so it is built before its buffer is installed. The
    // destructor restores the old buffer before `text_` is destroyed.
    CapturedOutput() : old_{std::cout.rdbuf(text_.rdbuf())} {}
    ~CapturedOutput() { std::cout.rdbuf(old_); }
    std::string Text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

struct Outcome
{
    int status;
    std::string output;
    bool bodyCalled;
    std::vector<std::string> positional;
};

Outcome Dispatch(std::vector<std::string> arguments, const Interface& interface = CliTest::DemoInterface())
{
    arguments.insert(arguments.begin(), "demo");
    Outcome outcome{0, "", false, {}};
    CapturedOutput captured;
    outcome.status = internal::DispatchRun(arguments, interface, [&](const Results& results) {
        outcome.bodyCalled = true;
        outcome.positional = results.PositionalArguments();
        return results.IsFromRTC() ? 40 + results.NumProcessors() : 7;
    });
    // The text is read while the capture is still alive; its destructor restores `std::cout` when
    // `Dispatch` returns.
    outcome.output = captured.Text();
    return outcome;
}

}  // namespace

TEST(Run, HelpThenVersionThenToolContractThenBody)
{
    // Help wins even when given last. Its output starts with the usage line and ends with two
    // newlines.
    const Outcome help = Dispatch({"--version", "--emit-tool-contract", "-h"});
    EXPECT_EQ(0, help.status);
    EXPECT_FALSE(help.bodyCalled);
    EXPECT_EQ(0u, help.output.rfind("Usage: demo [options] GUIDE input\n", 0));
    EXPECT_EQ("\n\n", help.output.substr(help.output.size() - 2));

    // Version wins over emitting the tool contract, and the body is not run.
    const Outcome version = Dispatch({"--emit-tool-contract", "--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ("demo 1.0\n", version.output);

    // Emitting the contract wins over reading one, so the path "x" is never opened. The JSON
    // printed carries id "demo.tasks.demo".
    const Outcome contract = Dispatch({"--emit-tool-contract", "--resolved-tool-contract", "x"});
    EXPECT_EQ(0, contract.status);
    EXPECT_FALSE(contract.bodyCalled);
    EXPECT_EQ("demo.tasks.demo", nlohmann::json::parse(contract.output)["tool_contract_id"]);

    const Outcome body = Dispatch({"g", "i"});
    EXPECT_EQ(7, body.status);
    EXPECT_EQ("", body.output);
    EXPECT_EQ((std::vector<std::string>{"g", "i"}), body.positional);
}

TEST(Run, ResolvedToolContractReplacesTheCommandLine)
{
    // The temporary `ofstream` is destroyed, and so flushed, at the end of the statement, before
    // the file is read.
    const std::string path = ::testing::TempDir() + "/run-test-rtc.json";
    std::ofstream{path} << R"({"resolved_tool_contract": {"log_level": "INFO", "nproc": 3,
                               "input_files": ["a", "b"]}})";
    const Outcome fromFile = Dispatch({"--resolved-tool-contract", path, "g"});
    // 43 is 40 plus the contract's `nproc` of 3, and the contract's input files replace the
    // positional "g".
    EXPECT_EQ(43, fromFile.status);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), fromFile.positional);

    // When the contract file cannot be read, dispatch falls back to the command line: the body
    // returns 7 and sees only "g".
    const Outcome missing = Dispatch({"--resolved-tool-contract", path + ".missing", "g"});
    EXPECT_EQ(7, missing.status);
    EXPECT_EQ(std::vector<std::string>{"g"}, missing.positional);
}

TEST(Run, WithoutToolContractTheSwitchesAreUnknown)
{
    // The interface has a version option but no tool contract, so "--emit-tool-contract" is an
    // unknown option and throws.
    Interface interface{"x", "", "1"};
    interface.AddVersionOption(Option::DefaultVersionOption());
    EXPECT_EQ(7, Dispatch({"a"}, interface).status);
    EXPECT_EQ("x 1\n", Dispatch({"--version"}, interface).output);
    EXPECT_THROW(Dispatch({"--emit-tool-contract"}, interface), std::runtime_error);
}

TEST(Run, ConvertsArgvAndCallsTheBody)
{
    const Interface interface = CliTest::DemoInterface();
    std::string a0 = "demo", a1 = "-n", a2 = "5";
    // `argv` points into the strings' own buffers, which `data()` gives as non-const since C++17.
    char* argv[] = {a0.data(), a1.data(), a2.data()};
    int seen = -1;
    // `Run` returns the body's status and passes it the parsed value of "-n 5".
    EXPECT_EQ(3, Quorin::CLI::Run(3, argv, interface, [&](const Results& results) {
                  seen = results["num_threads"].get<int>();
                  return 3;
              }));
    EXPECT_EQ(5, seen);
    // An empty `RunBody` throws `std::bad_function_call` when `Run` calls it after parsing.
    EXPECT_THROW(Quorin::CLI::Run(3, argv, interface, RunBody{}), std::bad_function_call);
}

TEST(Run, GuardMainTurnsEarlyErrorsIntoStatusOne)
{
    // `GuardMain` passes a normal status through. A standard exception prints its message to
    // stderr and gives 1; anything else prints "unknown error" and gives 1.
    EXPECT_EQ(4, GuardMain([] { return 4; }));
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, GuardMain([]() -> int { throw std::runtime_error("bad option"); }));
    EXPECT_EQ(1, GuardMain([]() -> int { throw 5; }));
    EXPECT_EQ("bad option\nunknown error\n", testing::internal::GetCapturedStderr());
}
