#include <quorin/logging/FatalHandlers.h>

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <quorin/logging/LogLine.h>

#include "logging/FatalHandlersState.h"

namespace Quorin {
namespace Logging {

namespace {

std::atomic<Logger*> remembered{nullptr};
std::atomic<bool> hooked{false};
// Held while the remembered logger is written to off a handler, so that a
// logger going away waits for that instead of being freed under it.
std::mutex rememberedInUse;

const char* SignalText(const int signal)
{
    switch (signal) {
        case SIGABRT:
            return "caught SIGABRT";
        case SIGINT:
            return "caught SIGINT";
        case SIGSEGV:
            return "caught SIGSEGV";
        case SIGTERM:
            return "caught SIGTERM";
        default:
            return "caught signal";
    }
}

// Logs the signal at FATAL and writes out the log; a lambda, so that its line
// names "operator()" like the other lines of the handlers.
const auto LogSignalAndDrain = [](Logger& logger, const int signal) {
    LogLine(__FILE__, __func__, __LINE__, LogSeverity::FATAL, logger) << SignalText(signal);
    internal::StopLogger(logger);
};

}  // namespace

namespace internal {

bool FatalHandlersHooked() { return hooked.load(); }

void ForgetRememberedLogger(Logger* const logger)
{
    const std::lock_guard<std::mutex> lock{rememberedInUse};
    Logger* expected = logger;
    remembered.compare_exchange_strong(expected, nullptr);
}

}  // namespace internal

namespace {

// SIGINT and SIGTERM come from outside and can land on a thread that holds
// the allocator's lock or the logger's: a handler that logged and drained
// there would wait forever for a writer that needs that lock. Their handler
// only wakes a thread of its own, which logs, drains and ends the process
// by the signal while the interrupted thread goes on and lets go of its
// locks.
std::atomic<int> interrupt{0};
sem_t interruptPosted;

void OnInterrupt(const int signal)
{
    int none = 0;
    interrupt.compare_exchange_strong(none, signal);
    // A second interrupt ends the process at once, drained or not.
    std::signal(signal, SIG_DFL);
    sem_post(&interruptPosted);
}

[[noreturn]] void WatchInterrupts()
{
    // Woken early only by an interrupted wait (EINTR).
    while (interrupt.load() == 0)
        sem_wait(&interruptPosted);
    const int signal = interrupt.load();
    {
        const std::lock_guard<std::mutex> lock{rememberedInUse};
        if (Logger* const logger = remembered.load()) LogSignalAndDrain(*logger, signal);
    }
    // OnInterrupt has restored the default action.
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signal);
    pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);  // only if the default action did not end it
}

// Whether the watcher runs; where it cannot be started, interrupts are
// handled where they land, as faults are.
bool StartInterruptWatcher()
{
    static const bool running = [] {
        if (sem_init(&interruptPosted, 0, 0) != 0) return false;
        try {
            std::thread(WatchInterrupts).detach();
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }();
    return running;
}

}  // namespace

void HookFatalHandlers(Logger& logger)
{
    Logger* none = nullptr;
    remembered.compare_exchange_strong(none, &logger);
    hooked = true;

    std::set_terminate([] {
        if (Logger* const logger = remembered.load()) {
            if (const auto current = std::current_exception()) {
                try {
                    std::rethrow_exception(current);
                } catch (const std::exception& e) {
                    LogLine(__FILE__, __func__, __LINE__, LogSeverity::FATAL, *logger)
                        << "caught exception: \"" << e.what() << '"';
                } catch (...) {
                    LogLine(__FILE__, __func__, __LINE__, LogSeverity::FATAL, *logger)
                        << "caught unknown exception type";
                }
            }
        }
        std::abort();
    });

    // SIGABRT and SIGSEGV come from the thread that aborts or faults, which
    // is stopped there anyway: its handler logs and drains right away.
    const auto onFault = [](const int signal) {
        if (Logger* const logger = remembered.load()) LogSignalAndDrain(*logger, signal);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    };
    const bool watched = StartInterruptWatcher();
    for (const int signal : {SIGABRT, SIGINT, SIGSEGV, SIGTERM})
        std::signal(signal, watched && (signal == SIGINT || signal == SIGTERM) ? OnInterrupt : +onFault);
}

}  // namespace Logging
}  // namespace Quorin
