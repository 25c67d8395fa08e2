// The tag codec: the input is the auxiliary block of a record. A block that
// decodes must encode, and its encoding must decode back to the same bytes.
// Each byte also starts a single value, decoded up to the end of the block.

#include <memory>

#include "FuzzSupport.h"

using namespace Quorin::BAM;
using FuzzSupport::Refusable;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exactly sized copy, so that a read behind the block is caught.
    const std::unique_ptr<uint8_t[]> block{new uint8_t[size]};
    std::copy(data, data + size, block.get());

    Refusable([&] {
        const TagMap tags = TagCodec::DecodeBlock(block.get(), size);
        const std::vector<uint8_t> encoded = TagCodec::EncodeBlock(tags);
        const std::vector<uint8_t> again = TagCodec::EncodeBlock(TagCodec::DecodeBlock(encoded));
        FuzzSupport::Require(encoded == again, "a decoded block does not encode back to itself");
    });
    for (size_t start = 0; start < size && start < 64; ++start)
        Refusable([&] {
            const Tag tag = TagCodec::DecodeValue(block.get() + start, size - start, "XX");
            TagCodec::EncodeValue(tag);
        });
    return 0;
}
