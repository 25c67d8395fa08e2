/*
 * Holds a command line's definition behind a private implementation. Options are kept in
 * registration order, with an index from each name to its position, and group titles are kept in
 * first-use order, each mapped to its options' positions. Copying deep-copies that state, while
 * moving transfers the pointer and leaves the source without state, so a moved-from Interface
 * should only be assigned to or destroyed. The built-in options (help, log level, verbose and
 * version) live both in a slot and in the "Options" group. Name lookups throw runtime_error on
 * unknown names, and the tool contract spec is present only after EnableToolContract.
 */
#include <quorin/cli/Interface.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace Quorin {
namespace CLI {

namespace internal {

// nameIndex and groups store positions into `options`, so options are only appended and never
// removed or reordered. groupTitles keeps first-use order, which the sorted `groups` map cannot.
struct InterfacePrivate
{
    std::string applicationName;
    std::string description;
    std::string version;
    std::string alternativeToolContractName;
    std::vector<Option> options;
    std::vector<PositionalArg> positionalArgs;
    std::unordered_map<std::string, std::uint64_t> nameIndex;
    std::vector<std::string> groupTitles;
    std::map<std::string, std::vector<std::uint64_t>> groups;
    std::optional<ToolContract::ContractSpec> toolContract;
    std::optional<Option> helpOption;
    std::optional<Option> logLevelOption;
    std::optional<Option> verboseOption;
    std::optional<Option> versionOption;
};

}  // namespace internal

namespace {

// Group that receives options registered without a title; FormatHelp prints it last.
const std::string kBuiltinGroup = "Options";

// A built-in slot takes the option before it is registered, so a refused
// second registration still leaves the slot holding the new option.
Interface& AddBuiltin(Interface& interface, std::optional<Option>& slot, const Option& option)
{
    if (slot)
        *slot = option;
    else
        slot.emplace(option);
    return interface.AddOption(option, kBuiltinGroup);
}

// Backs the four built-in accessors. It throws when the matching Add call was never made.
const Option& SlotOption(const std::optional<Option>& slot, const char* what)
{
    if (!slot)
        throw std::runtime_error(std::string{"CLI::Interface - "} + what +
                                 " option requested, but not registered");
    return *slot;
}

}  // namespace

// The name is checked before anything is stored, so an empty name throws and no Interface is
// created.
Interface::Interface(std::string applicationName, std::string description, std::string version)
    : d_{std::make_unique<internal::InterfacePrivate>()}
{
    if (applicationName.empty())
        throw std::runtime_error("CLI::Interface - application name must not be empty");
    d_->applicationName = std::move(applicationName);
    d_->description = std::move(description);
    d_->version = std::move(version);
}

Interface::Interface(const Interface& other)
    : d_{std::make_unique<internal::InterfacePrivate>(*other.d_)}
{}

Interface::Interface(Interface&& other) noexcept = default;

Interface& Interface::operator=(const Interface& other)
{
    if (this != &other) d_ = std::make_unique<internal::InterfacePrivate>(*other.d_);
    return *this;
}

Interface& Interface::operator=(Interface&& other) noexcept = default;

Interface::~Interface() = default;

const std::string& Interface::ApplicationName() const { return d_->applicationName; }
const std::string& Interface::ApplicationDescription() const { return d_->description; }
const std::string& Interface::ApplicationVersion() const { return d_->version; }
const std::string& Interface::AlternativeToolContractName() const
{
    return d_->alternativeToolContractName;
}

Interface& Interface::ApplicationName(std::string name)
{
    if (name.empty())
        throw std::runtime_error("CLI::Interface - application name must not be empty");
    d_->applicationName = std::move(name);
    return *this;
}

Interface& Interface::ApplicationDescription(std::string description)
{
    d_->description = std::move(description);
    return *this;
}

Interface& Interface::ApplicationVersion(std::string version)
{
    d_->version = std::move(version);
    return *this;
}

Interface& Interface::AlternativeToolContractName(std::string name)
{
    d_->alternativeToolContractName = std::move(name);
    return *this;
}

// Every name is checked before anything changes, so a duplicate leaves the interface untouched.
// For example, registering {"h", "help"} first gives it position 0 and maps both "h" and "help" to
// 0. A name repeated within one option passes the check, and emplace keeps just one entry for it.
Interface& Interface::AddOption(const Option& option, const std::string& group)
{
    const auto names = option.ToJson().at("names").get<std::vector<std::string>>();
    for (const auto& name : names)
        if (d_->nameIndex.count(name))
            throw std::runtime_error("CLI::Interface - duplicate option name:" + name);

    d_->options.push_back(option);
    const std::uint64_t index = d_->options.size() - 1;
    for (const auto& name : names)
        d_->nameIndex.emplace(name, index);

    auto found = d_->groups.find(group);
    if (found == d_->groups.end()) {
        d_->groupTitles.push_back(group);
        found = d_->groups.emplace(group, std::vector<std::uint64_t>{}).first;
    }
    found->second.push_back(index);
    return *this;
}

Interface& Interface::AddOption(const Option& option) { return AddOption(option, kBuiltinGroup); }

// Not atomic: if a later option in the list throws, the earlier ones stay registered.
Interface& Interface::AddOptions(const std::vector<Option>& options)
{
    return AddOptionGroup(kBuiltinGroup, options);
}

// Each option is added in order, so a failure partway through leaves the earlier options of the
// list registered.
Interface& Interface::AddOptionGroup(const std::string& title, const std::vector<Option>& options)
{
    for (const auto& option : options)
        AddOption(option, title);
    return *this;
}

Interface& Interface::AddHelpOption(const Option& option)
{
    return AddBuiltin(*this, d_->helpOption, option);
}

Interface& Interface::AddLogLevelOption(const Option& option)
{
    return AddBuiltin(*this, d_->logLevelOption, option);
}

Interface& Interface::AddVerboseOption(const Option& option)
{
    return AddBuiltin(*this, d_->verboseOption, option);
}

Interface& Interface::AddVersionOption(const Option& option)
{
    return AddBuiltin(*this, d_->versionOption, option);
}

// The emit flag has a null default, which Option turns into false, so it is a switch. The
// resolved-contract option has an empty-string default, so it takes a value. A second call throws
// on the duplicate names before the contract is stored, which keeps the first contract.
Interface& Interface::EnableToolContract(const ToolContract::ContractSpec& contract)
{
    AddOption(Option{"emit_tc", std::string{"emit-tool-contract"}, "Emit tool contract.", nullptr,
                     nullptr, OptionFlags::NONE},
              kBuiltinGroup);
    AddOption(Option{"rtc_provided", std::string{"resolved-tool-contract"},
                     "Use args from resolved tool contract.", "", nullptr, OptionFlags::NONE},
              kBuiltinGroup);
    d_->toolContract = contract;
    return *this;
}

// The syntax defaults to the name and appears in the usage line of the help text.
Interface& Interface::AddPositionalArgument(const PositionalArg& argument)
{
    PositionalArg copy = argument;
    if (copy.syntax.empty()) copy.syntax = copy.name;
    d_->positionalArgs.push_back(std::move(copy));
    return *this;
}

Interface& Interface::AddPositionalArguments(const std::vector<PositionalArg>& arguments)
{
    for (const auto& argument : arguments)
        AddPositionalArgument(argument);
    return *this;
}

const std::vector<Option>& Interface::RegisteredOptions() const { return d_->options; }

const std::vector<PositionalArg>& Interface::RegisteredPositionalArgs() const
{
    return d_->positionalArgs;
}

const std::vector<std::string>& Interface::OptionGroupNames() const { return d_->groupTitles; }

// Returns copies in registration order. An unknown title makes `at` throw std::out_of_range.
std::vector<Option> Interface::GroupOptions(const std::string& title) const
{
    std::vector<Option> options;
    for (const auto index : d_->groups.at(title))
        options.push_back(d_->options.at(index));
    return options;
}

bool Interface::HasOptionRegistered(const std::string& name) const
{
    return d_->nameIndex.count(name) != 0;
}

namespace {

const Option& OptionNamed(const internal::InterfacePrivate& d, const std::string& name)
{
    const auto found = d.nameIndex.find(name);
    if (found == d.nameIndex.end())
        throw std::runtime_error("CLI::Interface - unknown option name: " + name);
    return d.options.at(found->second);
}

}  // namespace

std::string Interface::OptionIdFor(const std::string& name) const
{
    return OptionNamed(*d_, name).ToJson().at("id").get<std::string>();
}

// An option expects a value unless its default is boolean. For example, log_level with default
// "INFO" expects one, while help, whose null default became false, is a switch.
bool Interface::ExpectsValue(const std::string& name) const
{
    const auto& object = OptionNamed(*d_, name).ToJson();
    const auto found = object.find("defaultValue");
    return found == object.end() || !found->is_boolean();
}

// Searches by id rather than by name. It returns null when no option matches, and also when the
// option has no choices, because Option stores null for those.
nlohmann::json Interface::OptionChoices(const std::string& id) const
{
    for (const auto& option : d_->options) {
        const auto& object = option.ToJson();
        if (object.at("id") == id) return object.value("choices", nlohmann::json{});
    }
    return nullptr;
}

bool Interface::HasHelpOptionRegistered() const { return d_->helpOption.has_value(); }
bool Interface::HasLogLevelOptionRegistered() const { return d_->logLevelOption.has_value(); }
bool Interface::HasVerboseOptionRegistered() const { return d_->verboseOption.has_value(); }
bool Interface::HasVersionOptionRegistered() const { return d_->versionOption.has_value(); }

const Option& Interface::HelpOption() const { return SlotOption(d_->helpOption, "help"); }
const Option& Interface::LogLevelOption() const
{
    return SlotOption(d_->logLevelOption, "log level");
}
const Option& Interface::VerboseOption() const
{
    return SlotOption(d_->verboseOption, "verbose");
}
const Option& Interface::VersionOption() const
{
    return SlotOption(d_->versionOption, "version");
}

bool Interface::IsToolContractEnabled() const { return d_->toolContract.has_value(); }

// Throws unless EnableToolContract ran, so callers should check IsToolContractEnabled first.
const ToolContract::ContractSpec& Interface::ToolContractConfig() const
{
    if (!d_->toolContract)
        throw std::runtime_error(
            "CLI::Interface - requesting tool contract config for an interface that has not "
            "enabled this feature.");
    return *d_->toolContract;
}

}  // namespace CLI
}  // namespace Quorin
