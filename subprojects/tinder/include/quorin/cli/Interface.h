#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <quorin/cli/ContractSpec.h>
#include <quorin/cli/Option.h>
#include <quorin/cli/PositionalArg.h>

namespace Quorin {
namespace CLI {

namespace internal {
struct InterfacePrivate;
}

/// The complete description of one program's command line: name,
/// description and version, options in titled groups, positional arguments,
/// the built-in options the run entry understands, and the optional tool
/// contract. Built once in main; copies are deep.
class Interface
{
public:
    /// Throws std::runtime_error for an empty application name.
    Interface(std::string applicationName, std::string description, std::string version);
    Interface(const Interface& other);
    Interface(Interface&& other) noexcept;
    Interface& operator=(const Interface& other);
    Interface& operator=(Interface&& other) noexcept;
    ~Interface();

    const std::string& ApplicationName() const;
    const std::string& ApplicationDescription() const;
    const std::string& ApplicationVersion() const;
    const std::string& AlternativeToolContractName() const;

    Interface& ApplicationName(std::string name);
    Interface& ApplicationDescription(std::string description);
    Interface& ApplicationVersion(std::string version);
    /// The prefix of task-option ids in the tool contract ("<name>.task_options.<id>");
    /// the application name while empty.
    Interface& AlternativeToolContractName(std::string name);

    /// Registers an option into a group. A name another option already has
    /// is refused with std::runtime_error and leaves the interface unchanged.
    Interface& AddOption(const Option& option, const std::string& group);
    Interface& AddOption(const Option& option);  // into "Options"
    Interface& AddOptions(const std::vector<Option>& options);  // into "Options"
    Interface& AddOptionGroup(const std::string& title, const std::vector<Option>& options);

    Interface& AddHelpOption(const Option& option);
    Interface& AddLogLevelOption(const Option& option);
    Interface& AddVerboseOption(const Option& option);
    Interface& AddVersionOption(const Option& option);

    /// Adds the switches "emit-tool-contract" and "resolved-tool-contract" to
    /// "Options" and keeps a copy of the contract.
    Interface& EnableToolContract(const ToolContract::ContractSpec& contract);

    Interface& AddPositionalArgument(const PositionalArg& argument);
    Interface& AddPositionalArguments(const std::vector<PositionalArg>& arguments);

    const std::vector<Option>& RegisteredOptions() const;
    const std::vector<PositionalArg>& RegisteredPositionalArgs() const;
    const std::vector<std::string>& OptionGroupNames() const;
    /// Copies of a group's options; std::out_of_range for an unknown title.
    std::vector<Option> GroupOptions(const std::string& title) const;

    bool HasOptionRegistered(const std::string& name) const;
    /// The "id" of the option with this name; std::runtime_error when none.
    std::string OptionIdFor(const std::string& name) const;
    /// Whether the option with this name takes a value (its default is not a
    /// boolean); std::runtime_error when no option has the name.
    bool ExpectsValue(const std::string& name) const;
    /// The "choices" of the first option with this id; null when none has it.
    nlohmann::json OptionChoices(const std::string& id) const;

    bool HasHelpOptionRegistered() const;
    bool HasLogLevelOptionRegistered() const;
    bool HasVerboseOptionRegistered() const;
    bool HasVersionOptionRegistered() const;
    const Option& HelpOption() const;
    const Option& LogLevelOption() const;
    const Option& VerboseOption() const;
    const Option& VersionOption() const;

    bool IsToolContractEnabled() const;
    const ToolContract::ContractSpec& ToolContractConfig() const;

private:
    std::unique_ptr<internal::InterfacePrivate> d_;
};

}  // namespace CLI
}  // namespace Quorin
