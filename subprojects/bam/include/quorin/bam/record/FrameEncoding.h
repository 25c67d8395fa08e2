#pragma once

#include <cstdint>
#include <vector>

namespace Quorin {
namespace BAM {

// The lossy 8-bit codec of 16-bit frame counts ("CodecV1"): codes 0-63 are
// exact, and the step doubles every 64 codes up to 952 frames. Counts map to
// the nearest code, halfway counts to the higher one; counts above 952 clamp.

// The largest frame count with a code of its own.
constexpr uint16_t MaxCodedFrame = 952;

// Builds the process-wide tables once; thread-safe. Encode and decode call it.
void InitFrameCodecTables();

std::vector<uint8_t> EncodeFrames(const std::vector<uint16_t>& frames);
std::vector<uint16_t> DecodeFrames(const std::vector<uint8_t>& codes);

}  // namespace BAM
}  // namespace Quorin
