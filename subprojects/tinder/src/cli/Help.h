#pragma once

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <quorin/cli/Interface.h>
#include <quorin/cli/Option.h>

namespace Quorin {
namespace CLI {
namespace internal {

/// "Unlimited" available width: descriptions break at line feeds only.
constexpr std::size_t kUnlimitedWidth = static_cast<std::size_t>(-1);

/// The option's names as typed: long names ("--help") first, then the
/// one-character ones ("-h"), each group in its given order, joined by ",".
std::string NamesText(const Option& option);

/// Columns of standard output's terminal minus one; 79 without a terminal.
std::size_t LayoutWidth();

/// Breaks an entry text into lines of at most `available` characters (the
/// first; later lines one more), at blanks where possible and at every line
/// feed.
std::vector<std::string> BreakLines(const std::string& text, std::size_t available);

/// One help entry with the layout width of standard output.
std::string FormatHelpEntry(const std::string& namesText, std::size_t columnWidth,
                            const std::string& description, const nlohmann::json& defaultValue);
/// The same for a given layout width, which makes the layout testable.
std::string FormatHelpEntry(const std::string& namesText, std::size_t columnWidth,
                            const std::string& description, const nlohmann::json& defaultValue,
                            std::size_t layoutWidth);

void FormatOptionGroup(const Interface& interface, const std::string& title,
                       const std::map<std::string, std::string>& namesTexts,
                       std::size_t columnWidth, std::ostream& out);

std::string FormatHelp(const Interface& interface);

}  // namespace internal
}  // namespace CLI
}  // namespace Quorin
