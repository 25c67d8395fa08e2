#pragma once

#include <memory>
#include <ostream>
#include <string_view>

#include <quorin/logging/LogSeverity.h>
#include <quorin/logging/Logger.h>

namespace Quorin {
namespace Logging {

/// One log statement in progress. The constructor writes the line prefix
///   ">|> YYYYMMDD hh:mm:ss.mmm -|- LEVEL      -|- function -|- 0xthread|| -|- "
/// when the logger writes the level; otherwise the line stays empty and costs
/// nothing more. The destructor hands the finished line to the logger.
class LogLine
{
public:
    LogLine(std::string_view file, std::string_view function, unsigned line, LogSeverity level,
            Logger& logger);

    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    ~LogLine();

    template <typename T>
    LogLine& operator<<(const T& value)
    {
        if (message_) message_->text << value;
        return *this;
    }

    LogLine& operator<<(std::ostream& (*manipulator)(std::ostream&))
    {
        if (message_) manipulator(message_->text);
        return *this;
    }

private:
    std::unique_ptr<LogMessage> message_;
    Logger& logger_;
};

}  // namespace Logging
}  // namespace Quorin
