#include <quorin/logging/Logger.h>

#include <pthread.h>

#include <csignal>
#include <iostream>
#include <stdexcept>

#include "logging/FatalHandlersState.h"

namespace Quorin {
namespace Logging {

namespace {

// Checked here, in the initializer of the first member, so that a refused
// logger never starts its writer thread.
std::map<LogSeverity, std::vector<std::reference_wrapper<std::ostream>>> StreamsFrom(
    std::ostream& stream, const LogSeverity level)
{
    if (level == LogSeverity::TRACE)
        throw std::invalid_argument("one cannot simply log TRACE messages in release builds!");
    std::map<LogSeverity, std::vector<std::reference_wrapper<std::ostream>>> streams;
    for (auto l = static_cast<unsigned>(level); l <= static_cast<unsigned>(LogSeverity::FATAL); ++l)
        streams[static_cast<LogSeverity>(l)].push_back(std::ref(stream));
    return streams;
}

// Owns the current logger; destroyed (and so drained) at process exit.
struct CurrentSlot
{
    std::unique_ptr<Logger> logger = std::make_unique<Logger>(std::cerr, LogSeverity::INFO);
};

CurrentSlot& Slot()
{
    static CurrentSlot slot;
    return slot;
}

}  // namespace

namespace internal {

void StopLogger(Logger& logger) { logger.Stop(); }

}  // namespace internal

Logger::Logger(std::ostream& stream, const LogSeverity level)
    : streams_{StreamsFrom(stream, level)}, writer_{&Logger::WriteMessages, this}
{}

Logger::~Logger()
{
    internal::ForgetRememberedLogger(this);
    Stop();
}

const Logger::StreamList* Logger::StreamsFor(const LogSeverity level) const
{
    const auto found = streams_.find(level);
    if (found == streams_.end() || found->second.empty()) return nullptr;
    return &found->second;
}

namespace {

thread_local LineHold* currentHold = nullptr;

}  // namespace

void LineHold::Release()
{
    std::vector<std::pair<Logger*, std::unique_ptr<LogMessage>>> lines;
    {
        std::lock_guard<std::mutex> lock{mutex_};
        lines.swap(lines_);
    }
    for (auto& [logger, line] : lines)
        logger->Queue(std::move(line));
}

HoldLines::HoldLines(LineHold& hold) : previous_{currentHold} { currentHold = &hold; }

HoldLines::~HoldLines() { currentHold = previous_; }

LineHold* HoldLines::Current() { return currentHold; }

Logger& Logger::Enqueue(std::unique_ptr<LogMessage> message)
{
    if (currentHold != nullptr && message && message->level != LogSeverity::FATAL) {
        std::lock_guard<std::mutex> lock{currentHold->mutex_};
        currentHold->lines_.emplace_back(this, std::move(message));
        return *this;
    }
    Queue(std::move(message));
    return *this;
}

void Logger::Queue(std::unique_ptr<LogMessage> message)
{
    {
        std::lock_guard<std::mutex> lock{mutex_};
        // A line that arrives once the stop entry is queued (a worker logging
        // while a signal handler drains the log) is dropped rather than left
        // behind the stop entry, where no one would ever write it.
        if (stopQueued_) return;
        queue_.push_back(std::move(message));
    }
    queued_.notify_all();
}

void Logger::WriteMessages()
{
    // Interrupts go to some other thread: a handler that drains this logger
    // cannot wait for the writer from the writer's own thread.
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);

    for (;;) {
        std::unique_ptr<LogMessage> message;
        {
            std::unique_lock<std::mutex> lock{mutex_};
            queued_.wait(lock, [this] { return !queue_.empty(); });
            message = std::move(queue_.front());
            queue_.pop_front();
            if (!message) {
                stopTaken_ = true;
                written_.notify_all();
                return;
            }
        }
        if (const auto* streams = StreamsFor(message->level)) {
            const std::string text = message->text.str();
            for (std::ostream& stream : *streams)
                stream << text << std::endl;
        }
        written_.notify_all();
    }
}

void Logger::Stop()
{
    // On the writer's own thread (a fault while writing) there is no one to
    // drain the queue; the remaining lines are dropped rather than waited for.
    if (std::this_thread::get_id() == writer_.get_id()) return;
    {
        std::unique_lock<std::mutex> lock{mutex_};
        if (!stopQueued_) {
            stopQueued_ = true;
            queue_.push_back(nullptr);
            queued_.notify_all();
        }
        // The queue is first-in first-out: once the writer has taken the stop
        // entry, every line queued before it is written and flushed.
        written_.wait(lock, [this] { return stopTaken_; });
    }
    std::call_once(joined_, [this] {
        if (writer_.joinable()) writer_.join();
    });
}

Logger& Logger::Current(Logger* const replacement)
{
    auto& slot = Slot();
    if (replacement && replacement != slot.logger.get()) {
        std::unique_ptr<Logger> previous = std::move(slot.logger);
        slot.logger.reset(replacement);
        previous.reset();
    }
    return *slot.logger;
}

}  // namespace Logging
}  // namespace Quorin
