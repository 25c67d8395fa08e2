/*
 * Exercises model-file reading: the array readers that fill fixed-size C arrays from property-tree
 * nodes, the JSON loader behind ModelRegistry::LoadModelJson and the inputs it refuses, and the
 * Marginal form creator's shape checks. The helpers parse JSON text into a ptree, swap one
 * substring of a template model text, and write each model text to a new file before loading it.
 * Model texts come from TestFiles::MarginalModelJson, whose argument becomes the chemistry part of
 * the registered key. Loading a key twice is refused, so each test uses names of its own.
 * Marginal::Register runs before any Marginal file is loaded. The define must come before the
 * Boost includes to take effect.
 */
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <sstream>
#include <string>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <quorin/consensus/Marginal.h>
#include <quorin/consensus/ModelFile.h>
#include <quorin/consensus/ModelFormCreator.h>
#include <quorin/consensus/ModelFormRegistry.h>
#include <quorin/consensus/ModelRegistry.h>

#include <quorin/exception/ModelError.h>

#include "TestFiles.h"

using namespace Quorin::Consensus;
namespace pt = boost::property_tree;

namespace {

pt::ptree Parse(const std::string& json)
{
    std::istringstream in(json);
    pt::ptree tree;
    pt::read_json(in, tree);
    return tree;
}

// Swaps only the first occurrence of from, so a value such as "0.97" that appears several times is
// changed once. ASSERT_NE inside a void helper returns from this helper alone on failure; the
// calling test goes on with the text unchanged.
void Replace(std::string* text, const std::string& from, const std::string& to)
{
    const size_t at = text->find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text->replace(at, from.size(), to);
}

// Loads the model text under a fresh file name; returns what the loader says.
bool Load(const std::string& json, std::string* why = nullptr)
{
    // The directory is made on the first call and kept for the rest of the program. n gives every
    // call its own name (m0.json, m1.json, ...), so no write replaces a file an earlier load read.
    static TestFiles::TempDir dir;
    static int n = 0;
    const std::string file = dir.Write("m" + std::to_string(n++) + ".json", json);
    // FromFile is why keys loaded here end in ::FromFile in the ListModels checks below.
    return ModelRegistry::LoadModelJson(file, ModelOrigin::FromFile, why);
}

}  // namespace

TEST(ModelFile, ArrayReaders)
{
    // Four slots: a three-element array is refused below with "bad size (1D)", so the JSON must
    // hold exactly as many values as the C array.
    double one[4];
    // Numbers and numeric strings both convert; "0.25" becomes 0.25.
    ReadModelArray1D(Parse(R"({"a": [1, 2.5, "0.25", -3]})").get_child("a"), one);
    EXPECT_EQ(one[2], 0.25);
    EXPECT_EQ(one[3], -3.0);
    // Members of an object are read like array elements, in document order.
    ReadModelArray1D(Parse(R"({"a": {"x": 4, "y": 3, "z": 2, "w": 1}})").get_child("a"), one);
    EXPECT_EQ(one[0], 4.0);

    // Two rows of three; the outer count and each row's length are both checked.
    double two[2][3];
    ReadModelArray2D(Parse(R"({"a": [[1, 2, 3], [4, 5, 6]]})").get_child("a"), two);
    EXPECT_EQ(two[1][2], 6.0);

    // Returns the invalid_argument message, or "no error" if f returns normally; any other
    // exception type escapes and fails the test.
    auto message = [](auto&& f) {
        try {
            f();
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { ReadModelArray1D(Parse(R"({"a": [1, 2, 3]})").get_child("a"), one); }),
              "bad size (1D)");
    EXPECT_EQ(message([&] { ReadModelArray2D(Parse(R"({"a": [[1, 2, 3]]})").get_child("a"), two); }),
              "bad size (2D)");
    // A short second row is caught by the row reader, so the message is the 1D one even though the
    // outer call is 2D.
    EXPECT_EQ(message([&] { ReadModelArray2D(Parse(R"({"a": [[1, 2, 3], [4, 5]]})").get_child("a"), two); }),
              "bad size (1D)");
    // Non-numeric text throws ptree_error, not invalid_argument. "3 4" fails too, although it
    // starts with a number, so the whole string must convert.
    EXPECT_THROW(ReadModelArray1D(Parse(R"({"a": [1, 2, "x", 4]})").get_child("a"), one), pt::ptree_error);
    EXPECT_THROW(ReadModelArray1D(Parse(R"({"a": [1, 2, "3 4", 4]})").get_child("a"), one), pt::ptree_error);
}

TEST(ModelFile, LoadingRules)
{
    Marginal::Register();
    const std::string base = TestFiles::MarginalModelJson("FILE-1");
    std::string why;
    EXPECT_TRUE(Load(base));
    EXPECT_FALSE(Load(base, &why));  // the same key again
    EXPECT_NE(why.find("already registered"), std::string::npos) << why;
    // A file load is keyed chemistry::form::origin.
    EXPECT_TRUE(ModelRegistry::ListModels().count("FILE-1::Marginal::FromFile"));
    EXPECT_TRUE(Load(TestFiles::MarginalModelJson("FILE-2")));

    struct Case
    {
        const char* from;
        const char* to;
    };
    // Each entry edits one spot of a good file: two changes to the "3.0.0" text, a lowercased form
    // name, two renamed top-level members, and a number turned into a word or a one-element array.
    // Every edited file must be refused.
    const Case refused[] = {
        {"\"3.0.0\"", "\"3.0.1\""},
        {"\"3.0.0\"", "\"3.0\""},
        {"\"ModelForm\": \"Marginal\"", "\"ModelForm\": \"marginal\""},
        {"\"ChemistryName\"", "\"Chemistry\""},
        {"\"TransitionParameters\"", "\"Transitions\""},
        {"0.97", "\"high\""},
        {"0.97", "[0.97]"},
    };
    for (const auto& c : refused) {
        // A fresh copy each round, so each case carries exactly one edit. Every case is expected
        // to fail, so FILE-BAD never becomes registered and the reused name cannot collide.
        std::string text = TestFiles::MarginalModelJson("FILE-BAD");
        Replace(&text, c.from, c.to);
        EXPECT_FALSE(Load(text, &why)) << c.from << " -> " << c.to;
    }
    // Text that is not JSON and a path that does not exist both give false rather than an
    // exception.
    EXPECT_FALSE(Load("not json at all"));
    EXPECT_FALSE(ModelRegistry::LoadModelJson("/nonexistent/model.json", ModelOrigin::FromFile));

    // A leaf written as a string loads like the number.
    std::string quoted = TestFiles::MarginalModelJson("FILE-3");
    // Unlike the word "high" above, a quoted number is accepted.
    Replace(&quoted, "0.97", "\"0.97\"");
    EXPECT_TRUE(Load(quoted));
}

TEST(ModelFile, DeeplyNestedFilesAreRefusedWithoutCrashing)
{
    Marginal::Register();
    // Extra members nested a few levels deep are ignored as usual, brackets
    // inside strings included.
    std::string nested = TestFiles::MarginalModelJson("FILE-NESTED");
    // The Notes member is put just before ModelForm. Its string value holds brackets, braces and
    // an escaped quote, none of which may count toward nesting depth.
    Replace(&nested, "\"ModelForm\"",
            "\"Notes\": {\"a\": [[[{\"b\": \"[[[[ \\\" {{{\"}]]]}, \"ModelForm\"");
    EXPECT_TRUE(Load(nested));

    // Far deeper than any model file: a refused load, not a stack overflow.
    const size_t depth = 1000000;
    std::string deep = TestFiles::MarginalModelJson("FILE-DEEP");
    // A million '[' then a million ']' make one array nested a million levels deep, added as an
    // extra member before ModelForm.
    Replace(&deep, "\"ModelForm\"", "\"Deep\": " + std::string(depth, '[') + std::string(depth, ']') + ", \"ModelForm\"");
    std::string why;
    EXPECT_FALSE(Load(deep, &why));
    EXPECT_NE(why.find("nested too deeply"), std::string::npos) << why;
    // The refused load leaves nothing registered under its key.
    EXPECT_FALSE(ModelRegistry::ListModels().count("FILE-DEEP::Marginal::FromFile"));
}

TEST(ModelFile, MarginalShapes)
{
    Marginal::Register();
    Marginal::Register();  // a second call does nothing
    const auto* creator = ModelFormRegistry::Find(ModelForm::Marginal);
    ASSERT_NE(creator, nullptr);
    // A second registration of the same form returns false.
    EXPECT_FALSE(ModelFormRegistry::Register(ModelForm::Marginal, creator));

    const pt::ptree good = Parse(TestFiles::MarginalModelJson("SHAPE"));
    // The untouched tree builds a model; each case below copies it and breaks one dimension.
    EXPECT_NO_THROW(creator->CreateFromTree(good));

    // True only when CreateFromTree throws MalformedModelFile with exactly this message. No
    // exception gives false; another exception type escapes and fails the test.
    auto malformed = [&](auto&& edit) {
        pt::ptree tree = good;
        edit(tree);
        try {
            creator->CreateFromTree(tree);
        } catch (const Quorin::Exception::MalformedModelFile& e) {
            return std::string(e.what()) == "malformed model!";
        }
        return false;
    };
    auto emissions = [](pt::ptree& t) -> pt::ptree& { return t.get_child("EmissionParameters"); };
    EXPECT_TRUE(malformed([&](pt::ptree& t) { emissions(t).pop_back(); }));                     // 2 moves
    EXPECT_TRUE(malformed([&](pt::ptree& t) { emissions(t).back().second.pop_back(); }));       // 7 contexts
    EXPECT_TRUE(malformed([&](pt::ptree& t) {                                                   // 5 numbers
        // front().second.front().second is the first move's first context row. push_back with an
        // empty key adds an array element, since a JSON array's children have empty keys in a
        // ptree.
        emissions(t).front().second.front().second.push_back({"", pt::ptree("0.1")});
    }));
    EXPECT_TRUE(malformed([&](pt::ptree& t) {                                                   // 9 rows
        auto& tr = t.get_child("TransitionParameters");
        // Copying the first transition row leaves one row too many.
        tr.push_back(tr.front());
    }));
    // A missing member is also reported as a malformed model, not as a ptree path error.
    EXPECT_TRUE(malformed([&](pt::ptree& t) { t.erase("EmissionParameters"); }));
}
