#pragma once

// BAM files damaged the way disks and cut-off copies damage them: one BGZF
// block of a good file spoiled in one way. The tests of every reading path,
// and the bgzf-damage tool of the programs' shell tests, make them here.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace BamTest {

struct BlockDamage
{
    const char* name;
    // Whether the damaged file must still read as the good one: a lying
    // ISIZE leaves the data, which their CRC proves, intact.
    bool readable;
};

// Every kind, in the order Damage knows them.
inline const std::vector<BlockDamage>& BlockDamages()
{
    static const std::vector<BlockDamage> kinds{
        {"crc", false},            // the CRC of the data is wrong
        {"deflate", false},        // bytes inside the compressed data are spoiled
        {"cut-then-eof", false},   // the block cut in half, then the EOF marker
        {"bsize-longer", false},   // BSIZE claims 40 bytes more than the block has
        {"bsize-shorter", false},  // BSIZE claims 40 bytes less
        {"isize-larger", true},    // ISIZE claims 7 bytes more than the data hold
        {"isize-smaller", true},   // ISIZE claims 7 bytes less
        {"cut-mid-block", false},  // the file ends in the middle of the block
    };
    return kinds;
}

// The BGZF blocks of a compressed file, whole (header to ISIZE).
inline std::vector<std::string> BgzfBlocks(const std::string& compressed)
{
    std::vector<std::string> blocks;
    size_t at = 0;
    while (at < compressed.size()) {
        if (compressed.size() - at < 18)
            throw std::runtime_error{"not a BGZF file: a block header is cut"};
        const size_t size = (static_cast<uint8_t>(compressed[at + 16]) |
                             static_cast<size_t>(static_cast<uint8_t>(compressed[at + 17])) << 8) + 1;
        if (size < 26 || size > compressed.size() - at)
            throw std::runtime_error{"not a BGZF file: a block size is out of range"};
        blocks.push_back(compressed.substr(at, size));
        at += size;
    }
    return blocks;
}

// `compressed` (a BGZF file ending in the EOF marker) with its block
// `block` spoiled as `kind` says.
inline std::string Damage(const std::string& compressed, const std::string& kind, size_t block)
{
    std::vector<std::string> blocks = BgzfBlocks(compressed);
    if (block + 1 >= blocks.size())
        throw std::runtime_error{"no such data block: " + std::to_string(block)};
    std::string& b = blocks[block];
    const auto addToField = [&b](size_t at, int width, int64_t delta) {
        int64_t value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = value << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
        value += delta;
        for (int i = 0; i < width; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    };
    std::string before;
    for (size_t i = 0; i < block; ++i)
        before += blocks[i];

    if (kind == "crc") {
        b[b.size() - 8] = static_cast<char>(b[b.size() - 8] ^ 0xff);
    } else if (kind == "deflate") {
        const size_t middle = 18 + (b.size() - 26) / 2;
        for (size_t i = middle; i < middle + 16 && i < b.size() - 8; ++i)
            b[i] = static_cast<char>(b[i] ^ 0x5a);
    } else if (kind == "cut-then-eof") {
        return before + b.substr(0, b.size() / 2) + blocks.back();
    } else if (kind == "bsize-longer" || kind == "bsize-shorter") {
        addToField(16, 2, kind == "bsize-longer" ? 40 : -40);
    } else if (kind == "isize-larger" || kind == "isize-smaller") {
        addToField(b.size() - 4, 4, kind == "isize-larger" ? 7 : -7);
    } else if (kind == "cut-mid-block") {
        return before + b.substr(0, b.size() / 2);
    } else {
        throw std::runtime_error{"unknown damage: " + kind};
    }
    std::string result;
    for (const std::string& each : blocks)
        result += each;
    return result;
}

}  // namespace BamTest
