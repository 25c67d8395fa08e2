#pragma once

#include <cstddef>
#include <vector>

namespace Quorin {
namespace Data {

// The four per-channel signal-to-noise ratios of a read, in channel order
// A, C, G, T.
struct SNR
{
    double A;
    double C;
    double G;
    double T;

    SNR(double a, double c, double g, double t);

    // Take the first four values, in channel order. Fewer than four values
    // throw std::invalid_argument.
    explicit SNR(const std::vector<float>& values);
    explicit SNR(const std::vector<double>& values);

    // Channel by index: 0 A, 1 C, 2 G, 3 T. Throws std::out_of_range beyond 3.
    double operator[](size_t channel) const;

    bool operator==(const SNR& other) const;
    bool operator!=(const SNR& other) const { return !(*this == other); }
};

// Every channel bounded below by `min` and then above by `max`, so an upper
// bound below its lower bound wins. A NaN channel stays NaN: a missing
// measurement must not masquerade as a bound.
SNR ClampSnr(const SNR& snr, const SNR& min, const SNR& max);

}  // namespace Data
}  // namespace Quorin
