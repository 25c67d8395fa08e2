#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <quorin/logging/LogSeverity.h>

namespace Quorin {
namespace Logging {

class LogLine;
class Logger;

namespace internal {
void StopLogger(Logger& logger);
}

/// One finished log line waiting in a logger's queue.
struct LogMessage
{
    explicit LogMessage(LogSeverity lvl) : level{lvl} {}

    LogSeverity level;
    std::ostringstream text;  // the whole line, prefix and message
};

/// Lines set aside in the order they were logged, to be queued later where
/// they belong: work done ahead of its turn keeps its lines until that turn
/// comes, so that the log reads as if the work had been done then.
class LineHold
{
public:
    LineHold() = default;
    LineHold(const LineHold&) = delete;
    LineHold& operator=(const LineHold&) = delete;

    /// Queues every line held, in order, on the logger it was logged to,
    /// and empties the hold. Lines that are never released are dropped with
    /// the hold; a hold is released or dropped before those loggers end.
    void Release();

private:
    friend class Logger;
    std::mutex mutex_;  // several threads of one task may hold into it
    std::vector<std::pair<Logger*, std::unique_ptr<LogMessage>>> lines_;
};

/// While one lives, the lines its thread logs go into `hold` instead of the
/// queue; FATAL lines are never held back. Scopes nest.
class HoldLines
{
public:
    explicit HoldLines(LineHold& hold);
    ~HoldLines();
    HoldLines(const HoldLines&) = delete;
    HoldLines& operator=(const HoldLines&) = delete;

    /// The hold the calling thread's lines go into, or null: a task that
    /// hands work to other threads lets them hold into it too.
    static LineHold* Current();

private:
    LineHold* previous_;
};

/// An asynchronous logger: callers format lines on their own thread and hand
/// them over; one writer thread writes them, in arrival order, each followed
/// by a line end and a flush, to the streams registered for the line's level.
/// The logger does not own its streams.
class Logger
{
public:
    /// Writes every level from `level` up to FATAL to `stream`. A level of
    /// TRACE is refused with std::invalid_argument before any thread starts.
    Logger(std::ostream& stream, LogSeverity level);

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /// Writes out everything queued so far, then stops the writer thread.
    ~Logger();

    /// Takes the message over and queues it, or keeps it in the calling
    /// thread's LineHold. Once the logger has begun to stop, messages are
    /// dropped: a shutdown never waits on late lines.
    Logger& Enqueue(std::unique_ptr<LogMessage> message);

    /// The process-wide logger. The first call creates a default logger on
    /// standard error at INFO. Given a replacement, takes ownership of it,
    /// installs it, and then stops and frees the previous logger (whose
    /// queued lines are written first). Freed, and so drained, at exit.
    static Logger& Current(Logger* replacement = nullptr);

private:
    friend class LogLine;
    friend class LineHold;
    friend void internal::StopLogger(Logger& logger);

    using StreamList = std::vector<std::reference_wrapper<std::ostream>>;

    const StreamList* StreamsFor(LogSeverity level) const;
    void Queue(std::unique_ptr<LogMessage> message);
    void WriteMessages();
    void Stop();

    std::map<LogSeverity, StreamList> streams_;
    std::mutex mutex_;
    std::condition_variable written_;
    std::condition_variable queued_;
    std::deque<std::unique_ptr<LogMessage>> queue_;  // an empty pointer is the stop entry
    bool stopQueued_ = false;
    bool stopTaken_ = false;
    std::once_flag joined_;
    std::thread writer_;  // last, so that it starts after everything else exists
};

}  // namespace Logging
}  // namespace Quorin
