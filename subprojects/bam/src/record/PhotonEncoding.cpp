/*
 * Converts photon values to and from their stored uint16 form, ten times the value, element by
 * element.
 */
#include "PhotonEncoding.h"

#include <algorithm>
#include <cmath>

namespace Quorin {
namespace BAM {

std::vector<uint16_t> EncodePhotons(const std::vector<float>& photons)
{
    std::vector<uint16_t> stored(photons.size());
    std::transform(photons.begin(), photons.end(), stored.begin(), [](float p) {
        // Example: 12.34 scales to 123.4 and is stored as 123, which decodes to 12.3; -2 is stored
        // as 0.
        const float scaled = p * 10.0f;
        if (std::isnan(scaled)) return uint16_t{0};
        return static_cast<uint16_t>(std::min(std::max(scaled, 0.0f), 65535.0f));
    });
    return stored;
}

std::vector<float> DecodePhotons(const std::vector<uint16_t>& stored)
{
    std::vector<float> photons(stored.size());
    std::transform(stored.begin(), stored.end(), photons.begin(),
                   [](uint16_t v) { return static_cast<float>(v) / 10.0f; });
    return photons;
}

}  // namespace BAM
}  // namespace Quorin
