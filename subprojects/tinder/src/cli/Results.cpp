/*
 * Holds what a command line or a resolved tool contract yielded: option values by id, seeded from
 * each registered option's default, along with positional arguments, log severity, whether the
 * values came from a contract, and a processor count. Writers return the object so that calls
 * chain, while readers are const. StoreValueText picks its conversion from the JSON type of the
 * value an id already holds, so the defaults seeded in the constructor fix each option's type.
 * Storing the log-level option also sets the severity. All state sits behind one pointer, and
 * copies duplicate it.
 */
#include <quorin/cli/Results.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include <quorin/logging/LogSeverity.h>

namespace Quorin {
namespace CLI {

namespace internal {

// Shared by all accessors; a moved-from Results holds none and may only be assigned to or
// destroyed.
struct ResultsPrivate
{
    // Each registered id starts at its "defaultValue", or null when the option has none; a later
    // option with the same id overwrites an earlier one, and an option without "id" makes at()
    // throw.
    ResultsPrivate(const Interface& iface, std::vector<std::string> commandLine)
        : interface{iface}, inputCommandLine{std::move(commandLine)}
    {
        for (const auto& option : interface.RegisteredOptions()) {
            const auto& object = option.ToJson();
            optionValues[object.at("id").get<std::string>()] =
                object.value("defaultValue", nlohmann::json{});
        }
    }

    Interface interface;
    std::vector<std::string> inputCommandLine;
    // Readers may add null entries for ids without one, even through const.
    mutable nlohmann::json optionValues = nlohmann::json::object();
    std::vector<std::string> positionalArgs;
    // Stays INFO until Severity() sets it or the log-level option is stored.
    Logging::LogSeverity logLevel = Logging::LogSeverity::INFO;
    bool fromRtc = false;
    // NumProcessors() hands this out only once fromRtc is true.
    std::uint16_t numProcessors = 1;
};

}  // namespace internal

namespace {

[[noreturn]] void ThrowNotANumber(const std::string& id, const std::string& text)
{
    throw std::runtime_error("Quorin::CLI::Results - invalid number for option " + id + ": \"" +
                             text + '"');
}

// The number must take up the whole text: "12abc", "1k" or "" are errors,
// not 12, 1 and 0. Leading blanks, a sign and saturation on overflow stay.
template <typename T, typename Convert>
T WholeNumber(const std::string& id, const std::string& text, Convert convert)
{
    const char* const begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const T value = convert(begin, &end);
    // An empty or non-numeric text leaves end at begin, and a partial read such as "12abc" stops
    // at begin+2 of 5, so both throw.
    if (end == begin || end != begin + text.size()) ThrowNotANumber(id, text);
    return value;
}

}  // namespace

// With no command line, InputCommandLine() returns an empty string.
Results::Results(const Interface& interface)
    : d_{std::make_unique<internal::ResultsPrivate>(interface, std::vector<std::string>{})}
{}

Results::Results(const Interface& interface, std::vector<std::string> inputCommandLine)
    : d_{std::make_unique<internal::ResultsPrivate>(interface, std::move(inputCommandLine))}
{}

// A deep copy, so a later write to either object leaves the other as it was.
Results::Results(const Results& other) : d_{std::make_unique<internal::ResultsPrivate>(*other.d_)}
{}

Results::Results(Results&& other) noexcept = default;

Results& Results::operator=(const Results& other)
{
    if (this != &other) d_ = std::make_unique<internal::ResultsPrivate>(*other.d_);
    return *this;
}

Results& Results::operator=(Results&& other) noexcept = default;

Results::~Results() = default;

const nlohmann::json& Results::operator[](const std::string& optionId) const
{
    // Look before inserting, so that readers on several threads asking for
    // defined ids never change the object.
    const auto found = d_->optionValues.find(optionId);
    if (found != d_->optionValues.end()) return *found;
    // An unknown id gets a null entry, so the caller sees null rather than an exception.
    return d_->optionValues[optionId];
}

std::string Results::InputCommandLine() const
{
    std::string line;
    const auto& arguments = d_->inputCommandLine;
    // Joins with single spaces and no quoting: {"demo", "-n", "4"} gives "demo -n 4", and an
    // argument holding a space can no longer be told apart.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += ' ';
        line += arguments[i];
    }
    return line;
}

std::vector<std::string> Results::PositionalArguments() const { return d_->positionalArgs; }

Logging::LogSeverity Results::Severity() const { return d_->logLevel; }

bool Results::IsFromRTC() const { return d_->fromRtc; }

std::uint16_t Results::NumProcessors() const
{
    if (!d_->fromRtc)
        throw std::runtime_error(
            "Quorin::CLI::Results - NumProcessors() available from resolved tool contract only. "
            "Use IsFromRTC() to check before calling this method.");
    return d_->numProcessors;
}

const Interface& Results::EffectiveInterface() const { return d_->interface; }

Results& Results::Severity(const Logging::LogSeverity level)
{
    d_->logLevel = level;
    return *this;
}

Results& Results::IsFromRTC(const bool fromRtc)
{
    d_->fromRtc = fromRtc;
    return *this;
}

Results& Results::NumProcessors(const std::uint16_t count)
{
    d_->numProcessors = count;
    return *this;
}

Results& Results::AppendPositional(const std::string& argument)
{
    d_->positionalArgs.push_back(argument);
    return *this;
}

Results& Results::MarkSwitchSeen(const std::string& optionId)
{
    auto& value = d_->optionValues[optionId];
    // Only a boolean value becomes true; a non-boolean is left as it is, and an unknown id keeps
    // the null entry just added.
    if (value.is_boolean()) value = true;
    return *this;
}

Results& Results::StoreValue(const std::string& optionId, const nlohmann::json& value)
{
    // The value is stored before the checks below, so it stays in place even when they throw.
    d_->optionValues[optionId] = value;

    const auto& interface = d_->interface;
    // When the id is the log-level option's, a non-string value or unknown level text throws from
    // the conversion.
    if (interface.HasLogLevelOptionRegistered() &&
        interface.LogLevelOption().ToJson().at("id") == optionId)
        d_->logLevel = Logging::SeverityFromText(value.get<std::string>());

    const auto choices = interface.OptionChoices(optionId);
    // Only a non-empty array restricts values. Matching uses JSON equality: for "level" with
    // [1,2,3], 2 passes, while 4 or the string "2" throws.
    if (choices.is_array() && !choices.empty()) {
        bool allowed = false;
        for (const auto& choice : choices)
            allowed = allowed || choice == value;
        // A command-line text need not be valid UTF-8; it is shown with
        // replacement characters rather than failing inside the JSON writer.
        const auto compact = [](const nlohmann::json& json) {
            return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        };
        if (!allowed)
            throw std::runtime_error("Quorin::CLI::Results - encountered unsupported value: " +
                                     compact(value) + " for " + optionId +
                                     "\n  Valid choices are: " + compact(choices));
    }
    return *this;
}

void Results::StoreValueText(const std::string& optionId, const std::string& text)
{
    // The type of the value already held chooses the parse: "min_acc" holds 0.95, so "0.5" goes
    // through strtof. Booleans, null and unknown ids reach the default branch and throw.
    const auto& current = d_->optionValues[optionId];
    nlohmann::json value;
    switch (current.type()) {
        case nlohmann::json::value_t::string:
            value = text;
            break;
        case nlohmann::json::value_t::number_integer:
            value = WholeNumber<std::int64_t>(
                optionId, text, [](const char* s, char** e) { return std::strtoll(s, e, 10); });
            break;
        case nlohmann::json::value_t::number_unsigned:
            // strtoull accepts a minus sign and negates in unsigned arithmetic, so "-1" is stored
            // as 2^64-1.
            value = WholeNumber<std::uint64_t>(
                optionId, text, [](const char* s, char** e) { return std::strtoull(s, e, 10); });
            break;
        case nlohmann::json::value_t::number_float:
            // Read at single precision, as the option's users do.
            value = static_cast<double>(WholeNumber<float>(
                optionId, text, [](const char* s, char** e) { return std::strtof(s, e); }));
            break;
        default:
            throw std::runtime_error("Quorin::CLI::Results - unknown type for option: " + optionId);
    }
    // Goes through StoreValue, so the choice check and the log-level update apply to text as well.
    StoreValue(optionId, value);
}

}  // namespace CLI
}  // namespace Quorin
