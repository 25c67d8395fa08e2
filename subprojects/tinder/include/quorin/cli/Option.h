#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Quorin {
namespace CLI {

namespace internal {
struct OptionPrivate;
}

/// Flags of an option; only bit 0 (hidden from help) is read.
enum OptionFlags : std::int32_t
{
    NONE = 0,
    HIDDEN = 1
};

/// One command-line option, held as a JSON object with the keys "id",
/// "names", "description", "defaultValue", "choices" and "hidden". The JSON
/// type of "defaultValue" is the option's value type: a boolean default makes
/// a switch, anything else an option that takes a value. Copies never share.
class Option
{
public:
    /// Throws std::runtime_error ("CLI::Option: ...") for an empty id, no
    /// names, or a name that is empty, starts with '-' or '/', or contains
    /// '='. A null default is stored as false; choices are kept only when
    /// they are a non-empty array.
    Option(std::string id, std::vector<std::string> names, std::string description,
           nlohmann::json defaultValue, nlohmann::json choices, std::int32_t flags);
    Option(std::string id, std::initializer_list<std::string> names, std::string description,
           nlohmann::json defaultValue, nlohmann::json choices, std::int32_t flags);
    Option(std::string id, std::string name, std::string description, nlohmann::json defaultValue,
           nlohmann::json choices, std::int32_t flags);

    Option(const Option& other);
    Option(Option&& other) noexcept;
    Option& operator=(const Option& other);
    Option& operator=(Option&& other) noexcept;
    ~Option();

    /// The option's JSON object, read by key ("id", "names", ...).
    const nlohmann::json& ToJson() const;

    /// Built-in options ("help", "log_level", "verbose", "version"), made once
    /// before main runs.
    static const Option& DefaultHelpOption();
    static const Option& DefaultLogLevelOption();
    static const Option& DefaultVerboseOption();
    static const Option& DefaultVersionOption();

private:
    std::shared_ptr<internal::OptionPrivate> d_;
};

}  // namespace CLI
}  // namespace Quorin
