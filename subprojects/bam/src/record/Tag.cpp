/*
 * Gives Tag its type names for messages and its integer accessors. Each AsX accessor converts
 * whichever integer the tag holds to X through boost::numeric_cast, which throws when the value
 * does not fit. A tag holding no integer throws std::runtime_error naming both kinds.
 */
#include "quorin/bam/record/Tag.h"

#include <stdexcept>

#include <boost/numeric/conversion/cast.hpp>

namespace Quorin {
namespace BAM {

const char* Tag::KindTypeName(TagKind kind)
{
    // The platform runtime's names of the alternative types, fixed here so
    // that messages do not depend on RTTI.
    static const char* const names[] = {
        "N5boost5blankE",
        "a",
        "h",
        "s",
        "t",
        "i",
        "j",
        "f",
        "NSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
        "St6vectorIaSaIaEE",
        "St6vectorIhSaIhEE",
        "St6vectorIsSaIsEE",
        "St6vectorItSaItEE",
        "St6vectorIiSaIiEE",
        "St6vectorIjSaIjEE",
        "St6vectorIfSaIfEE",
    };
    // Indexed by the numeric value of kind, so the entries have to follow the order of TagKind.
    return names[static_cast<int>(kind)];
}

namespace {

template <typename Target>
Target ConvertInteger(const Tag::Value& value, TagKind kind, TagKind targetKind)
{
    switch (kind) {
        // Example: a UINT8 of 200 read through AsInt8 throws, since 200 exceeds 127, while a UINT8
        // of 100 returns 100. A negative INT16 read through AsUInt16 throws as well.
        case TagKind::INT8: return boost::numeric_cast<Target>(boost::get<int8_t>(value));
        case TagKind::UINT8: return boost::numeric_cast<Target>(boost::get<uint8_t>(value));
        case TagKind::INT16: return boost::numeric_cast<Target>(boost::get<int16_t>(value));
        case TagKind::UINT16: return boost::numeric_cast<Target>(boost::get<uint16_t>(value));
        case TagKind::INT32: return boost::numeric_cast<Target>(boost::get<int32_t>(value));
        case TagKind::UINT32: return boost::numeric_cast<Target>(boost::get<uint32_t>(value));
        default:
            // targetKind serves only this message; the conversion itself depends on Target alone.
            throw std::runtime_error{std::string{"conversion not supported: "} +
                                     Tag::KindTypeName(kind) + " -> " +
                                     Tag::KindTypeName(targetKind)};
    }
}

}  // namespace

int8_t Tag::AsInt8() const { return ConvertInteger<int8_t>(value_, Kind(), TagKind::INT8); }
uint8_t Tag::AsUInt8() const { return ConvertInteger<uint8_t>(value_, Kind(), TagKind::UINT8); }
int16_t Tag::AsInt16() const { return ConvertInteger<int16_t>(value_, Kind(), TagKind::INT16); }
uint16_t Tag::AsUInt16() const { return ConvertInteger<uint16_t>(value_, Kind(), TagKind::UINT16); }
int32_t Tag::AsInt32() const { return ConvertInteger<int32_t>(value_, Kind(), TagKind::INT32); }
uint32_t Tag::AsUInt32() const { return ConvertInteger<uint32_t>(value_, Kind(), TagKind::UINT32); }

}  // namespace BAM
}  // namespace Quorin
