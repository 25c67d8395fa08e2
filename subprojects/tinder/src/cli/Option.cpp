/*
 * Holds one command-line option as a validated JSON object behind a pointer. MakeOptionObject
 * checks the id and names, then normalises the default, the choices and the flags into fixed keys:
 * id, names, description, defaultValue, choices and hidden. Interface, the help formatter and the
 * contract printer read these keys through ToJson. Copying makes a new private object, while
 * moving transfers the pointer. The default built-in options are function-local statics, and
 * OptionDefinition can be turned into an Option.
 */
#include <quorin/cli/Option.h>
#include <quorin/cli/OptionDefinition.h>

#include <stdexcept>
#include <utility>

namespace Quorin {
namespace CLI {

namespace internal {

struct OptionPrivate
{
    nlohmann::json object;
};

}  // namespace internal

namespace {

// Names are stored without dashes. A leading '-' or '/' is refused, and so is '=', because the
// parser splits an argument at its first '='. A null default becomes false, which makes the option
// a switch in Interface::ExpectsValue. Choices that are not a non-empty array become null. The
// hidden key reflects only the HIDDEN bit.
nlohmann::json MakeOptionObject(std::string id, std::vector<std::string> names,
                                std::string description, nlohmann::json defaultValue,
                                nlohmann::json choices, const std::int32_t flags)
{
    if (id.empty()) throw std::runtime_error("CLI::Option: options must have at non-empty ID");
    if (names.empty()) throw std::runtime_error("CLI::Option: options must have at least one name");
    for (const auto& name : names) {
        if (name.empty()) throw std::runtime_error("CLI::Option: options cannot be empty");
        if (name.front() == '-')
            throw std::runtime_error("CLI::Option: options cannot start with '-'");
        if (name.front() == '/')
            throw std::runtime_error("CLI::Option: options cannot start with '/'");
        if (name.find('=') != std::string::npos)
            throw std::runtime_error("CLI::Option: options cannot contain an '='");
    }

    nlohmann::json object = nlohmann::json::object();
    object["id"] = std::move(id);
    object["names"] = std::move(names);
    object["description"] = std::move(description);
    // For example, DefaultHelpOption passes nullptr and so becomes a switch with default false.
    // DefaultLogLevelOption passes "INFO" and so expects a value.
    object["defaultValue"] = defaultValue.is_null() ? nlohmann::json(false) : std::move(defaultValue);
    object["choices"] =
        (choices.is_array() && !choices.empty()) ? std::move(choices) : nlohmann::json(nullptr);
    object["hidden"] = (flags & OptionFlags::HIDDEN) != 0;
    return object;
}

}  // namespace

Option::Option(std::string id, std::vector<std::string> names, std::string description,
               nlohmann::json defaultValue, nlohmann::json choices, const std::int32_t flags)
    : d_{std::make_shared<internal::OptionPrivate>(internal::OptionPrivate{
          MakeOptionObject(std::move(id), std::move(names), std::move(description),
                           std::move(defaultValue), std::move(choices), flags)})}
{}

Option::Option(std::string id, std::initializer_list<std::string> names, std::string description,
               nlohmann::json defaultValue, nlohmann::json choices, const std::int32_t flags)
    : Option{std::move(id), std::vector<std::string>(names), std::move(description),
             std::move(defaultValue), std::move(choices), flags}
{}

Option::Option(std::string id, std::string name, std::string description,
               nlohmann::json defaultValue, nlohmann::json choices, const std::int32_t flags)
    : Option{std::move(id), std::vector<std::string>{std::move(name)}, std::move(description),
             std::move(defaultValue), std::move(choices), flags}
{}

// A copy gets its own object, so later assignments to one option do not show up in the other.
Option::Option(const Option& other)
    : d_{std::make_shared<internal::OptionPrivate>(*other.d_)}
{}

Option::Option(Option&& other) noexcept = default;

Option& Option::operator=(const Option& other)
{
    if (this != &other) d_->object = other.d_->object;
    return *this;
}

Option& Option::operator=(Option&& other) noexcept = default;

Option::~Option() = default;

const nlohmann::json& Option::ToJson() const { return d_->object; }

// Each default is built on first call and then shared. The returned reference stays valid for the
// whole program.
const Option& Option::DefaultHelpOption()
{
    static const Option option{"help", {"h", "help"}, "Output this help.", nullptr, nullptr,
                               OptionFlags::NONE};
    return option;
}

const Option& Option::DefaultLogLevelOption()
{
    static const Option option{"log_level",        {"log-level", "logLevel"}, "Set log level.",
                               "INFO",             nullptr,                   OptionFlags::NONE};
    return option;
}

const Option& Option::DefaultVerboseOption()
{
    static const Option option{"verbose", {"v", "verbose"}, "Use verbose output.", nullptr, nullptr,
                               OptionFlags::NONE};
    return option;
}

const Option& Option::DefaultVersionOption()
{
    static const Option option{"version", std::string{"version"}, "Output version info.", nullptr,
                               nullptr, OptionFlags::NONE};
    return option;
}

namespace {

// Builds the built-in options during static initialisation, before main.
[[maybe_unused]] const bool builtinsMade = [] {
    Option::DefaultHelpOption();
    Option::DefaultLogLevelOption();
    Option::DefaultVerboseOption();
    Option::DefaultVersionOption();
    return true;
}();

}  // namespace

OptionDefinition::OptionDefinition(const std::string& id_, const std::vector<std::string>& names_,
                                   const std::string& displayName_,
                                   const std::string& description_,
                                   const nlohmann::json& defaultValue_,
                                   const nlohmann::json& choices_, const std::int32_t flags_)
    : id{id_}
    , names{names_}
    , displayName{displayName_}
    , description{description_}
    , defaultValue(defaultValue_)  // parentheses: braces would make a JSON array
    , choices(choices_)
    , flags{flags_}
{}

// The display name is not carried into the Option. The names pass through the same validation as
// any other Option, so an invalid definition throws here.
Option OptionDefinition::ToOption(const OptionDefinition& definition)
{
    return Option{definition.id,           definition.names,   definition.description,
                  definition.defaultValue, definition.choices, definition.flags};
}

}  // namespace CLI
}  // namespace Quorin
