#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quorin/bam/record/Tag.h"
#include "quorin/bam/record/TagMap.h"

namespace Quorin {
namespace BAM {

// Converts between Tags / TagMaps and the auxiliary-data bytes of a BAM
// record. Stateless.
//
// Decoders never read outside the bytes they are given: a field cut short, a
// text without its NUL or an array count beyond the remaining bytes throws
// std::runtime_error naming the tag, before anything is allocated for it.
class TagCodec
{
public:
    // Decodes one value. `field` points at the type byte; `available` is the
    // number of bytes from there to the end of the tag block. `name` only
    // appears in error messages.
    static Tag DecodeValue(const uint8_t* field, std::size_t available, const std::string& name = {});
    static Tag DecodeValue(const std::vector<uint8_t>& field) { return DecodeValue(field.data(), field.size()); }

    // Decodes a whole block (name, type, value; repeated).
    static TagMap DecodeBlock(const uint8_t* data, std::size_t length);
    static TagMap DecodeBlock(const std::vector<uint8_t>& data) { return DecodeBlock(data.data(), data.size()); }

    // Value bytes of one tag without name and type ('B' arrays start with
    // their subtype). `form` adds to the tag's own form, never removes it.
    static std::vector<uint8_t> EncodeValue(const Tag& tag, TagTextForm form = TagTextForm::NONE);

    // The BAM type character of one tag.
    static uint8_t TypeCode(const Tag& tag, TagTextForm form = TagTextForm::NONE);

    // A whole block, fields in map order; EMPTY entries are skipped.
    static std::vector<uint8_t> EncodeBlock(const TagMap& tags);

    // Reads a 'B' array whose count starts at `offset` in data[0, length);
    // leaves `offset` just behind the last element. T is one of the seven
    // element types.
    template <typename T>
    static std::vector<T> ReadArray(const uint8_t* data, std::size_t length, std::size_t& offset,
                                    const std::string& name = {});
    template <typename T>
    static std::vector<T> ReadArray(const std::vector<uint8_t>& data, std::size_t& offset)
    {
        return ReadArray<T>(data.data(), data.size(), offset);
    }
};

}  // namespace BAM
}  // namespace Quorin
