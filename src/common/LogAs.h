#pragma once

// Logs under a given function name, for stages whose lines carry the stage's
// name while the work is split over helper functions.

#include <quorin/logging/Logging.h>

#define TARSEL_LOG_AS(function, level)                                                   \
    ::Quorin::Logging::LogLine(__FILE__, function, __LINE__,                              \
                               ::Quorin::Logging::LogSeverity::level,                    \
                               ::Quorin::Logging::Logger::Current())
