#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <quorin/cli/Interface.h>
#include <quorin/logging/LogSeverity.h>

namespace Quorin {
namespace CLI {

namespace internal {
struct ResultsPrivate;
}

/// The value of every option of an interface, by option id, with the
/// positional arguments, the log level, the command line as typed and, for a
/// run from a resolved tool contract, the processor count. Filled by the
/// parser or the resolved-tool-contract reader; only read afterwards.
class Results
{
public:
    explicit Results(const Interface& interface);
    Results(const Interface& interface, std::vector<std::string> inputCommandLine);
    Results(const Results& other);
    Results(Results&& other) noexcept;
    Results& operator=(const Results& other);
    Results& operator=(Results&& other) noexcept;
    ~Results();

    /// The option's value (its default unless given). An id without an
    /// entry gets a null one, which a typed read then refuses.
    const nlohmann::json& operator[](const std::string& optionId) const;

    /// The command line joined with single blanks.
    std::string InputCommandLine() const;
    std::vector<std::string> PositionalArguments() const;
    Logging::LogSeverity Severity() const;
    bool IsFromRTC() const;
    /// Only for results of a resolved tool contract; std::runtime_error otherwise.
    std::uint16_t NumProcessors() const;
    const Interface& EffectiveInterface() const;

    // Writers, for the parser and the resolved-tool-contract reader.
    Results& Severity(Logging::LogSeverity level);
    Results& IsFromRTC(bool fromRtc);
    Results& NumProcessors(std::uint16_t count);
    Results& AppendPositional(const std::string& argument);
    /// Sets a boolean option to true; any other value stays.
    Results& MarkSwitchSeen(const std::string& optionId);
    /// Stores a value, following the log level for the log-level option and
    /// enforcing the option's choices.
    Results& StoreValue(const std::string& optionId, const nlohmann::json& value);
    /// Converts command-line text to the type of the stored value (text,
    /// signed, unsigned or floating-point number) and stores it. Text that is
    /// not wholly a number is refused for a numeric option.
    void StoreValueText(const std::string& optionId, const std::string& text);

private:
    std::unique_ptr<internal::ResultsPrivate> d_;
};

}  // namespace CLI
}  // namespace Quorin
