#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/variant.hpp>

namespace Quorin {
namespace BAM {

// The kinds a tag value can hold. The numbers are the order of the
// alternatives in Tag's variant and appear in codec error messages.
enum class TagKind
{
    EMPTY = 0,
    INT8,
    UINT8,
    INT16,
    UINT16,
    INT32,
    UINT32,
    FLOAT,
    STRING,
    INT8_ARRAY,
    UINT8_ARRAY,
    INT16_ARRAY,
    UINT16_ARRAY,
    INT32_ARRAY,
    UINT32_ARRAY,
    FLOAT_ARRAY
};

// How the encoder writes a value whose kind alone does not decide it:
// AS_CHAR writes an integer as a printable character (BAM 'A'), AS_HEX writes
// a string as BAM 'H'. Only the encoder interprets it.
enum class TagTextForm : uint32_t
{
    NONE = 0,
    AS_CHAR = 1,
    AS_HEX = 2
};

// The value of one BAM auxiliary field, with the text form it travels in.
class Tag
{
public:
    using Value = boost::variant<boost::blank, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t,
                                 float, std::string, std::vector<int8_t>, std::vector<uint8_t>,
                                 std::vector<int16_t>, std::vector<uint16_t>, std::vector<int32_t>,
                                 std::vector<uint32_t>, std::vector<float>>;

private:
    template <typename T>
    static constexpr bool IsAlternative =
        !std::is_same<T, boost::blank>::value &&
        (std::is_same<T, int8_t>::value || std::is_same<T, uint8_t>::value ||
         std::is_same<T, int16_t>::value || std::is_same<T, uint16_t>::value ||
         std::is_same<T, int32_t>::value || std::is_same<T, uint32_t>::value ||
         std::is_same<T, float>::value || std::is_same<T, std::string>::value ||
         std::is_same<T, std::vector<int8_t>>::value || std::is_same<T, std::vector<uint8_t>>::value ||
         std::is_same<T, std::vector<int16_t>>::value || std::is_same<T, std::vector<uint16_t>>::value ||
         std::is_same<T, std::vector<int32_t>>::value || std::is_same<T, std::vector<uint32_t>>::value ||
         std::is_same<T, std::vector<float>>::value);

    template <typename T>
    using EnableIfAlternative = std::enable_if_t<IsAlternative<std::decay_t<T>>, int>;

public:
    // An empty value (an absent field), form NONE.
    Tag() = default;

    // From any non-empty alternative; the kind follows from the value's type.
    template <typename T, EnableIfAlternative<T> = 0>
    Tag(T&& value, TagTextForm form = TagTextForm::NONE) : value_(std::forward<T>(value)), form_{form}
    {}

    // Text literals become STRING values.
    Tag(const char* text, TagTextForm form = TagTextForm::NONE) : value_(std::string{text}), form_{form}
    {}

    Tag(const Tag&) = default;
    Tag(Tag&&) = default;
    Tag& operator=(const Tag&) = default;
    Tag& operator=(Tag&&) = default;

    // Replaces value and kind; the text form stays what it was.
    template <typename T, EnableIfAlternative<T> = 0>
    Tag& operator=(T&& value)
    {
        value_ = std::forward<T>(value);
        return *this;
    }

    TagKind Kind() const { return static_cast<TagKind>(value_.which()); }
    bool IsEmpty() const { return value_.which() == 0; }

    TagTextForm TextForm() const { return form_; }
    void SetTextForm(TagTextForm form) { form_ = form; }

    // Range-checked conversions from any of the six integer kinds. Out-of-range
    // values raise boost::numeric::negative_overflow / positive_overflow; other
    // kinds raise std::runtime_error "conversion not supported: <held> -> <target>".
    int8_t AsInt8() const;
    uint8_t AsUInt8() const;
    int16_t AsInt16() const;
    uint16_t AsUInt16() const;
    int32_t AsInt32() const;
    uint32_t AsUInt32() const;

    // Strict getters: the held value when the kind is exactly the one named,
    // else boost::bad_get. Rvalue Tags hand their storage over.
    float GetFloat() const { return boost::get<float>(value_); }
    const std::string& GetString() const& { return boost::get<std::string>(value_); }
    std::string GetString() && { return std::move(boost::get<std::string>(value_)); }

#define QUORIN_BAM_TAG_ARRAY_GETTER(Name, Elem)                                        \
    const std::vector<Elem>& Name() const& { return boost::get<std::vector<Elem>>(value_); } \
    std::vector<Elem> Name()&& { return std::move(boost::get<std::vector<Elem>>(value_)); }

    QUORIN_BAM_TAG_ARRAY_GETTER(GetInt8Array, int8_t)
    QUORIN_BAM_TAG_ARRAY_GETTER(GetUInt8Array, uint8_t)
    QUORIN_BAM_TAG_ARRAY_GETTER(GetInt16Array, int16_t)
    QUORIN_BAM_TAG_ARRAY_GETTER(GetUInt16Array, uint16_t)
    QUORIN_BAM_TAG_ARRAY_GETTER(GetInt32Array, int32_t)
    QUORIN_BAM_TAG_ARRAY_GETTER(GetUInt32Array, uint32_t)
    QUORIN_BAM_TAG_ARRAY_GETTER(GetFloatArray, float)
#undef QUORIN_BAM_TAG_ARRAY_GETTER

    // The underlying variant, for visitors.
    const Value& Data() const { return value_; }

    // Same kind, value and form.
    bool operator==(const Tag& other) const
    {
        return form_ == other.form_ && value_ == other.value_;
    }
    bool operator!=(const Tag& other) const { return !(*this == other); }

    // The run-time type name printed for a kind in conversion errors.
    static const char* KindTypeName(TagKind kind);

private:
    Value value_;
    TagTextForm form_ = TagTextForm::NONE;
};

}  // namespace BAM
}  // namespace Quorin
