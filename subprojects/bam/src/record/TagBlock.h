#pragma once

// Private helpers shared by the tag codec and the raw record: bounds-checked
// walking of an auxiliary-data block.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Quorin {
namespace BAM {
namespace internal {

// Printable form of a tag name taken from block bytes, for error messages.
std::string TagNameAt(const uint8_t* block, std::size_t typeOffset);

// Given the offset of a tag's type byte in block[0, length), returns the
// offset just past its value. Unknown types and subtypes throw the codec's
// "unsupported ..." errors; a value that does not fit in the block throws a
// std::runtime_error naming the tag. Sizes are computed in 64 bits.
std::size_t SkipTagValue(const uint8_t* block, std::size_t length, std::size_t typeOffset);

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
