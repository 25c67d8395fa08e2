#pragma once

#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include <quorin/cli/Interface.h>
#include <quorin/cli/Option.h>

namespace Quorin {
namespace CLI {
namespace ToolContract {

/// Prints a program's tool contract, built from its interface.
class JsonPrinter
{
public:
    /// Writes the whole document, pretty-printed with `indent` spaces per
    /// level (compact when negative), without a final line end. Nothing is
    /// written when the document cannot be built.
    static void Print(const Interface& interface, std::ostream& out, int indent);

    static nlohmann::json DriverJson(const Interface& interface);
    static nlohmann::json SchemaOptionsJson(const Interface& interface);
    /// "boolean", "integer", "float", "string", or "choice_" + type for an
    /// option with choices (booleans excepted).
    static std::string OptionTypeId(const Option& option);
};

}  // namespace ToolContract
}  // namespace CLI
}  // namespace Quorin
