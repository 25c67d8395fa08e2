#pragma once

// Everything a log site needs. A statement reads
//   QR_LOG_INFO << "read " << n << " records";
// and queues one line on the current logger when it ends; the function field
// of the line is the enclosing function's plain name.

#include <quorin/logging/FatalHandlers.h>
#include <quorin/logging/LogLine.h>
#include <quorin/logging/LogSeverity.h>
#include <quorin/logging/Logger.h>

#define QR_LOG(level)                                                                  \
    ::Quorin::Logging::LogLine(__FILE__, __func__, __LINE__,                           \
                               ::Quorin::Logging::LogSeverity::level,                 \
                               ::Quorin::Logging::Logger::Current())

#define QR_LOG_DEBUG QR_LOG(DEBUG)
#define QR_LOG_INFO QR_LOG(INFO)
#define QR_LOG_NOTICE QR_LOG(NOTICE)
#define QR_LOG_WARN QR_LOG(WARN)
#define QR_LOG_ERROR QR_LOG(ERROR)
#define QR_LOG_CRITICAL QR_LOG(CRITICAL)
#define QR_LOG_FATAL QR_LOG(FATAL)
