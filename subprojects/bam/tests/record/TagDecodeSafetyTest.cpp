// Hostile tag blocks: every decoder must refuse damaged data with an error
// and never touch a byte outside the block. These tests also run in the
// AddressSanitizer build, where each block lives in its own exactly sized
// heap allocation so that any overread is caught.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "quorin/bam/record/TagCodec.h"

using namespace Quorin::BAM;
using Bytes = std::vector<uint8_t>;

namespace {

// A copy of `bytes` in a heap block of exactly that size.
std::unique_ptr<uint8_t[]> Exact(const Bytes& bytes, std::size_t n)
{
    // A zero-length copy still allocates one byte and copies nothing; only the first n bytes are
    // copied, so a short n gives an exact-size prefix.
    std::unique_ptr<uint8_t[]> p{new uint8_t[n == 0 ? 1 : n]};
    if (n) std::memcpy(p.get(), bytes.data(), n);
    return p;
}

Bytes ValidBlock()
{
    // One tag per scalar and array kind, named A to Q in order, so the map's name order matches
    // this listing.
    TagMap m;
    m["AA"] = Tag(uint8_t{'x'}, TagTextForm::AS_CHAR);
    m["Bc"] = Tag{int8_t{-3}};
    m["CC"] = Tag{uint8_t{200}};
    m["Ds"] = Tag{int16_t{-300}};
    m["ES"] = Tag{uint16_t{60000}};
    m["Fi"] = Tag{int32_t{-70000}};
    m["GI"] = Tag{uint32_t{4000000000u}};
    m["Hf"] = Tag{3.25f};
    m["IZ"] = Tag{"text"};
    m["JH"] = Tag("0AFF", TagTextForm::AS_HEX);
    m["Kc"] = Tag{std::vector<int8_t>{-1, 2}};
    m["LC"] = Tag{std::vector<uint8_t>{1, 2, 3}};
    m["Ms"] = Tag{std::vector<int16_t>{-1}};
    m["NS"] = Tag{std::vector<uint16_t>{1, 65535}};
    m["Oi"] = Tag{std::vector<int32_t>{-5, 5}};
    m["PI"] = Tag{std::vector<uint32_t>{7}};
    m["Qf"] = Tag{std::vector<float>{0.5f, 1.5f}};
    return TagCodec::EncodeBlock(m);
}

}  // namespace

TEST(TagDecodeSafety, EveryProperPrefixIsAnError)
{
    const Bytes block = ValidBlock();
    // Field boundaries: a prefix ending exactly there is itself a valid block.
    std::vector<bool> boundary(block.size() + 1, false);
    const TagMap full = TagCodec::DecodeBlock(block);
    {
        std::size_t offset = 0;
        boundary[0] = true;
        for (const auto& e : full) {
            // The running sum marks each point where a prefix ends exactly after a whole field.
            offset += 2 + 1 + TagCodec::EncodeValue(e.second).size();
            boundary[offset] = true;
        }
        ASSERT_EQ(block.size(), offset);
    }
    // n stops one short of the whole block, which was already decoded above; every prefix that is
    // not a boundary cuts a field and must throw.
    for (std::size_t n = 0; n < block.size(); ++n) {
        auto copy = Exact(block, n);
        if (boundary[n]) {
            EXPECT_NO_THROW(TagCodec::DecodeBlock(copy.get(), n)) << n;
        } else {
            EXPECT_THROW(TagCodec::DecodeBlock(copy.get(), n), std::runtime_error) << n;
        }
    }
}

TEST(TagDecodeSafety, EveryTruncatedValueIsAnError)
{
    // Every cut, from zero bytes (no type code at all) up to one byte short, must throw; the empty
    // uint8 array fails at every cut because its count is incomplete.
    const std::vector<Tag> tags = {Tag{int8_t{1}}, Tag{uint16_t{1}}, Tag{int32_t{1}}, Tag{1.0f},
                                   Tag{"abc"}, Tag("AB", TagTextForm::AS_HEX),
                                   Tag{std::vector<uint32_t>{1, 2}}, Tag{std::vector<uint8_t>{}}};
    for (const Tag& tag : tags) {
        Bytes field{TagCodec::TypeCode(tag)};
        const Bytes value = TagCodec::EncodeValue(tag);
        field.insert(field.end(), value.begin(), value.end());
        for (std::size_t n = 0; n < field.size(); ++n) {
            auto copy = Exact(field, n);
            EXPECT_THROW(TagCodec::DecodeValue(copy.get(), n, "xx"), std::runtime_error)
                << static_cast<int>(tag.Kind()) << " cut to " << n;
        }
        auto whole = Exact(field, field.size());
        EXPECT_EQ(tag, TagCodec::DecodeValue(whole.get(), field.size()));
    }
}

TEST(TagDecodeSafety, MessagesNameTheTag)
{
    // Returns the error text, or a marker when decoding succeeds, so each EXPECT_EQ also fails
    // when no error is raised.
    const auto message = [](const Bytes& block) {
        auto copy = Exact(block, block.size());
        try {
            TagCodec::DecodeBlock(copy.get(), block.size());
        } catch (const std::runtime_error& e) {
            return std::string{e.what()};
        }
        return std::string{"<no error>"};
    };
    // "ab" runs to the end of the block with no NUL.
    EXPECT_EQ("corrupt tag block: text of tag 'RG' has no terminating NUL",
              message({'R', 'G', 'Z', 'a', 'b'}));
    // An 'i' value needs four bytes and only two follow.
    EXPECT_EQ("corrupt tag block: tag 'zm' is cut short", message({'z', 'm', 'i', 1, 0}));
    // The count is read as unsigned, so FF FF FF FF shows as 4294967295, not -1.
    EXPECT_EQ("corrupt tag block: array of tag 'ip' claims 4294967295 elements, but only 2 bytes remain",
              message({'i', 'p', 'B', 'S', 0xFF, 0xFF, 0xFF, 0xFF, 1, 0}));
    // Two uint16 elements need four bytes; only three follow the count.
    EXPECT_EQ("corrupt tag block: array of tag 'ip' claims 2 elements, but only 3 bytes remain",
              message({'i', 'p', 'B', 'S', 2, 0, 0, 0, 1, 0, 2}));
}

TEST(TagDecodeSafety, HugeArrayCountFailsWithoutAllocating)
{
    // 0x7FFFFFFF floats would be 8 GiB; the count check must come first.
    const Bytes block = {'p', 'w', 'B', 'f', 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
    auto copy = Exact(block, block.size());
    EXPECT_THROW(TagCodec::DecodeBlock(copy.get(), block.size()), std::runtime_error);
    // Offset 4 lands on the count, after the name, 'B' and the subtype; only four bytes follow it,
    // far fewer than the claim.
    std::size_t offset = 4;
    EXPECT_THROW(TagCodec::ReadArray<float>(copy.get(), block.size(), offset), std::runtime_error);
}
