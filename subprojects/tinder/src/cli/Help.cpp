/*
 * Builds the help text for an Interface. FormatHelp writes the usage line and the description,
 * then measures the names text of every visible option to fix one column width shared by all
 * entries. It emits each option group through FormatOptionGroup and then the positional arguments,
 * and every entry goes through FormatHelpEntry. An entry is two spaces, the names padded to the
 * column, a space, and then the description plus any default value. BreakLines wraps that text to
 * the width from LayoutWidth, and continuation lines are indented by the prefix length.
 */
#include "cli/Help.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace Quorin {
namespace CLI {
namespace internal {

namespace {

bool IsSpace(const char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Returns nothing for null, boolean, discarded and empty-string defaults, so switches show no
// bracket. A float default is narrowed to float and streamed with the stream's default formatting.
// Every other value goes through dump, so a string default "out" appears as ` ["out"]`, quotes
// included.
std::string DefaultText(const nlohmann::json& value)
{
    switch (value.type()) {
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::boolean:
        case nlohmann::json::value_t::discarded:
            return {};
        case nlohmann::json::value_t::string:
            return value.get_ref<const std::string&>().empty() ? std::string{}
                                                                : " [" + value.dump() + "]";
        case nlohmann::json::value_t::number_float: {
            std::ostringstream text;
            text << " [" << static_cast<float>(value.get<double>()) << "]";
            return text.str();
        }
        default:
            return " [" + value.dump() + "]";
    }
}

}  // namespace

// Names are stored without dashes, so length alone decides the prefix. For example, names {"h",
// "help"} give "--help,-h".
std::string NamesText(const Option& option)
{
    std::vector<std::string> longNames;
    std::vector<std::string> shortNames;
    for (const auto& name : option.ToJson().at("names")) {
        const auto& text = name.get_ref<const std::string&>();
        if (text.size() == 1)
            shortNames.push_back("-" + text);
        else
            longNames.push_back("--" + text);
    }
    longNames.insert(longNames.end(), shortNames.begin(), shortNames.end());
    std::string joined;
    for (const auto& name : longNames)
        joined += (joined.empty() ? "" : ",") + name;
    return joined;
}

// The ioctl fails when standard output is not a terminal. A reported width below 2 is treated the
// same way. One column is held back, so an 80-column terminal gives 79.
std::size_t LayoutWidth()
{
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 2)
        return size.ws_col - 1u;
    return 79;
}

// Walks the text while counting the current line's length in `counted`, and remembers the last
// blank in `lastSpace`. Once the count passes `available`, it cuts at that blank. With no blank,
// it hard-cuts when the count reaches `available`. Traced with available 3: "ab cd" reaches 'c'
// with count 4, cuts at the blank and gives "ab", "cd". "abcdef" has no blank and gives "abc",
// "def". Later lines start with `counted` at 1 while `i` is already on their second character,
// which is the one extra character the header mentions.
std::vector<std::string> BreakLines(const std::string& text, const std::size_t available)
{
    std::vector<std::string> lines;
    const std::size_t size = text.size();
    if (size == 0) return lines;
    constexpr std::size_t none = static_cast<std::size_t>(-1);

    std::size_t start = 0;
    std::size_t i = 0;
    std::size_t counted = 1;
    std::size_t lastSpace = none;
    for (;;) {
        if (IsSpace(text[i])) lastSpace = i;
        std::size_t next;
        if (counted > available && lastSpace != none) {
            lines.push_back(text.substr(start, lastSpace - start));
            next = lastSpace + 1;
        } else if (available >= 1 && counted >= available && lastSpace == none) {
            lines.push_back(text.substr(start, i + 1 - start));
            next = i + 1;
        } else if (i + 1 == size) {
            lines.push_back(text.substr(start));
            next = size;
        } else if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            next = i + 1;
        } else {
            ++i;
            ++counted;
            continue;
        }

        if (next >= size) break;
        // One whitespace character after a break is skipped.
        start = IsSpace(text[next]) ? next + 1 : next;
        if (start >= size) break;
        if (start + 1 == size) {
            lines.push_back(text.substr(start, 1));
            break;
        }
        // The first character of a later line is taken without being examined.
        i = start + 1;
        counted = 1;
        lastSpace = none;
    }
    return lines;
}

std::string FormatHelpEntry(const std::string& namesText, const std::size_t columnWidth,
                            const std::string& description, const nlohmann::json& defaultValue)
{
    return FormatHelpEntry(namesText, columnWidth, description, defaultValue, LayoutWidth());
}

// The prefix is two spaces, the column and one space. With columnWidth 8 and layoutWidth 79,
// prefixLength is 11 and each line gets 68 characters. If the prefix alone exceeds the layout
// width, the width is unlimited and only line feeds break. Names longer than the column are cut to
// it. Empty text yields just the padded names and a newline.
std::string FormatHelpEntry(const std::string& namesText, const std::size_t columnWidth,
                            const std::string& description, const nlohmann::json& defaultValue,
                            const std::size_t layoutWidth)
{
    const std::size_t prefixLength = columnWidth + 3;
    const std::size_t available =
        prefixLength > layoutWidth ? kUnlimitedWidth : layoutWidth - prefixLength;

    std::string column = namesText.substr(0, columnWidth);
    column.resize(columnWidth, ' ');
    std::string entry = "  " + column + " ";

    const std::string text = description + DefaultText(defaultValue);
    if (text.empty()) return entry + '\n';

    const auto lines = BreakLines(text, available);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) entry += std::string(prefixLength, ' ');
        entry += lines[i];
        entry += '\n';
    }
    return entry;
}

// Hidden options are skipped here as well, because namesTexts only holds the ids of visible
// options, and `at` would throw for a hidden one.
void FormatOptionGroup(const Interface& interface, const std::string& title,
                       const std::map<std::string, std::string>& namesTexts,
                       const std::size_t columnWidth, std::ostream& out)
{
    const auto options = interface.GroupOptions(title);
    if (options.empty()) return;
    out << title << ":\n";
    for (const auto& option : options) {
        const auto& object = option.ToJson();
        if (object.value("hidden", false)) continue;
        out << FormatHelpEntry(namesTexts.at(object.at("id").get<std::string>()), columnWidth,
                               object.value("description", std::string{}),
                               object.value("defaultValue", nlohmann::json{}));
    }
    out << '\n';
}

// Titles are visited in the order each group was first used, with "Options" held back to the end.
// Positional arguments reuse the option column width, so an argument name longer than that column
// is cut.
std::string FormatHelp(const Interface& interface)
{
    std::ostringstream out;
    const auto& options = interface.RegisteredOptions();

    out << "Usage: " << interface.ApplicationName();
    if (!options.empty()) out << " [options]";
    for (const auto& argument : interface.RegisteredPositionalArgs())
        out << ' ' << argument.syntax;
    out << '\n';
    if (!interface.ApplicationDescription().empty())
        out << interface.ApplicationDescription() << '\n';
    out << '\n';

    std::map<std::string, std::string> namesTexts;
    std::size_t longest = 0;
    for (const auto& option : options) {
        const auto& object = option.ToJson();
        if (object.value("hidden", false)) continue;
        const auto text = NamesText(option);
        longest = std::max(longest, text.size());
        namesTexts[object.at("id").get<std::string>()] = text;
    }
    // The extra 1 leaves a gap after the longest names. For example, "--log-level,--logLevel" is
    // 22 characters, which gives a column of 23.
    const std::size_t columnWidth = longest + 1;

    if (!options.empty()) {
        // The built-in options' group always comes last.
        for (const auto& title : interface.OptionGroupNames())
            if (title != "Options") FormatOptionGroup(interface, title, namesTexts, columnWidth, out);
        FormatOptionGroup(interface, "Options", namesTexts, columnWidth, out);
    }

    const auto& arguments = interface.RegisteredPositionalArgs();
    if (!arguments.empty()) {
        out << "Arguments:\n";
        for (const auto& argument : arguments)
            out << FormatHelpEntry(argument.name, columnWidth, argument.description, nullptr);
    }
    return out.str();
}

}  // namespace internal
}  // namespace CLI
}  // namespace Quorin
