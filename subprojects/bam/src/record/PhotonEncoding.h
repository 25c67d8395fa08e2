#pragma once

#include <cstdint>
#include <vector>

namespace Quorin {
namespace BAM {

// Photon values travel in the per-pulse tags ("pa", "pm", "ps", "pi") as
// uint16 holding ten times the value.

// Each value times 10 (single precision), clamped to [0, 65535] and truncated
// toward zero; NaN becomes 0. Clamping first keeps the float-to-integer
// conversion defined for every input.
std::vector<uint16_t> EncodePhotons(const std::vector<float>& photons);

// Each stored value divided by 10 (single precision).
std::vector<float> DecodePhotons(const std::vector<uint16_t>& stored);

}  // namespace BAM
}  // namespace Quorin
