/*
 * Tests how Tag chooses its kind from the C++ type it is built from, how its strict getters differ
 * from the As* conversions, and how TagMap orders and creates its entries. The strict getters such
 * as GetString or GetFloat return a value only when the held type matches and otherwise throw
 * boost::bad_get. The As* integer getters convert between integer kinds with range checks and
 * refuse other kinds with a runtime_error. A text form travels alongside the value; assigning a
 * new value leaves it in place.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <functional>

#include <boost/numeric/conversion/cast.hpp>

#include "quorin/bam/record/Tag.h"
#include "quorin/bam/record/TagMap.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;

namespace {

const std::string kString = "NSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE";

}  // namespace

// One row per constructor overload: the kind follows the argument's C++ type, and a string literal
// gives STRING just as std::string does.
TEST(Tag, KindsFollowValueTypes)
{
    const std::vector<std::pair<Tag, TagKind>> cases = {
        {Tag{}, TagKind::EMPTY},
        {Tag{int8_t{-1}}, TagKind::INT8},
        {Tag{uint8_t{1}}, TagKind::UINT8},
        {Tag{int16_t{-1}}, TagKind::INT16},
        {Tag{uint16_t{1}}, TagKind::UINT16},
        {Tag{int32_t{-1}}, TagKind::INT32},
        {Tag{uint32_t{1}}, TagKind::UINT32},
        {Tag{1.5f}, TagKind::FLOAT},
        {Tag{std::string{"x"}}, TagKind::STRING},
        {Tag{"x"}, TagKind::STRING},
        {Tag{std::vector<int8_t>{1}}, TagKind::INT8_ARRAY},
        {Tag{std::vector<uint8_t>{1}}, TagKind::UINT8_ARRAY},
        {Tag{std::vector<int16_t>{1}}, TagKind::INT16_ARRAY},
        {Tag{std::vector<uint16_t>{1}}, TagKind::UINT16_ARRAY},
        {Tag{std::vector<int32_t>{1}}, TagKind::INT32_ARRAY},
        {Tag{std::vector<uint32_t>{1}}, TagKind::UINT32_ARRAY},
        {Tag{std::vector<float>{1}}, TagKind::FLOAT_ARRAY},
    };
    // Every tag built without a form must report NONE, and only the default-built tag may be
    // empty.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].second, cases[i].first.Kind());
        EXPECT_EQ(cases[i].second == TagKind::EMPTY, cases[i].first.IsEmpty());
        EXPECT_EQ(TagTextForm::NONE, cases[i].first.TextForm());
    }
    // Pins the integer values of two TagKind members, so reordering the enumeration fails here.
    EXPECT_EQ(8, static_cast<int>(TagKind::STRING));
    EXPECT_EQ(15, static_cast<int>(TagKind::FLOAT_ARRAY));
}

// The strict getters convert nothing: an int32 tag has no float, and uint16 elements are not
// handed out as uint8.
TEST(Tag, StrictGettersConvertNothing)
{
    Tag empty;
    EXPECT_THROW(empty.GetString(), boost::bad_get);
    EXPECT_THROW(Tag{int32_t{1}}.GetFloat(), boost::bad_get);
    EXPECT_THROW(Tag{std::vector<uint16_t>{1}}.GetUInt8Array(), boost::bad_get);
    // AS_CHAR changes only the text form, so the value stays a uint8 and GetString still throws.
    EXPECT_THROW(Tag(uint8_t{65}, TagTextForm::AS_CHAR).GetString(), boost::bad_get);
    EXPECT_EQ(2.5f, Tag{2.5f}.GetFloat());
    EXPECT_EQ("abc", Tag{"abc"}.GetString());
    EXPECT_EQ((std::vector<float>{1.f, 2.f}), (Tag{std::vector<float>{1.f, 2.f}}.GetFloatArray()));
    const Tag t{std::vector<uint16_t>{7, 8}};
    EXPECT_EQ((std::vector<uint16_t>{7, 8}), t.GetUInt16Array());
}

TEST(Tag, ValueAssignmentKeepsTextForm)
{
    // Assigning a bare value replaces the kind, FLOAT here, but keeps the AS_HEX form set at
    // construction.
    Tag t{"CAFE", TagTextForm::AS_HEX};
    t = 1.5f;
    EXPECT_EQ(TagKind::FLOAT, t.Kind());
    EXPECT_EQ(TagTextForm::AS_HEX, t.TextForm());

    // Whole-Tag assignment and copies take the form along.
    Tag u;
    u = Tag{uint8_t{66}, TagTextForm::AS_CHAR};
    EXPECT_EQ(TagTextForm::AS_CHAR, u.TextForm());
    const Tag copy{u};
    EXPECT_EQ(u, copy);

    // Moving a vector of the same kind hands its buffer over.
    std::vector<uint16_t> values(100, 3);
    const uint16_t* buffer = values.data();
    Tag arr{std::vector<uint16_t>{1}};
    arr = std::move(values);
    // Equal data pointers show that the 100-element buffer was moved into the tag rather than
    // copied.
    EXPECT_EQ(buffer, arr.GetUInt16Array().data());

    Tag s{"x"};
    s.SetTextForm(TagTextForm::AS_CHAR);
    EXPECT_EQ(TagTextForm::AS_CHAR, s.TextForm());
    EXPECT_EQ("x", s.GetString());
}

TEST(TagMap, OrdersNamesByByteValue)
{
    TagMap m;
    m["zm"] = Tag{int32_t{1}};
    m["RG"] = Tag{"rg"};
    m["bc"] = Tag{std::vector<uint16_t>{0, 1}};
    m["qs"] = Tag{int32_t{0}};
    std::vector<std::string> names;
    for (const auto& e : m)
        names.push_back(e.first);
    // Names come back in byte order, so the uppercase "RG" sorts before every lowercase name.
    EXPECT_EQ((std::vector<std::string>{"RG", "bc", "qs", "zm"}), names);
    // operator[] on a missing name inserts an empty tag, so the four entries become five.
    EXPECT_TRUE(m["xx"].IsEmpty());
    EXPECT_EQ(5u, m.size());
}

// Every integer kind against every integer getter, across the interesting
// values of each range: the result must equal the value or the overflow must
// name the right side.
TEST(TagConversion, IntegerMatrix)
{
    // The probes sit on and next to each range edge from int8 to uint32, so every target sees
    // values just inside and just outside its bounds.
    const std::vector<int64_t> probes = {INT64_C(-2147483648), -32769, -32768, -129, -128, -1, 0, 1,
                                         127, 128, 255, 256, 32767, 32768, 65535, 65536,
                                         INT64_C(2147483647), INT64_C(2147483648), INT64_C(4294967295)};
    // One tag for each source type that can hold v. For v = 128, int8 is skipped and five tags are
    // made; for 4294967295, only the uint32 tag is made.
    auto makeTags = [](int64_t v) {
        std::vector<Tag> tags;
        if (v >= INT8_MIN && v <= INT8_MAX) tags.emplace_back(static_cast<int8_t>(v));
        if (v >= 0 && v <= UINT8_MAX) tags.emplace_back(static_cast<uint8_t>(v));
        if (v >= INT16_MIN && v <= INT16_MAX) tags.emplace_back(static_cast<int16_t>(v));
        if (v >= 0 && v <= UINT16_MAX) tags.emplace_back(static_cast<uint16_t>(v));
        if (v >= INT32_MIN && v <= INT32_MAX) tags.emplace_back(static_cast<int32_t>(v));
        if (v >= 0 && v <= UINT32_MAX) tags.emplace_back(static_cast<uint32_t>(v));
        return tags;
    };
    // The inclusive range that a getter can return without overflow.
    struct Target
    {
        int64_t lo, hi;
        std::function<int64_t(const Tag&)> get;
    };
    const std::vector<Target> targets = {
        {INT8_MIN, INT8_MAX, [](const Tag& t) { return int64_t{t.AsInt8()}; }},
        {0, UINT8_MAX, [](const Tag& t) { return int64_t{t.AsUInt8()}; }},
        {INT16_MIN, INT16_MAX, [](const Tag& t) { return int64_t{t.AsInt16()}; }},
        {0, UINT16_MAX, [](const Tag& t) { return int64_t{t.AsUInt16()}; }},
        {INT32_MIN, INT32_MAX, [](const Tag& t) { return int64_t{t.AsInt32()}; }},
        {0, UINT32_MAX, [](const Tag& t) { return int64_t{t.AsUInt32()}; }},
    };
    for (int64_t v : probes) {
        for (const Tag& tag : makeTags(v)) {
            for (const Target& target : targets) {
                // Below lo the error must be negative_overflow and above hi positive_overflow. For
                // example, -1 through AsUInt8 is negative, and 256 through AsUInt8 is positive.
                if (v < target.lo)
                    EXPECT_THROW(target.get(tag), boost::numeric::negative_overflow) << v;
                else if (v > target.hi)
                    EXPECT_THROW(target.get(tag), boost::numeric::positive_overflow) << v;
                else
                    EXPECT_EQ(v, target.get(tag));
            }
        }
    }
}

TEST(TagConversion, WorkedValues)
{
    EXPECT_EQ(255, Tag{int32_t{255}}.AsUInt8());
    EXPECT_THROW(Tag{int32_t{256}}.AsUInt8(), boost::numeric::positive_overflow);
    EXPECT_THROW(Tag{int32_t{-1}}.AsUInt8(), boost::numeric::negative_overflow);
    // 2147483648 is one above INT32_MAX, so the unsigned source overflows upward.
    EXPECT_THROW(Tag{uint32_t{2147483648u}}.AsInt32(), boost::numeric::positive_overflow);
    EXPECT_EQ(2147483647, Tag{uint32_t{2147483647u}}.AsInt32());
    EXPECT_THROW(Tag{int8_t{-1}}.AsUInt32(), boost::numeric::negative_overflow);
    EXPECT_EQ(200, Tag{uint8_t{200}}.AsInt16());
    // The AS_CHAR form does not block numeric conversion of the underlying uint8.
    EXPECT_EQ(65, Tag(uint8_t{65}, TagTextForm::AS_CHAR).AsInt8());
}

TEST(TagConversion, RefusalMessages)
{
    // Each refusal message names the source type and the target type as text after a fixed prefix;
    // a float has no integer conversion.
    EXPECT_EQ("conversion not supported: f -> s", RuntimeMessage([] { Tag{1.0f}.AsInt16(); }));
    EXPECT_EQ("conversion not supported: f -> h", RuntimeMessage([] { Tag{1.0f}.AsUInt8(); }));
    // An empty tag is refused like any other non-integer kind.
    EXPECT_EQ("conversion not supported: N5boost5blankE -> j", RuntimeMessage([] { Tag{}.AsUInt32(); }));
    EXPECT_EQ("conversion not supported: " + kString + " -> t", RuntimeMessage([] { Tag{"12"}.AsUInt16(); }));
    EXPECT_EQ("conversion not supported: St6vectorItSaItEE -> i",
              RuntimeMessage([] { Tag{std::vector<uint16_t>{1}}.AsInt32(); }));
    EXPECT_EQ("conversion not supported: St6vectorIaSaIaEE -> a",
              RuntimeMessage([] { Tag{std::vector<int8_t>{1}}.AsInt8(); }));
    EXPECT_EQ("conversion not supported: St6vectorIfSaIfEE -> i",
              RuntimeMessage([] { Tag{std::vector<float>{1}}.AsInt32(); }));
    // No array is reduced to its first element.
    EXPECT_EQ("conversion not supported: St6vectorIhSaIhEE -> h",
              RuntimeMessage([] { Tag{std::vector<uint8_t>{1}}.AsUInt8(); }));
}
