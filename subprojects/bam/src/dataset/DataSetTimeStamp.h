#pragma once

#include <chrono>
#include <string>

namespace Quorin {
namespace BAM {

/// ISO form for "CreatedAt": "%FT%T" in UTC, then "." and three millisecond
/// digits when the milliseconds are above zero, then "Z".
std::string ToIso8601(std::chrono::system_clock::time_point time);

/// Compact form for time-stamped names: "%y%m%d_%H%M%S" in UTC, followed by
/// the milliseconds as a plain number (no padding) when they are above zero.
std::string ToDataSetFormat(std::chrono::system_clock::time_point time);

}  // namespace BAM
}  // namespace Quorin
