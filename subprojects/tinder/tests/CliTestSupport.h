#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <quorin/cli/CLI.h>

namespace CliTest {

/// Runs `action` and checks that it throws an E with exactly `message`.
template <typename E = std::exception>
void ExpectError(const std::function<void()>& action, const std::string& message)
{
    try {
        action();
        ADD_FAILURE() << "nothing thrown; expected: " << message;
    } catch (const E& e) {
        EXPECT_EQ(message, e.what());
    }
}

/// An interface like a program's: the four built-ins, one group of options
/// of each value type, two positional arguments and a tool contract.
inline Quorin::CLI::Interface DemoInterface()
{
    using namespace Quorin::CLI;
    Interface interface{"demo", "Demo program.", "1.0"};
    interface.AddHelpOption(Option::DefaultHelpOption())
        .AddLogLevelOption(Option::DefaultLogLevelOption())
        .AddVerboseOption(Option::DefaultVerboseOption())
        .AddVersionOption(Option::DefaultVersionOption());
    interface.AddOptionGroup(
        "General Options",
        {Option{"num_threads", {"n", "numThreads"}, "Threads.", 0, nullptr, OptionFlags::NONE},
         Option{"min_acc", {"minAcc"}, "Accuracy.", 0.95, nullptr, OptionFlags::NONE},
         Option{"mode", {"mode"}, "Mode.", "fast", nlohmann::json{"fast", "slow"},
                OptionFlags::NONE},
         Option{"max_reads", {"maxReads"}, "Reads.", 100u, nullptr, OptionFlags::NONE},
         Option{"label", {"l", "label"}, "Label.", "", nullptr, OptionFlags::NONE},
         Option{"level", {"level"}, "Level.", 2, nlohmann::json{1, 2, 3}, OptionFlags::NONE}});
    interface.AddPositionalArguments({{"guide", "Guide file.", "GUIDE"}, {"input", "Input.", ""}});
    ToolContract::TaskSpec task{"demo.tasks.demo"};
    task.options = {{"num_threads", "Threads"}};
    interface.EnableToolContract(ToolContract::ContractSpec{task});
    return interface;
}

}  // namespace CliTest
