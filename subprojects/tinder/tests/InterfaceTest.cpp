/*
 * Exercises Interface, the registry a program fills with option groups, options, positional
 * arguments and built-in slots for help, log level, verbose, version and tool contract. It also
 * covers the TaskSpec and ContractSpec values behind the tool contract. The tests fix the exact
 * error texts, which registrations survive a refused one, the order in which groups are reported,
 * and how names map to option ids and to whether a value is expected. They also check that a
 * copied Interface or ContractSpec is independent of its source. Opt builds a plain option whose
 * description is derived from its id.
 */
#include <quorin/cli/Interface.h>

#include "CliTestSupport.h"

using namespace Quorin::CLI;
using CliTest::ExpectError;

namespace {

// Builds an option with description id + " text", no choices and no flags; its default is 1 unless
// one is given.
Option Opt(const std::string& id, std::initializer_list<std::string> names,
           nlohmann::json def = 1)
{
    return Option{id, names, id + " text", std::move(def), nullptr, OptionFlags::NONE};
}

}  // namespace

TEST(Interface, NeedsAnApplicationName)
{
    // An empty application name is refused at construction with a std::runtime_error carrying this
    // text. An interface with a name but nothing else starts with no groups, no options and the
    // tool contract off.
    ExpectError([] { Interface("", "d", "1"); },
                "CLI::Interface - application name must not be empty");
    EXPECT_THROW(Interface("", "d", "1"), std::runtime_error);
    const Interface bare{"x", "", ""};
    EXPECT_EQ("x", bare.ApplicationName());
    EXPECT_TRUE(bare.OptionGroupNames().empty());
    EXPECT_TRUE(bare.RegisteredOptions().empty());
    EXPECT_FALSE(bare.IsToolContractEnabled());
}

TEST(Interface, RefusesADuplicateNameAndStaysAsItWas)
{
    Interface interface{"x", "", ""};
    interface.AddOption(Opt("a", {"a", "alpha"}), "G");
    // Names are checked across all groups, so "alpha" held by option a refuses option b. Its other
    // name "beta" is not kept either, and group H is never created.
    ExpectError([&] { interface.AddOption(Opt("b", {"beta", "alpha"}), "H"); },
                "CLI::Interface - duplicate option name:alpha");
    EXPECT_EQ(1u, interface.RegisteredOptions().size());
    EXPECT_FALSE(interface.HasOptionRegistered("beta"));
    EXPECT_EQ(std::vector<std::string>{"G"}, interface.OptionGroupNames());

    // Within a group, options before the refused one stay.
    EXPECT_THROW(interface.AddOptionGroup("K", {Opt("c", {"c"}), Opt("d", {"a"})}),
                 std::runtime_error);
    // Option d clashes on "a", but c, added earlier in the same call, stays registered.
    EXPECT_TRUE(interface.HasOptionRegistered("c"));
    // A name listed twice in one option is registered once.
    EXPECT_NO_THROW(interface.AddOption(Opt("e", {"e", "e"}), "K"));
}

TEST(Interface, GroupsKeepOrderOfFirstUse)
{
    Interface interface{"x", "", ""};
    // AddOption returns the interface, so calls chain. Groups are listed in the order they first
    // appear, and reusing "One" appends c after a instead of creating a second group.
    interface.AddOption(Opt("a", {"a"}), "One")
        .AddOption(Opt("b", {"b"}), "Two")
        .AddOption(Opt("c", {"c"}), "One");
    EXPECT_EQ((std::vector<std::string>{"One", "Two"}), interface.OptionGroupNames());
    const auto one = interface.GroupOptions("One");
    ASSERT_EQ(2u, one.size());
    EXPECT_EQ("a", one[0].ToJson()["id"]);
    EXPECT_EQ("c", one[1].ToJson()["id"]);
    // An unknown group surfaces std::out_of_range from a map lookup rather than the interface's
    // own error text.
    ExpectError<std::out_of_range>([&] { interface.GroupOptions("Three"); }, "map::at");
}

TEST(Interface, AnswersNameQueries)
{
    const Interface interface = CliTest::DemoInterface();
    // Flags such as help, version and emit-tool-contract take no value. Log level under either
    // spelling, resolved-tool-contract and the demo's own options do.
    const std::vector<std::pair<std::string, bool>> expects = {
        {"h", false},        {"help", false},       {"v", false},
        {"version", false},  {"emit-tool-contract", false},
        {"log-level", true}, {"logLevel", true},    {"resolved-tool-contract", true},
        {"n", true},         {"minAcc", true}};
    for (const auto& [name, takesValue] : expects)
        EXPECT_EQ(takesValue, interface.ExpectsValue(name)) << name;
    // Any of an option's names maps back to its id, so both numThreads and n give num_threads.
    // Lookup is case-sensitive, so N is unknown.
    EXPECT_EQ("num_threads", interface.OptionIdFor("numThreads"));
    EXPECT_EQ("num_threads", interface.OptionIdFor("n"));
    ExpectError([&] { interface.OptionIdFor("N"); }, "CLI::Interface - unknown option name: N");
    ExpectError([&] { interface.ExpectsValue("nope"); },
                "CLI::Interface - unknown option name: nope");
    // OptionChoices returns null both for an unknown id and for an option without choices, instead
    // of throwing.
    EXPECT_TRUE(interface.OptionChoices("no_such_id").is_null());
    EXPECT_TRUE(interface.OptionChoices("num_threads").is_null());
    EXPECT_EQ(nlohmann::json({"fast", "slow"}), interface.OptionChoices("mode"));
    // Positional arguments keep their declared order, so at(1) is the second one.
    EXPECT_EQ("input", interface.RegisteredPositionalArgs().at(1).syntax);
}

TEST(Interface, BuiltinSlots)
{
    Interface interface{"x", "", ""};
    // Each built-in accessor throws until its slot is filled, and ToolContractConfig throws until
    // EnableToolContract is called.
    ExpectError([&] { interface.HelpOption(); },
                "CLI::Interface - help option requested, but not registered");
    ExpectError([&] { interface.LogLevelOption(); },
                "CLI::Interface - log level option requested, but not registered");
    ExpectError([&] { interface.VerboseOption(); },
                "CLI::Interface - verbose option requested, but not registered");
    ExpectError([&] { interface.VersionOption(); },
                "CLI::Interface - version option requested, but not registered");
    ExpectError([&] { interface.ToolContractConfig(); },
                "CLI::Interface - requesting tool contract config for an interface that has not "
                "enabled this feature.");

    interface.AddHelpOption(Option::DefaultHelpOption());
    EXPECT_TRUE(interface.HasHelpOptionRegistered());
    EXPECT_FALSE(interface.HasVersionOptionRegistered());
    // AddHelpOption files the help option under the group "Options".
    EXPECT_EQ(std::vector<std::string>{"Options"}, interface.OptionGroupNames());

    // The slot takes the second option even though its registration fails.
    const Option other{"other_help", {"h"}, "", false, nullptr, 0};
    EXPECT_THROW(interface.AddHelpOption(other), std::runtime_error);
    // HelpOption therefore now returns other_help, even though its name h clashed with the
    // registered help option.
    EXPECT_EQ("other_help", interface.HelpOption().ToJson()["id"]);

    interface.EnableToolContract(ToolContract::ContractSpec{ToolContract::TaskSpec{"t"}});
    // Enabling the tool contract registers an emit-tool-contract option, so a second enable fails
    // on that name and task id "t" from the first call is kept.
    ExpectError(
        [&] {
            interface.EnableToolContract(ToolContract::ContractSpec{ToolContract::TaskSpec{"u"}});
        },
        "CLI::Interface - duplicate option name:emit-tool-contract");
    EXPECT_EQ("t", interface.ToolContractConfig().task.taskId);
}

TEST(Interface, CopiesAreDeepAndComplete)
{
    Interface original = CliTest::DemoInterface();
    original.AlternativeToolContractName("alt");
    Interface copy{original};
    EXPECT_EQ("alt", copy.AlternativeToolContractName());
    EXPECT_TRUE(copy.IsToolContractEnabled());
    EXPECT_TRUE(copy.HasLogLevelOptionRegistered());
    // AlternativeToolContractName with an argument sets the name and returns the interface,
    // allowing the chain; with no argument it reads the name back.
    copy.AddOption(Opt("extra", {"extra"}), "New").AlternativeToolContractName("changed");
    EXPECT_FALSE(original.HasOptionRegistered("extra"));
    EXPECT_EQ("alt", original.AlternativeToolContractName());
    // Different addresses for the first option's JSON show that the copy holds its own Option
    // objects.
    EXPECT_NE(&original.RegisteredOptions()[0].ToJson(), &copy.RegisteredOptions()[0].ToJson());
}

TEST(ContractSpec, DefaultsAndCopies)
{
    const ToolContract::TaskSpec task{"id"};
    // A TaskSpec built from an id alone defaults to one process, distributed, STANDARD kind and
    // empty lists.
    EXPECT_EQ(1, task.nproc);
    EXPECT_TRUE(task.isDistributed);
    EXPECT_EQ(ToolContract::TaskKind::STANDARD, task.taskType);
    EXPECT_TRUE(task.options.empty() && task.inputTypes.empty() && task.outputTypes.empty() &&
                task.resourceTypes.empty() && task.inputFileOptions.empty() &&
                task.outputFileOptions.empty());

    ToolContract::ContractSpec contract{task};
    contract.driver.env["A"] = "1";
    const ToolContract::ContractSpec copy = contract;
    contract.driver.env["B"] = "2";
    // ContractSpec copies by value: a key added to the original driver env after the copy does not
    // reach the copy.
    EXPECT_EQ(1u, copy.driver.env.size());
}
