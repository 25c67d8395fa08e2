#include <quorin/logging/LogLine.h>

#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <iomanip>

namespace Quorin {
namespace Logging {

LogLine::LogLine(std::string_view /*file*/, const std::string_view function, unsigned /*line*/,
                 const LogSeverity level, Logger& logger)
    : logger_{logger}
{
    // A level the logger does not write costs this one lookup and nothing else.
    if (!logger.StreamsFor(level)) return;

    message_ = std::make_unique<LogMessage>(level);

    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    const auto millis =
        std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count() /
        1000000;
    const std::time_t whole = seconds.count();
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char stamp[64];
    const std::size_t stampLength = std::strftime(stamp, sizeof stamp, "%Y%m%d %T.", &utc);

    auto& out = message_->text;
    out << ">|> ";
    out.write(stamp, static_cast<std::streamsize>(stampLength));
    out << std::setfill('0') << std::setw(3) << millis << " -|- " << SeverityName(level)
        << " -|- " << function << " -|- 0x" << std::hex
        << static_cast<std::uintptr_t>(pthread_self()) << std::dec << "||"
        << " -|- ";
}

LogLine::~LogLine()
{
    if (message_) logger_.Enqueue(std::move(message_));
}

}  // namespace Logging
}  // namespace Quorin
