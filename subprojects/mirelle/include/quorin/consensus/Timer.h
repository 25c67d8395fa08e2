#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace Quorin {
namespace Consensus {

// A stopwatch on the steady clock, started at construction.
class Timer
{
public:
    Timer();

    void Restart();

    // Whole milliseconds since the start (truncated).
    float ElapsedMilliseconds() const;
    // ElapsedMilliseconds / 1000.
    float ElapsedSeconds() const;
    // "1d 1h 2m 3s 4ms 5us 6ns " with the zero units left out; "" for 0.
    std::string ElapsedTime() const;

    // The text ElapsedTime gives for `nanoseconds`.
    static std::string FormatNanoseconds(int64_t nanoseconds);

private:
    int64_t ElapsedNanoseconds() const;

    std::chrono::steady_clock::time_point start_;
};

}  // namespace Consensus
}  // namespace Quorin
