#pragma once

namespace Quorin {
namespace Logging {

class Logger;

namespace internal {

/// Whether HookFatalHandlers has run in this process.
bool FatalHandlersHooked();

/// Called by a logger that is going away, so that the handlers never write
/// to freed storage.
void ForgetRememberedLogger(Logger* logger);

}  // namespace internal
}  // namespace Logging
}  // namespace Quorin
