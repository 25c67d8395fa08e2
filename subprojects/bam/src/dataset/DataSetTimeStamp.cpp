/*
 * Turns a system-clock time into the two UTC text forms declared in the header. Split breaks the
 * time into a broken-down calendar time and whole milliseconds. Format runs strftime on the
 * calendar part, and each public function then appends the milliseconds in its own way.
 */
#include "DataSetTimeStamp.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace Quorin {
namespace BAM {
namespace {

struct SplitTime
{
    std::tm calendar;
    int64_t milliseconds;
};

SplitTime Split(std::chrono::system_clock::time_point time)
{
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    int64_t seconds = ns / 1000000000;
    int64_t rest = ns % 1000000000;
    // Example: one nanosecond before the epoch gives seconds 0 and rest -1. This is corrected to
    // seconds -1 and rest 999999999, so 999 milliseconds.
    if (rest < 0) {  // times before the epoch: keep the fraction positive
        rest += 1000000000;
        --seconds;
    }
    SplitTime result{};
    const std::time_t t = static_cast<std::time_t>(seconds);
    if (gmtime_r(&t, &result.calendar) == nullptr) throw std::runtime_error{"could not convert time stamp to UTC"};
    result.milliseconds = rest / 1000000;
    return result;
}

std::string Format(const std::tm& calendar, const char* format)
{
    char buffer[50];
    // strftime returns 0 when the text does not fit in 50 bytes, which gives an empty string.
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &calendar);
    return std::string(buffer, n);
}

}  // namespace

std::string ToIso8601(std::chrono::system_clock::time_point time)
{
    const SplitTime t = Split(time);
    std::string text = Format(t.calendar, "%FT%T");
    if (t.milliseconds > 0) {
        char ms[8];
        // Example: 7 ms gives ".007". The 8-byte buffer holds these at most four characters and
        // the terminator.
        std::snprintf(ms, sizeof ms, ".%03d", static_cast<int>(t.milliseconds));
        text += ms;
    }
    return text + 'Z';
}

std::string ToDataSetFormat(std::chrono::system_clock::time_point time)
{
    const SplitTime t = Split(time);
    std::string text = Format(t.calendar, "%y%m%d_%H%M%S");
    // The milliseconds are not padded: 7 ms appends "7", and 70 ms appends "70".
    if (t.milliseconds > 0) text += std::to_string(t.milliseconds);
    return text;
}

}  // namespace BAM
}  // namespace Quorin
