/*
 * Registers the "cli" subcommand, which passes its arguments to the command-line toolkit's Run
 * inside GuardMain. This lets option parsing, logging set-up and error reporting be observed from
 * outside. DemoInterface builds a fixed interface afresh for each run. DemoRunBody is the body
 * that Run calls with the parsed results, and it prints fixed-format lines that a caller can
 * compare.
 */
#include "Probe.h"

#include <iostream>
#include <stdexcept>
#include <vector>

#include <quorin/cli/CLI.h>
#include <quorin/logging/Logging.h>

namespace {

using namespace Quorin::CLI;

Interface DemoInterface()
{
    Interface interface{"cli-demo", "Demo of the toolkit.", "1.2.3"};
    interface.AddHelpOption(Option::DefaultHelpOption())
        .AddLogLevelOption(Option::DefaultLogLevelOption())
        .AddVerboseOption(Option::DefaultVerboseOption())
        .AddVersionOption(Option::DefaultVersionOption());

    // The defaults give four JSON types: an int, a floating value, a string limited to two
    // choices, and an unsigned value. The first name of each option is the key that Results is
    // indexed by, as in results["num_threads"].
    interface.AddOptionGroup(
        "General Options",
        {Option{"num_threads", {"n", "numThreads"}, "Number of threads; 0 means all.", 0, nullptr,
                OptionFlags::NONE},
         Option{"min_acc", {"minAcc"}, "Minimum accuracy of a read.", 0.95, nullptr,
                OptionFlags::NONE},
         Option{"mode", {"mode"}, "Speed of the run.", "fast", nlohmann::json{"fast", "slow"},
                OptionFlags::NONE},
         Option{"max_reads", {"maxReads"}, "Most reads to use.", 100u, nullptr,
                OptionFlags::NONE}});

    interface.AddPositionalArguments(
        {{"guide", "Guide file.", "GUIDE"}, {"input", "Input file.", "INPUT"}});

    ToolContract::TaskSpec task{"demo.tasks.cli_demo"};
    task.nproc = 0;
    // The tool contract exposes only num_threads and mode, under the labels given.
    task.options = {{"num_threads", "Threads"}, {"mode", "Mode"}};
    interface.AlternativeToolContractName("qrdemo");
    interface.EnableToolContract(ToolContract::ContractSpec{task});
    return interface;
}

int DemoRunBody(const Results& results)
{
    using namespace Quorin::Logging;
    // The current logger is replaced with one at the severity the parsed options chose, so the
    // "Done" line appears only when that severity lets INFO through.
    Logger::Current(new Logger{std::cerr, results.Severity()});
    HookFatalHandlers(Logger::Current());
    QR_LOG_INFO << "Done";

    const auto positional = results.PositionalArguments();
    std::cout << "positional:";
    for (const auto& argument : positional)
        std::cout << ' ' << argument;
    // dump() prints the JSON text of the value, for example "0" for the default.
    std::cout << "\nnum_threads: " << results["num_threads"].dump() << "\nrtc: ";
    if (results.IsFromRTC())
        std::cout << "1 " << results.NumProcessors() << '\n';
    else
        std::cout << "0 -\n";
    // Flushing before the possible throw makes the printed lines reach standard output ahead of
    // the toolkit's error report.
    std::cout.flush();

    // A second positional argument of "throw" (e.g. GUIDE throw) makes the body fail, so the way
    // Run and GuardMain report it can be seen.
    if (positional.size() > 1 && positional[1] == "throw") throw std::runtime_error("boom");
    return 0;
}

}  // namespace

// Runs the toolkit's run entry over a demo interface, as a program's main does.
PROBE_COMMAND("cli", "ARGS... (runs the command-line toolkit on a demo interface)",
              [](const Probe::Args& args) {
                  // argv[0] is the demo name, as a real main receives it.
                  std::vector<std::string> texts{"cli-demo"};
                  texts.insert(texts.end(), args.begin(), args.end());
                  // argv points into the buffers of `texts`, which lives until this lambda
                  // returns, after Run.
                  std::vector<char*> argv;
                  for (auto& text : texts)
                      argv.push_back(text.data());
                  // GuardMain's return value becomes the subcommand's exit status.
                  return GuardMain([&] {
                      return Run(static_cast<int>(argv.size()), argv.data(), DemoInterface(),
                                 DemoRunBody);
                  });
              });
