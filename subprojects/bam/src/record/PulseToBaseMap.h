#pragma once

// Which pulses of a record's "pc" text became base calls, and the two
// operations built on it: keeping the base-call pulses of per-pulse data and
// cutting per-pulse data to a range of bases.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quorin {
namespace BAM {
namespace internal {

class PulseToBaseMap
{
public:
    // A pulse is a base call exactly when its "pc" character is upper case.
    explicit PulseToBaseMap(const std::string& pulseCalls)
    {
        basePulses_.reserve(pulseCalls.size());
        for (size_t i = 0; i < pulseCalls.size(); ++i) {
            const char c = pulseCalls[i];
            if (c >= 'A' && c <= 'Z')
                basePulses_.push_back(i);
        }
        numPulses_ = pulseCalls.size();
    }

    size_t NumPulses() const { return numPulses_; }
    size_t NumBases() const { return basePulses_.size(); }
    // Pulse index of base call `base`.
    size_t PulseOfBase(size_t base) const { return basePulses_[base]; }

    // Per-pulse data must hold one entry per pulse; anything else would make
    // the selections below read past the data.
    void CheckLength(size_t dataLength, const std::string& label) const
    {
        if (dataLength != numPulses_)
            throw std::runtime_error("per-pulse tag " + label + " has " +
                                     std::to_string(dataLength) + " entries, but 'pc' has " +
                                     std::to_string(numPulses_) + " pulses");
    }

    // The entries of `data` at the base-call pulses, in order.
    template <typename T>
    T BaseCallsOnly(const T& data, const std::string& label) const
    {
        if (data.empty())
            return T{};
        CheckLength(data.size(), label);
        T result;
        result.reserve(basePulses_.size());
        for (const size_t p : basePulses_)
            result.push_back(data[p]);
        return result;
    }

    // The pulses of bases first .. first + count - 1 and every pulse between
    // them; a count of 0 keeps the single pulse of base `first`.
    template <typename T>
    T Slice(const T& data, size_t first, size_t count, const std::string& label) const
    {
        if (data.empty())
            return T{};
        CheckLength(data.size(), label);
        const size_t n = count == 0 ? 1 : count;
        if (first >= basePulses_.size() || n > basePulses_.size() - first)
            throw std::runtime_error("pulse slice of bases " + std::to_string(first) + " to " +
                                     std::to_string(first + n) + " exceeds the " +
                                     std::to_string(basePulses_.size()) + " base calls of 'pc'");
        const size_t p = basePulses_[first];
        const size_t q = basePulses_[first + n - 1];
        return T(data.begin() + p, data.begin() + q + 1);
    }

private:
    std::vector<size_t> basePulses_;
    size_t numPulses_ = 0;
};

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
