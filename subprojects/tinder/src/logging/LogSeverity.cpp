/*
 * Converts log levels to and from text. Output names are padded to ten characters, and parsing
 * accepts only exact upper-case words.
 */
#include <quorin/logging/LogSeverity.h>

#include <array>
#include <stdexcept>

namespace Quorin {
namespace Logging {

namespace {

// Indexed by the level's numeric value, TRACE first; the padding keeps the columns of log lines
// aligned.
constexpr std::array<const char*, 8> kNames = {"TRACE     ", "DEBUG     ", "INFO      ",
                                               "NOTICE    ", "WARN      ", "ERROR     ",
                                               "CRITICAL  ", "FATAL     "};

}  // namespace

std::string SeverityName(const LogSeverity level)
{
    const auto index = static_cast<std::size_t>(level);
    // A value beyond the table gives "OTHER     " instead of reading out of range.
    return index < kNames.size() ? kNames[index] : "OTHER     ";
}

LogSeverity SeverityFromText(const std::string& text)
{
    // Matching is case-sensitive: "info" throws, while "WARNING" is accepted as WARN.
    if (text == "TRACE") return LogSeverity::TRACE;
    if (text == "DEBUG") return LogSeverity::DEBUG;
    if (text == "INFO") return LogSeverity::INFO;
    if (text == "NOTICE") return LogSeverity::NOTICE;
    if (text == "WARN" || text == "WARNING") return LogSeverity::WARN;
    if (text == "ERROR") return LogSeverity::ERROR;
    if (text == "CRITICAL") return LogSeverity::CRITICAL;
    if (text == "FATAL") return LogSeverity::FATAL;
    throw std::invalid_argument("invalid log level");
}

}  // namespace Logging
}  // namespace Quorin
