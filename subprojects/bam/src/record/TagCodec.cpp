/*
 * Translates between the bytes of a BAM auxiliary-data block and Tag values. Decoding walks the
 * block as two name bytes, one type byte and a value. DecodeField dispatches on the type, reading
 * fixed-width scalars through ScalarWidth and Load, NUL-terminated text, and 'B' arrays through
 * ReadArray, and each read is checked against the block length first. Encoding runs the other way:
 * TypeCode picks the type byte, AppendValue writes the value bytes into a ByteBuffer, and
 * EncodeBlock repeats both for each non-empty map entry in the map's order. SkipTagValue measures
 * a field without decoding it.
 */
#include "quorin/bam/record/TagCodec.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "TagBlock.h"

namespace Quorin {
namespace BAM {

// Load and AppendScalar copy numbers byte for byte, so a big-endian host would misread them; the
// build stops there instead.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "BAM numbers are little-endian; the codec copies them as they lie in memory");

namespace {

// [[noreturn]] lets the switches below end in these calls without a return statement after them.
[[noreturn]] void ThrowUnsupportedType(char type)
{
    throw std::runtime_error{std::string{"unsupported tag-type encountered: "} + type};
}

[[noreturn]] void ThrowUnsupportedSubtype(char subtype)
{
    throw std::runtime_error{std::string{"unsupported array-tag-type encountered: "} + subtype};
}

[[noreturn]] void ThrowCutShort(const std::string& name)
{
    throw std::runtime_error{"corrupt tag block: tag '" + name + "' is cut short"};
}

// left is the number of bytes after the 4-byte element count.
[[noreturn]] void ThrowArrayTooLong(const std::string& name, uint32_t count, std::size_t left)
{
    throw std::runtime_error{"corrupt tag block: array of tag '" + name + "' claims " +
                             std::to_string(count) + " elements, but only " +
                             std::to_string(left) + " bytes remain"};
}

// Width of a fixed-size value type, 0 for types of variable width.
std::size_t ScalarWidth(uint8_t type)
{
    // Returning 0 doubles as "not a scalar", which lets callers test the width in an
    // if-initializer; 'A' and 'a' both take one byte.
    switch (type) {
        case 'A': case 'a': case 'c': case 'C': return 1;
        case 's': case 'S': return 2;
        case 'i': case 'I': case 'f': return 4;
        default: return 0;
    }
}

std::size_t ElementWidth(uint8_t subtype)
{
    // Unlike ScalarWidth, this throws for an unknown subtype, so a width of 0 never reaches a size
    // computation.
    switch (subtype) {
        case 'c': case 'C': return 1;
        case 's': case 'S': return 2;
        case 'i': case 'I': case 'f': return 4;
        default: ThrowUnsupportedSubtype(static_cast<char>(subtype));
    }
}

template <typename T>
T Load(const uint8_t* p)
{
    // memcpy reads fields that sit at any byte offset in the block, where a cast pointer would
    // need an alignment the block does not give.
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// Decodes the field whose type byte is at `offset`; leaves `offset` past it.
Tag DecodeField(const uint8_t* data, std::size_t length, std::size_t& offset, const std::string& name)
{
    // This also guards against an offset past the end, so length - valueStart below cannot wrap.
    if (offset >= length) ThrowCutShort(name);
    const uint8_t type = data[offset];
    const std::size_t valueStart = offset + 1;
    const std::size_t left = length - valueStart;

    if (const std::size_t width = ScalarWidth(type)) {
        if (left < width) ThrowCutShort(name);
        const uint8_t* v = data + valueStart;
        offset = valueStart + width;
        switch (type) {
            // Both char types come back as a uint8_t marked AS_CHAR; 'C' returns the same value
            // type unmarked, so only the form tells them apart.
            case 'A': case 'a': return Tag{v[0], TagTextForm::AS_CHAR};
            case 'c': return Tag{Load<int8_t>(v)};
            case 'C': return Tag{v[0]};
            case 's': return Tag{Load<int16_t>(v)};
            case 'S': return Tag{Load<uint16_t>(v)};
            case 'i': return Tag{Load<int32_t>(v)};
            case 'I': return Tag{Load<uint32_t>(v)};
            // Only 'f' reaches here, since ScalarWidth is nonzero just for the types above.
            default: return Tag{Load<float>(v)};
        }
    }

    switch (type) {
        case 'Z':
        case 'H': {
            const auto* begin = data + valueStart;
            // The search stops at the block end, so text without its NUL throws instead of running
            // past the block.
            const auto* nul = static_cast<const uint8_t*>(std::memchr(begin, 0, left));
            if (nul == nullptr)
                throw std::runtime_error{"corrupt tag block: text of tag '" + name +
                                         "' has no terminating NUL"};
            // offset moves past the NUL, while the returned text leaves it out.
            offset = static_cast<std::size_t>(nul - data) + 1;
            // 'H' text is kept as its hex characters, not turned into bytes; only the form records
            // it.
            return Tag{std::string{reinterpret_cast<const char*>(begin), static_cast<std::size_t>(nul - begin)},
                       type == 'H' ? TagTextForm::AS_HEX : TagTextForm::NONE};
        }
        case 'B': {
            // At least the subtype byte must remain; ReadArray then checks the 4-byte count
            // itself.
            if (left < 1) ThrowCutShort(name);
            offset = valueStart + 1;
            switch (data[valueStart]) {
                case 'c': return Tag{TagCodec::ReadArray<int8_t>(data, length, offset, name)};
                case 'C': return Tag{TagCodec::ReadArray<uint8_t>(data, length, offset, name)};
                case 's': return Tag{TagCodec::ReadArray<int16_t>(data, length, offset, name)};
                case 'S': return Tag{TagCodec::ReadArray<uint16_t>(data, length, offset, name)};
                case 'i': return Tag{TagCodec::ReadArray<int32_t>(data, length, offset, name)};
                case 'I': return Tag{TagCodec::ReadArray<uint32_t>(data, length, offset, name)};
                case 'f': return Tag{TagCodec::ReadArray<float>(data, length, offset, name)};
                default: ThrowUnsupportedSubtype(static_cast<char>(data[valueStart]));
            }
        }
        default:
            ThrowUnsupportedType(static_cast<char>(type));
    }
}

// An append-only byte buffer whose capacity grows to the next power of two.
class ByteBuffer
{
public:
    void Append(const void* bytes, std::size_t n)
    {
        const std::size_t need = buf_.size() + n;
        // Grows to the smallest power of two that holds need, e.g. needing 9 bytes at capacity 8
        // reserves 16, so repeated small appends cause few reallocations.
        if (need > buf_.capacity()) {
            std::size_t capacity = 1;
            while (capacity < need)
                capacity <<= 1;
            buf_.reserve(capacity);
        }
        const auto* p = static_cast<const uint8_t*>(bytes);
        buf_.insert(buf_.end(), p, p + n);
    }
    void Append(uint8_t byte) { Append(&byte, 1); }

    // An exactly sized copy of the content.
    std::vector<uint8_t> Result() const { return std::vector<uint8_t>(buf_.begin(), buf_.end()); }

private:
    std::vector<uint8_t> buf_;
};

// The value of an integer Tag, widened without changing it.
bool IntegerValue(const Tag& tag, int64_t& value)
{
    // Every integer kind fits int64_t exactly; for any other kind it returns false and leaves
    // value untouched.
    const auto& v = tag.Data();
    switch (tag.Kind()) {
        case TagKind::INT8: value = boost::get<int8_t>(v); return true;
        case TagKind::UINT8: value = boost::get<uint8_t>(v); return true;
        case TagKind::INT16: value = boost::get<int16_t>(v); return true;
        case TagKind::UINT16: value = boost::get<uint16_t>(v); return true;
        case TagKind::INT32: value = boost::get<int32_t>(v); return true;
        case TagKind::UINT32: value = boost::get<uint32_t>(v); return true;
        default: return false;
    }
}

bool WantsChar(const Tag& tag, TagTextForm form)
{
    // Either the tag's own form or the caller's request makes the value a single char.
    return tag.TextForm() == TagTextForm::AS_CHAR || form == TagTextForm::AS_CHAR;
}

template <typename T>
void AppendScalar(ByteBuffer& out, T value)
{
    out.Append(&value, sizeof(T));
}

template <typename T>
void AppendArray(ByteBuffer& out, char subtype, const std::vector<T>& values)
{
    // The BAM element count is 32 bits, so a longer vector is refused before any byte is written.
    if (values.size() > std::numeric_limits<uint32_t>::max())
        throw std::runtime_error{"tag array too long for BAM: " + std::to_string(values.size()) +
                                 " elements"};
    out.Append(static_cast<uint8_t>(subtype));
    AppendScalar(out, static_cast<uint32_t>(values.size()));
    // Elements follow the subtype and count as raw host bytes.
    out.Append(values.data(), values.size() * sizeof(T));
}

std::string QuotedName(const std::string* name)
{
    // Without a name, as from EncodeValue, errors mention no tag.
    return name ? " of tag '" + *name + "'" : std::string{};
}

void AppendValue(ByteBuffer& out, const Tag& tag, TagTextForm form, const std::string* name)
{
    // On the char path the value must be an integer from 33 to 127 and is written as one byte;
    // e.g. 65 writes the byte of 'A', while 32 throws "not valid ASCII".
    if (WantsChar(tag, form)) {
        int64_t v = 0;
        if (!IntegerValue(tag, v)) throw std::runtime_error{"conversion not supported"};
        if (v < 33 || v > 127) throw std::runtime_error{"not valid ASCII"};
        out.Append(static_cast<uint8_t>(v));
        return;
    }
    const auto& v = tag.Data();
    switch (tag.Kind()) {
        case TagKind::EMPTY: throw std::runtime_error{"unsupported tag-type encountered: 0"};
        // The As accessors convert each kind to its own type, so these calls never meet a range
        // error.
        case TagKind::INT8: AppendScalar(out, tag.AsInt8()); break;
        case TagKind::UINT8: AppendScalar(out, tag.AsUInt8()); break;
        case TagKind::INT16: AppendScalar(out, tag.AsInt16()); break;
        case TagKind::UINT16: AppendScalar(out, tag.AsUInt16()); break;
        case TagKind::INT32: AppendScalar(out, tag.AsInt32()); break;
        case TagKind::UINT32: AppendScalar(out, tag.AsUInt32()); break;
        case TagKind::FLOAT: AppendScalar(out, tag.GetFloat()); break;
        case TagKind::STRING: {
            const std::string& s = tag.GetString();
            // The NUL ends the text in BAM: a NUL inside would silently cut
            // the value short and shift every later field.
            if (s.find('\0') != std::string::npos)
                throw std::runtime_error{"text value" + QuotedName(name) + " holds a NUL byte"};
            // size() + 1 includes the terminator that std::string keeps after its last character,
            // which writes the BAM NUL.
            out.Append(s.data(), s.size() + 1);
            break;
        }
        case TagKind::INT8_ARRAY: AppendArray(out, 'c', boost::get<std::vector<int8_t>>(v)); break;
        case TagKind::UINT8_ARRAY: AppendArray(out, 'C', boost::get<std::vector<uint8_t>>(v)); break;
        case TagKind::INT16_ARRAY: AppendArray(out, 's', boost::get<std::vector<int16_t>>(v)); break;
        case TagKind::UINT16_ARRAY: AppendArray(out, 'S', boost::get<std::vector<uint16_t>>(v)); break;
        case TagKind::INT32_ARRAY: AppendArray(out, 'i', boost::get<std::vector<int32_t>>(v)); break;
        case TagKind::UINT32_ARRAY: AppendArray(out, 'I', boost::get<std::vector<uint32_t>>(v)); break;
        case TagKind::FLOAT_ARRAY: AppendArray(out, 'f', boost::get<std::vector<float>>(v)); break;
    }
}

}  // namespace

namespace internal {

std::string TagNameAt(const uint8_t* block, std::size_t typeOffset)
{
    std::string name;
    // The two bytes before the type byte are the tag's name. With typeOffset below 2, fewer bytes
    // are read, and bytes outside 33..126 print as '?'.
    for (std::size_t i = typeOffset >= 2 ? typeOffset - 2 : 0; i < typeOffset; ++i) {
        const uint8_t c = block[i];
        name += (c >= 33 && c <= 126) ? static_cast<char>(c) : '?';
    }
    return name;
}

std::size_t SkipTagValue(const uint8_t* block, std::size_t length, std::size_t typeOffset)
{
    // The min keeps TagNameAt within the block when the offset lies beyond it.
    if (typeOffset >= length) ThrowCutShort(TagNameAt(block, std::min(typeOffset, length)));
    const uint8_t type = block[typeOffset];
    // valueStart and end are 64-bit, so width * count below cannot overflow even where size_t is
    // 32 bits.
    const uint64_t valueStart = typeOffset + 1;
    uint64_t end = 0;
    if (const std::size_t width = ScalarWidth(type)) {
        end = valueStart + width;
    } else if (type == 'Z' || type == 'H') {
        // typeOffset < length was checked, so length - valueStart is zero or more.
        const auto* nul = std::memchr(block + valueStart, 0, length - valueStart);
        if (nul == nullptr)
            throw std::runtime_error{"corrupt tag block: text of tag '" + TagNameAt(block, typeOffset) +
                                     "' has no terminating NUL"};
        end = static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - block) + 1;
    } else if (type == 'B') {
        // Five bytes are needed: one subtype byte and the 4-byte element count.
        if (length - valueStart < 5) ThrowCutShort(TagNameAt(block, typeOffset));
        const uint64_t width = ElementWidth(block[valueStart]);
        const uint32_t count = Load<uint32_t>(block + valueStart + 1);
        // Example: subtype 's' with count 3 ends 5 + 2 * 3 = 11 bytes after valueStart.
        end = valueStart + 5 + width * count;
        // The reported remainder leaves out the subtype and count bytes.
        if (end > length) ThrowArrayTooLong(TagNameAt(block, typeOffset), count, length - valueStart - 5);
    } else {
        ThrowUnsupportedType(static_cast<char>(type));
    }
    // This catches scalars whose fixed width runs past the block.
    if (end > length) ThrowCutShort(TagNameAt(block, typeOffset));
    return static_cast<std::size_t>(end);
}

}  // namespace internal

template <typename T>
std::vector<T> TagCodec::ReadArray(const uint8_t* data, std::size_t length, std::size_t& offset,
                                   const std::string& name)
{
    // Testing offset > length first keeps length - offset from wrapping around.
    if (offset > length || length - offset < 4) ThrowCutShort(name);
    const uint32_t count = Load<uint32_t>(data + offset);
    offset += 4;
    // Computed in 64 bits, so a count near 2^32 times a 4-byte element cannot wrap.
    const uint64_t bytes = uint64_t{count} * sizeof(T);
    // Checked before anything is reserved: a hostile count must not make us
    // allocate gigabytes only to fail afterwards.
    if (bytes > length - offset) ThrowArrayTooLong(name, count, length - offset);
    std::vector<T> values(count);
    // The copy is skipped for count 0, whose data() may be null.
    if (count) std::memcpy(values.data(), data + offset, bytes);
    offset += bytes;
    return values;
}

// Instantiated here for the seven array subtypes, so code outside this file can link against
// ReadArray.
template std::vector<int8_t> TagCodec::ReadArray(const uint8_t*, std::size_t, std::size_t&, const std::string&);
template std::vector<uint8_t> TagCodec::ReadArray(const uint8_t*, std::size_t, std::size_t&, const std::string&);
template std::vector<int16_t> TagCodec::ReadArray(const uint8_t*, std::size_t, std::size_t&, const std::string&);
template std::vector<uint16_t> TagCodec::ReadArray(const uint8_t*, std::size_t, std::size_t&, const std::string&);
template std::vector<int32_t> TagCodec::ReadArray(const uint8_t*, std::size_t, std::size_t&, const std::string&);
template std::vector<uint32_t> TagCodec::ReadArray(const uint8_t*, std::size_t, std::size_t&, const std::string&);
template std::vector<float> TagCodec::ReadArray(const uint8_t*, std::size_t, std::size_t&, const std::string&);

Tag TagCodec::DecodeValue(const uint8_t* field, std::size_t available, const std::string& name)
{
    // field points at the type byte; bytes after the value are ignored and the end offset is
    // dropped.
    std::size_t offset = 0;
    return DecodeField(field, available, offset, name);
}

TagMap TagCodec::DecodeBlock(const uint8_t* data, std::size_t length)
{
    TagMap tags;
    std::size_t offset = 0;
    while (offset < length) {
        // Each field needs two name bytes and a type byte. With fewer left, the leftover one or
        // two bytes are printed as the tag name, e.g. a lone trailing byte gives a one-character
        // name.
        if (length - offset < 3) ThrowCutShort(internal::TagNameAt(data + offset, length - offset));
        // The name is taken as raw bytes, without any printability check.
        std::string name{reinterpret_cast<const char*>(data + offset), 2};
        offset += 2;
        const uint8_t type = data[offset];
        // DecodeField moves offset past the value, onto the next name.
        Tag value = DecodeField(data, length, offset, internal::TagNameAt(data, offset));

        // Store the value only: a form set by an earlier field of the same
        // name survives unless this field's own type decides it.
        Tag& entry = tags[std::move(name)];
        TagTextForm form = entry.TextForm();
        // Example: an 'H' field followed by a 'Z' field of the same name ends with the 'Z' text
        // still marked AS_HEX.
        if (type == 'A' || type == 'a')
            form = TagTextForm::AS_CHAR;
        else if (type == 'H')
            form = TagTextForm::AS_HEX;
        entry = std::move(value);
        entry.SetTextForm(form);
    }
    return tags;
}

// Holds only the value bytes, with no name or type byte; for arrays they start with the subtype
// and count.
std::vector<uint8_t> TagCodec::EncodeValue(const Tag& tag, TagTextForm form)
{
    ByteBuffer out;
    AppendValue(out, tag, form, nullptr);
    return out.Result();
}

uint8_t TagCodec::TypeCode(const Tag& tag, TagTextForm form)
{
    // On the char path only integer values 33 to 126 become 'A'; e.g. a UINT8 of 200 marked
    // AS_CHAR throws.
    if (WantsChar(tag, form)) {
        int64_t v = 0;
        if (!IntegerValue(tag, v))
            throw std::runtime_error{"tag-type not convertible to ASCII, tag-type: " +
                                     std::to_string(static_cast<int>(tag.Kind()))};
        if (v < 33 || v > 126)
            throw std::runtime_error{"invalid integer value for ASCII char, value: " + std::to_string(v)};
        return 'A';
    }
    switch (tag.Kind()) {
        case TagKind::EMPTY: throw std::runtime_error{"unsupported tag-type encountered: 0"};
        case TagKind::INT8: return 'c';
        case TagKind::UINT8: return 'C';
        case TagKind::INT16: return 's';
        case TagKind::UINT16: return 'S';
        case TagKind::INT32: return 'i';
        case TagKind::UINT32: return 'I';
        case TagKind::FLOAT: return 'f';
        case TagKind::STRING:
            // Hex wins if either the tag or the caller asks for it.
            return (tag.TextForm() == TagTextForm::AS_HEX || form == TagTextForm::AS_HEX) ? 'H' : 'Z';
        // Every remaining kind, the array kinds among them, is written as 'B'.
        default: return 'B';
    }
}

std::vector<uint8_t> TagCodec::EncodeBlock(const TagMap& tags)
{
    ByteBuffer out;
    for (const auto& entry : tags) {
        const std::string& name = entry.first;
        const Tag& tag = entry.second;
        // A bad name throws for the whole block, discarding the bytes already appended for earlier
        // entries.
        if (name.size() != 2) throw std::runtime_error{"malformatted tag name: " + name};
        // Empty tags are left out entirely, name and type byte included.
        if (tag.IsEmpty()) continue;
        out.Append(name.data(), 2);
        // The block encoder accepts 'A' values up to 127, one more than TypeCode.
        out.Append(tag.TextForm() == TagTextForm::AS_CHAR ? uint8_t{'A'} : TypeCode(tag, TagTextForm::NONE));
        // The name is passed so that a text error can say which tag failed.
        AppendValue(out, tag, TagTextForm::NONE, &name);
    }
    return out.Result();
}

}  // namespace BAM
}  // namespace Quorin
