#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <quorin/cli/Option.h>

namespace Quorin {
namespace CLI {

/// An application's static record of one option. The display name is used
/// only by the tool contract; everything else becomes the Option.
struct OptionDefinition
{
    OptionDefinition(const std::string& id, const std::vector<std::string>& names,
                     const std::string& displayName, const std::string& description,
                     const nlohmann::json& defaultValue, const nlohmann::json& choices,
                     std::int32_t flags);

    /// The Option of a definition; fails as the Option constructor does.
    static Option ToOption(const OptionDefinition& definition);

    std::string id;
    std::vector<std::string> names;
    std::string displayName;
    std::string description;
    nlohmann::json defaultValue;
    nlohmann::json choices;
    std::int32_t flags;
};

}  // namespace CLI
}  // namespace Quorin
