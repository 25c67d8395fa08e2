/*
 * Holds one signal-to-noise value per channel A, C, G, T, built from four doubles or a vector of
 * at least four. Values are read back by index 0 to 3, compared exactly and clamped channel by
 * channel.
 */
#include <quorin/data/SNR.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Quorin {
namespace Data {
namespace {

template <typename T>
const std::vector<T>& CheckFour(const std::vector<T>& values)
{
    // More than four values are accepted; entries past the fourth are ignored.
    if (values.size() < 4)
        throw std::invalid_argument("SNR: expected 4 channel values, got " +
                                    std::to_string(values.size()));
    return values;
}

double ClampChannel(const double v, const double lo, const double hi)
{
    // Without this check, std::max returns lo for NaN, so a missing ratio would become the lower
    // bound; here it stays NaN. Otherwise 25 with bounds 0 and 20 gives 20.
    if (std::isnan(v)) return v;
    return std::min(hi, std::max(lo, v));
}

}  // namespace

SNR::SNR(const double a, const double c, const double g, const double t) : A{a}, C{c}, G{g}, T{t}
{}

SNR::SNR(const std::vector<float>& values)
    : A{CheckFour(values)[0]}, C{values[1]}, G{values[2]}, T{values[3]}
{}

SNR::SNR(const std::vector<double>& values)
    : A{CheckFour(values)[0]}, C{values[1]}, G{values[2]}, T{values[3]}
{}

double SNR::operator[](const size_t channel) const
{
    switch (channel) {
        case 0: return A;
        case 1: return C;
        case 2: return G;
        case 3: return T;
        default:
            throw std::out_of_range("SNR: channel index " + std::to_string(channel) +
                                    " is beyond 3");
    }
}

bool SNR::operator==(const SNR& other) const
{
    // Exact comparison, so a NaN channel makes an SNR unequal even to itself.
    return A == other.A && C == other.C && G == other.G && T == other.T;
}

SNR ClampSnr(const SNR& snr, const SNR& min, const SNR& max)
{
    return SNR(ClampChannel(snr.A, min.A, max.A), ClampChannel(snr.C, min.C, max.C),
               ClampChannel(snr.G, min.G, max.G), ClampChannel(snr.T, min.T, max.T));
}

}  // namespace Data
}  // namespace Quorin
