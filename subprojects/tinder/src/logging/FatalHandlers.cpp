#include <quorin/logging/FatalHandlers.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>

#include <quorin/logging/LogLine.h>

#include "logging/FatalHandlersState.h"

namespace Quorin {
namespace Logging {

namespace {

std::atomic<Logger*> remembered{nullptr};
std::atomic<bool> hooked{false};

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

}  // namespace

namespace internal {

bool FatalHandlersHooked() { return hooked.load(); }

void ForgetRememberedLogger(Logger* const logger)
{
    Logger* expected = logger;
    remembered.compare_exchange_strong(expected, nullptr);
}

}  // namespace internal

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

    const auto onSignal = [](const int signal) {
        if (Logger* const logger = remembered.load()) {
            LogLine(__FILE__, __func__, __LINE__, LogSeverity::FATAL, *logger)
                << SignalText(signal);
            internal::StopLogger(*logger);
        }
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    };
    for (const int signal : {SIGABRT, SIGINT, SIGSEGV, SIGTERM})
        std::signal(signal, onSignal);
}

}  // namespace Logging
}  // namespace Quorin
