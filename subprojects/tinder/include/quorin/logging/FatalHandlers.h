#pragma once

#include <quorin/logging/Logger.h>

namespace Quorin {
namespace Logging {

/// Ties `logger` to the end of the process. The first call remembers the
/// logger (later calls keep the first one); every call installs a terminate
/// handler that logs the escaping exception at FATAL and aborts, and handlers
/// for SIGABRT, SIGINT, SIGSEGV and SIGTERM that log the signal at FATAL,
/// write out the logger's queue and let the signal end the process. SIGINT
/// and SIGTERM are acted on by a thread of the handlers' own, so that they
/// end the process whatever lock the thread they interrupt holds; a second
/// one ends it at once.
void HookFatalHandlers(Logger& logger);

}  // namespace Logging
}  // namespace Quorin
