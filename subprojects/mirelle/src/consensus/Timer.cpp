/*
 * Measures time on the steady clock from construction or the last Restart, and reads it as
 * nanoseconds, milliseconds, seconds or text.
 */
#include <quorin/consensus/Timer.h>

namespace Quorin {
namespace Consensus {

Timer::Timer() : start_{std::chrono::steady_clock::now()} {}

void Timer::Restart() { start_ = std::chrono::steady_clock::now(); }

int64_t Timer::ElapsedNanoseconds() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                start_)
        .count();
}

float Timer::ElapsedMilliseconds() const
{
    return static_cast<float>(ElapsedNanoseconds() / 1000000);
}

float Timer::ElapsedSeconds() const { return ElapsedMilliseconds() / 1000; }

std::string Timer::ElapsedTime() const { return FormatNanoseconds(ElapsedNanoseconds()); }

// Splits n into days (not wrapped), hours modulo 24, and minutes, seconds, ms, us and ns, each
// kept within its unit. Only positive parts are printed, each followed by a space, so
// 3,723,000,000,000 ns gives "1h 2m 3s " and zero gives an empty string.
std::string Timer::FormatNanoseconds(const int64_t n)
{
    const struct
    {
        int64_t value;
        const char* unit;
    } parts[] = {
        {n / 86400000000000LL, "d "},
        {(n / 3600000000000LL) % 24, "h "},
        {(n / 60000000000LL) % 60, "m "},
        {n / 1000000000LL - (n / 60000000000LL) * 60, "s "},
        {n / 1000000LL - (n / 1000000000LL) * 1000, "ms "},
        {n / 1000LL - (n / 1000000LL) * 1000, "us "},
        {n % 1000, "ns "},
    };
    std::string text;
    for (const auto& p : parts)
        if (p.value > 0) text += std::to_string(p.value) + p.unit;
    return text;
}

}  // namespace Consensus
}  // namespace Quorin
