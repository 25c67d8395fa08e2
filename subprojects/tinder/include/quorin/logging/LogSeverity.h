#pragma once

#include <cstdint>
#include <string>

namespace Quorin {
namespace Logging {

/// Severity of a log line; a larger value is more severe.
enum class LogSeverity : std::uint8_t
{
    TRACE = 0,
    DEBUG = 1,
    INFO = 2,
    NOTICE = 3,
    WARN = 4,
    ERROR = 5,
    CRITICAL = 6,
    FATAL = 7
};

/// The level's name padded to ten characters ("INFO      "); "OTHER     " for
/// a value outside the table.
std::string SeverityName(LogSeverity level);

/// Parses a level name ("TRACE" ... "FATAL", and "WARNING" for WARN), case
/// sensitive. Throws std::invalid_argument("invalid log level") otherwise.
LogSeverity SeverityFromText(const std::string& text);

}  // namespace Logging
}  // namespace Quorin
