#include "quorin/bam/record/FrameEncoding.h"

#include <algorithm>
#include <array>

namespace Quorin {
namespace BAM {

namespace {

struct FrameTables
{
    std::array<uint16_t, 256> codeToFrame{};
    std::array<uint8_t, MaxCodedFrame + 1> frameToCode{};
};

FrameTables BuildTables()
{
    FrameTables t;
    int base = 0;
    for (int group = 0; group < 4; ++group) {
        const int step = 1 << group;
        for (int k = 0; k < 64; ++k)
            t.codeToFrame[group * 64 + k] = static_cast<uint16_t>(base + k * step);
        base += 63 * step + step;
    }
    // Every count goes to its nearest code; steps are even, so the midpoint
    // of two neighbours is exact and belongs to the higher code.
    for (int c = 1; c < 256; ++c) {
        const int a = t.codeToFrame[c - 1];
        const int b = t.codeToFrame[c];
        const int mid = a + (b - a + 1) / 2;  // == a for a step of 1
        for (int f = a; f < b; ++f)
            t.frameToCode[f] = static_cast<uint8_t>(f < mid ? c - 1 : c);
    }
    t.frameToCode[MaxCodedFrame] = 255;
    return t;
}

const FrameTables& Tables()
{
    // A function-local static is built exactly once even when many threads
    // arrive at the same time, and is read without a lock afterwards.
    static const FrameTables tables = BuildTables();
    return tables;
}

}  // namespace

void InitFrameCodecTables() { Tables(); }

std::vector<uint8_t> EncodeFrames(const std::vector<uint16_t>& frames)
{
    const auto& table = Tables().frameToCode;
    std::vector<uint8_t> codes(frames.size());
    std::transform(frames.begin(), frames.end(), codes.begin(),
                   [&](uint16_t f) { return table[std::min(f, MaxCodedFrame)]; });
    return codes;
}

std::vector<uint16_t> DecodeFrames(const std::vector<uint8_t>& codes)
{
    const auto& table = Tables().codeToFrame;
    std::vector<uint16_t> frames(codes.size());
    std::transform(codes.begin(), codes.end(), frames.begin(), [&](uint8_t c) { return table[c]; });
    return frames;
}

}  // namespace BAM
}  // namespace Quorin
