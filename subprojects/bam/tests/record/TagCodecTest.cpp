/*
 * Pins TagCodec's byte layout for BAM aux fields: type codes and little-endian values for each
 * kind, the 'A' and 'H' text forms, refusals of bad characters, names and NULs, block order and
 * duplicate handling on decode, and array reading. The last test builds random tag maps and
 * compares each encoded block with the one htslib's bam_aux_append builds field by field, then
 * decodes through both. Field joins TypeCode and EncodeValue so one value can be compared with the
 * bytes that follow a tag name.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <cstring>
#include <functional>
#include <random>

#include <htslib/sam.h>

#include "quorin/bam/record/TagCodec.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;
using Bytes = std::vector<uint8_t>;

namespace {


// Type code followed by value bytes, the way a field lies after its name.
Bytes Field(const Tag& tag)
{
    // The type byte comes first, because EncodeValue returns only the bytes after it.
    Bytes out{TagCodec::TypeCode(tag)};
    const Bytes value = TagCodec::EncodeValue(tag);
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

}  // namespace

TEST(TagCodec, EncodesValuesInTheirOwnType)
{
    // Values are little-endian, so 0x01020304 encodes as 4,3,2,1 and 1.0f as 00 00 80 3F; arrays
    // carry a subtype byte and a 4-byte count, so an empty uint8 array is still six bytes.
    const std::vector<std::pair<Tag, Bytes>> cases = {
        {Tag{int32_t{5}}, {'i', 5, 0, 0, 0}},
        {Tag{uint16_t{5}}, {'S', 5, 0}},
        {Tag{uint8_t{5}}, {'C', 5}},
        {Tag{int8_t{-2}}, {'c', 0xFE}},
        {Tag{int16_t{-2}}, {'s', 0xFE, 0xFF}},
        {Tag{uint32_t{0x01020304}}, {'I', 4, 3, 2, 1}},
        {Tag{1.0f}, {'f', 0, 0, 0x80, 0x3F}},
        {Tag(uint8_t{65}, TagTextForm::AS_CHAR), {'A', 0x41}},
        {Tag{uint8_t{65}}, {'C', 0x41}},
        {Tag(uint16_t{65}, TagTextForm::AS_CHAR), {'A', 0x41}},
        {Tag(int32_t{126}, TagTextForm::AS_CHAR), {'A', 126}},
        {Tag{""}, {'Z', 0}},
        {Tag{"ab"}, {'Z', 'a', 'b', 0}},
        {Tag("xyz!", TagTextForm::AS_HEX), {'H', 'x', 'y', 'z', '!', 0}},
        {Tag{std::vector<uint8_t>{}}, {'B', 'C', 0, 0, 0, 0}},
        {Tag{std::vector<uint16_t>{1, 2}}, {'B', 'S', 2, 0, 0, 0, 1, 0, 2, 0}},
        {Tag{std::vector<int8_t>{-1}}, {'B', 'c', 1, 0, 0, 0, 0xFF}},
        {Tag{std::vector<int32_t>{-1}}, {'B', 'i', 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {Tag{std::vector<float>{2.0f}}, {'B', 'f', 1, 0, 0, 0, 0, 0, 0, 0x40}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, Field(c.first)) << static_cast<int>(c.first.Kind());
        // Decoding gives the value back; 'A' always comes back as UINT8.
        const Tag back = TagCodec::DecodeValue(c.second);
        // Only form and byte value are compared, since a uint16 or int32 source decodes to a
        // different width.
        if (c.first.TextForm() == TagTextForm::AS_CHAR) {
            EXPECT_EQ(TagKind::UINT8, back.Kind());
            EXPECT_EQ(TagTextForm::AS_CHAR, back.TextForm());
            EXPECT_EQ(c.first.AsUInt8(), back.AsUInt8());
        } else {
            EXPECT_EQ(c.first, back);
        }
    }
}

TEST(TagCodec, RequestedFormAddsToTheTagsForm)
{
    // A form passed as an argument applies on top of the tag's own: a plain uint8 becomes 'A' and
    // a string becomes 'H'.
    EXPECT_EQ('A', TagCodec::TypeCode(Tag{uint8_t{65}}, TagTextForm::AS_CHAR));
    EXPECT_EQ(Bytes{65}, TagCodec::EncodeValue(Tag{uint8_t{65}}, TagTextForm::AS_CHAR));
    EXPECT_EQ('H', TagCodec::TypeCode(Tag{"AB"}, TagTextForm::AS_HEX));
    // NONE never removes a form the Tag carries.
    EXPECT_EQ('A', TagCodec::TypeCode(Tag(uint8_t{65}, TagTextForm::AS_CHAR), TagTextForm::NONE));
    // AS_HEX means nothing to other kinds.
    EXPECT_EQ('i', TagCodec::TypeCode(Tag(int32_t{1}, TagTextForm::AS_HEX)));
}

TEST(TagCodec, EncodingRefusals)
{
    // A float cannot be a char: EncodeValue reports the failed conversion, and TypeCode reports
    // the kind's number, as it does for the empty kind 0.
    const Tag floatChar{1.0f, TagTextForm::AS_CHAR};
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"not valid ASCII", [] { TagCodec::EncodeValue(Tag(uint8_t{32}, TagTextForm::AS_CHAR)); }},
        {"not valid ASCII", [] { TagCodec::EncodeValue(Tag(int8_t{-5}, TagTextForm::AS_CHAR)); }},
        {"not valid ASCII", [] { TagCodec::EncodeBlock({{"xx", Tag(uint8_t{32}, TagTextForm::AS_CHAR)}}); }},
        {"conversion not supported", [&] { TagCodec::EncodeValue(floatChar); }},
        {"conversion not supported", [&] { TagCodec::EncodeBlock({{"xx", floatChar}}); }},
        {"conversion not supported", [] { TagCodec::EncodeValue(Tag{}, TagTextForm::AS_CHAR); }},
        {"tag-type not convertible to ASCII, tag-type: 7", [&] { TagCodec::TypeCode(floatChar); }},
        {"tag-type not convertible to ASCII, tag-type: 0", [] { TagCodec::TypeCode(Tag{}, TagTextForm::AS_CHAR); }},
        {"invalid integer value for ASCII char, value: 127",
         [] { TagCodec::TypeCode(Tag(uint8_t{127}, TagTextForm::AS_CHAR)); }},
        {"invalid integer value for ASCII char, value: 32",
         [] { TagCodec::TypeCode(Tag(uint8_t{32}, TagTextForm::AS_CHAR)); }},
        {"invalid integer value for ASCII char, value: -5",
         [] { TagCodec::TypeCode(Tag(int8_t{-5}, TagTextForm::AS_CHAR)); }},
        {"invalid integer value for ASCII char, value: 4294967295",
         [] { TagCodec::TypeCode(Tag(uint32_t{4294967295u}, TagTextForm::AS_CHAR)); }},
        {"unsupported tag-type encountered: 0", [] { TagCodec::EncodeValue(Tag{}); }},
        {"unsupported tag-type encountered: 0", [] { TagCodec::TypeCode(Tag{}); }},
        {"malformatted tag name: abc", [] { TagCodec::EncodeBlock({{"abc", Tag{}}}); }},
        {"malformatted tag name: a", [] { TagCodec::EncodeBlock({{"a", Tag{int32_t{1}}}}); }},
        {"text value holds a NUL byte", [] { TagCodec::EncodeValue(Tag{std::string("a\0b", 3)}); }},
        {"text value of tag 'xx' holds a NUL byte",
         [] { TagCodec::EncodeBlock({{"xx", Tag{std::string("a\0b", 3), TagTextForm::AS_HEX}}}); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.first, RuntimeMessage(c.second));

    // 126 passes everywhere; 127 only in the block encoder.
    EXPECT_EQ('A', TagCodec::TypeCode(Tag(uint8_t{126}, TagTextForm::AS_CHAR)));
    EXPECT_EQ(Bytes({'x', 'x', 'A', 127}), TagCodec::EncodeBlock({{"xx", Tag(uint8_t{127}, TagTextForm::AS_CHAR)}}));
    // EncodeValue also writes 127; only TypeCode refuses it.
    EXPECT_EQ(Bytes{127}, TagCodec::EncodeValue(Tag(uint8_t{127}, TagTextForm::AS_CHAR)));
}

TEST(TagCodec, BlockOrderAndEmptyEntries)
{
    // TagMap iterates by name in byte order, so uppercase RG precedes bc and zm in the block.
    TagMap m;
    m["zm"] = Tag{int32_t{7}};
    m["RG"] = Tag{"a"};
    m["bc"] = Tag{std::vector<uint16_t>{1}};
    m["qq"];  // EMPTY: contributes nothing
    const Bytes expected = {'R', 'G', 'Z', 'a', 0,
                            'b', 'c', 'B', 'S', 1, 0, 0, 0, 1, 0,
                            'z', 'm', 'i', 7, 0, 0, 0};
    EXPECT_EQ(expected, TagCodec::EncodeBlock(m));
    EXPECT_TRUE(TagCodec::EncodeBlock(TagMap{}).empty());
    EXPECT_TRUE(TagCodec::DecodeBlock(Bytes{}).empty());

    // Decoding never yields an EMPTY entry, so it is removed before the maps are compared.
    m.erase("qq");
    EXPECT_EQ(m, TagCodec::DecodeBlock(expected));
}

TEST(TagCodec, DecodeBlockKeepsTextFormsAndLaterDuplicates)
{
    // 'a' reads like 'A'; 'H' keeps its form, so decode + encode keeps both.
    const Bytes block = {'x', 'a', 'a', 'Q', 'h', 'x', 'H', '1', 'F', 0};
    const TagMap m = TagCodec::DecodeBlock(block);
    EXPECT_EQ(Tag(uint8_t{'Q'}, TagTextForm::AS_CHAR), m.at("xa"));
    EXPECT_EQ(Tag("1F", TagTextForm::AS_HEX), m.at("hx"));
    // Re-encoding writes hx before xa, in name order, and writes the 'a' field as 'A'.
    EXPECT_EQ(Bytes({'h', 'x', 'H', '1', 'F', 0, 'x', 'a', 'A', 'Q'}), TagCodec::EncodeBlock(m));

    // A repeated name ends with the later value; an earlier 'A' form stays.
    const Bytes twice = {'d', 'u', 'A', 'Q', 'd', 'u', 'C', 'R', 'z', 'z', 'C', 1, 'z', 'z', 'i', 2, 0, 0, 0};
    const TagMap d = TagCodec::DecodeBlock(twice);
    ASSERT_EQ(2u, d.size());
    EXPECT_EQ(Tag(uint8_t{'R'}, TagTextForm::AS_CHAR), d.at("du"));
    // zz had no text form, so the later int32 replaces the uint8 entirely.
    EXPECT_EQ(Tag{int32_t{2}}, d.at("zz"));
}

TEST(TagCodec, DecodeRefusesUnknownTypes)
{
    // Unknown type codes and array subtypes are refused with the code character, both for a single
    // value and inside a block.
    EXPECT_EQ("unsupported tag-type encountered: X", RuntimeMessage([] { TagCodec::DecodeValue(Bytes{'X', 0}); }));
    EXPECT_EQ("unsupported array-tag-type encountered: Q",
              RuntimeMessage([] { TagCodec::DecodeValue(Bytes{'B', 'Q', 0, 0, 0, 0}); }));
    EXPECT_EQ("unsupported tag-type encountered: d",
              RuntimeMessage([] { TagCodec::DecodeBlock(Bytes{'x', 'x', 'd', 0, 0, 0, 0, 0, 0, 0, 0}); }));
    EXPECT_EQ("unsupported array-tag-type encountered: Q",
              RuntimeMessage([] { TagCodec::DecodeBlock(Bytes{'x', 'x', 'B', 'Q', 0, 0, 0, 0}); }));
}

TEST(TagCodec, ReadArrayLeavesOffsetBehindLastElement)
{
    // The offset starts at the count after 0xAA; four count bytes and two int16s move it from 1 to
    // 9, leaving 0xBB unread.
    const Bytes bytes = {0xAA, 2, 0, 0, 0, 1, 0, 2, 0, 0xBB};
    std::size_t offset = 1;
    EXPECT_EQ((std::vector<int16_t>{1, 2}), TagCodec::ReadArray<int16_t>(bytes, offset));
    EXPECT_EQ(9u, offset);
}

// Random tag maps: our block must equal what htslib's own aux functions build
// field by field, and must decode back to the map.
TEST(TagCodec, RandomBlocksMatchHtslib)
{
    // A fixed seed keeps the 300 rounds the same from run to run.
    std::mt19937 rng{20240517};
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 300; ++round) {
        TagMap m;
        const int n = pick(8);
        for (int k = 0; k < n; ++k) {
            // Only 78 names are possible, so a round can assign one name twice; the map keeps the
            // last assignment.
            std::string name{static_cast<char>('a' + pick(3)), static_cast<char>('A' + pick(26))};
            const uint32_t r = rng();
            const std::size_t len = static_cast<std::size_t>(pick(6));
            switch (pick(16)) {
                // Character values stay within 33 to 126, the range TypeCode accepts.
                case 0: m[name] = Tag(static_cast<uint8_t>(33 + r % 94), TagTextForm::AS_CHAR); break;
                case 1: m[name] = Tag{static_cast<int8_t>(r)}; break;
                case 2: m[name] = Tag{static_cast<uint8_t>(r)}; break;
                case 3: m[name] = Tag{static_cast<int16_t>(r)}; break;
                case 4: m[name] = Tag{static_cast<uint16_t>(r)}; break;
                case 5: m[name] = Tag{static_cast<int32_t>(r)}; break;
                case 6: m[name] = Tag{r}; break;
                case 7: m[name] = Tag{static_cast<float>(r) / 7.0f}; break;
                case 8: m[name] = Tag{std::string(len, static_cast<char>('a' + r % 26))}; break;
                // Hex text is built only from 'F', so every character is a valid hex digit.
                case 9: m[name] = Tag(std::string(len, 'F'), TagTextForm::AS_HEX); break;
                case 10: m[name] = Tag{std::vector<int8_t>(len, static_cast<int8_t>(r))}; break;
                case 11: m[name] = Tag{std::vector<uint8_t>(len, static_cast<uint8_t>(r))}; break;
                case 12: m[name] = Tag{std::vector<int16_t>(len, static_cast<int16_t>(r))}; break;
                case 13: m[name] = Tag{std::vector<uint16_t>(len, static_cast<uint16_t>(r))}; break;
                case 14: m[name] = Tag{std::vector<int32_t>(len, static_cast<int32_t>(r))}; break;
                default: m[name] = Tag{std::vector<float>(len, static_cast<float>(r))}; break;
            }
        }
        bam1_t* b = bam_init1();
        // Appending in map order gives htslib's block the same name order as EncodeBlock.
        for (const auto& e : m) {
            const Bytes value = TagCodec::EncodeValue(e.second);
            ASSERT_EQ(0, bam_aux_append(b, e.first.c_str(), static_cast<char>(TagCodec::TypeCode(e.second)),
                                        static_cast<int>(value.size()), value.data()));
        }
        const Bytes block = TagCodec::EncodeBlock(m);
        // A fresh bam1_t holds only the appended aux fields, so its whole data block is the tag
        // block.
        ASSERT_EQ(Bytes(b->data, b->data + b->l_data), block);
        EXPECT_EQ(m, TagCodec::DecodeBlock(block));
        // Every field found by htslib decodes to the map's value.
        for (const auto& e : m) {
            const uint8_t* at = bam_aux_get(b, e.first.c_str());
            ASSERT_NE(nullptr, at);
            // bam_aux_get points at the type byte, so the remaining length runs from there to the
            // end of the data.
            EXPECT_EQ(e.second, TagCodec::DecodeValue(at, static_cast<std::size_t>(b->data + b->l_data - at)));
        }
        bam_destroy1(b);
    }
}
