#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string_view>

#include <quorin/logging/LogSeverity.h>

namespace Quorin {
namespace Logging {
namespace internal {

/// Writes ">|> YYYYMMDD hh:mm:ss.mmm -|- LEVEL      -|- function -|- 0xthread|| -|- ".
/// The fill character is left at '0'.
void WriteLinePrefix(std::ostream& out, std::chrono::system_clock::time_point when,
                     LogSeverity level, std::string_view function, std::uintptr_t thread);

}  // namespace internal
}  // namespace Logging
}  // namespace Quorin
