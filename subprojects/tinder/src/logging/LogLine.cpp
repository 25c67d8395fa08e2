/*
 * Builds one log line. The constructor asks the logger whether it writes the level, and only then
 * creates a message and writes the time, level, function and thread prefix into it. The caller
 * streams text into the message, and the destructor hands it to the logger. The file and line
 * arguments are ignored.
 */
#include <quorin/logging/LogLine.h>

#include <pthread.h>

#include <ctime>
#include <iomanip>

#include "logging/LinePrefix.h"

namespace Quorin {
namespace Logging {

namespace internal {

void WriteLinePrefix(std::ostream& out, const std::chrono::system_clock::time_point when,
                     const LogSeverity level, const std::string_view function,
                     const std::uintptr_t thread)
{
    const auto sinceEpoch = when.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    // Milliseconds within the second, 0 to 999: 1.2345 s gives 234.
    const auto millis =
        std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count() /
        1000000;
    const std::time_t whole = seconds.count();
    std::tm utc{};
    // UTC, and gmtime_r fills a caller-owned struct rather than a shared one.
    gmtime_r(&whole, &utc);
    char stamp[64];
    // %T is hh:mm:ss, and the trailing dot precedes the milliseconds.
    const std::size_t stampLength = std::strftime(stamp, sizeof stamp, "%Y%m%d %T.", &utc);

    out << ">|> ";
    out.write(stamp, static_cast<std::streamsize>(stampLength));
    // Width 3 with fill '0' turns 7 ms into "007".
    out << std::setfill('0') << std::setw(3) << millis << " -|- " << SeverityName(level)
        << " -|- " << function << " -|- 0x" << std::hex << thread << std::dec << "||"
        << " -|- ";
}

}  // namespace internal

LogLine::LogLine(std::string_view /*file*/, const std::string_view function, unsigned /*line*/,
                 const LogSeverity level, Logger& logger)
    : logger_{logger}
{
    // A level the logger does not write costs this one lookup and nothing else.
    if (!logger.StreamsFor(level)) return;

    message_ = std::make_unique<LogMessage>(level);
    internal::WriteLinePrefix(message_->text, std::chrono::system_clock::now(), level, function,
                              static_cast<std::uintptr_t>(pthread_self()));
}

LogLine::~LogLine()
{
    // A filtered level never made a message, so nothing is enqueued.
    if (message_) logger_.Enqueue(std::move(message_));
}

}  // namespace Logging
}  // namespace Quorin
