/*
 * Loads one consensus model from a JSON file into the model registry. LoadModelJson reads the
 * whole file and rejects nesting deeper than MaxJsonNesting before the Boost property-tree parser
 * sees it. It then requires ConsensusModelVersion "3.0.0", looks up the creator for the ModelForm
 * in ModelFormRegistry, and registers what that creator builds under a key of origin, form and
 * ChemistryName. Failures return false and put a reason in *why when one is given.
 * ReadModelArray1D and ReadModelArray2D copy fixed-size numeric arrays out of tree nodes and throw
 * invalid_argument when a size differs.
 */
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <quorin/consensus/ModelFile.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <quorin/consensus/ModelCreator.h>
#include <quorin/consensus/ModelFormCreator.h>
#include <quorin/consensus/ModelFormRegistry.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/exception/ModelError.h>

namespace Quorin {
namespace Consensus {

namespace pt = boost::property_tree;

// Copies the four children of node into target in order. Any other count throws before target is
// touched, and a child that is not a number makes get_value throw a Boost ptree_bad_data.
void ReadModelArray1D(const pt::ptree& node, double (&target)[4])
{
    if (node.size() != 4) throw std::invalid_argument("bad size (1D)");
    size_t k = 0;
    for (const auto& child : node)
        target[k++] = child.second.get_value<double>();
}

// Fills rows*cols doubles row by row. The row count is checked up front, but a row of the wrong
// width throws only when it is reached, so the rows before it are already written into target.
void ReadModelArray2D(const pt::ptree& node, double* target, size_t rows, size_t cols)
{
    if (node.size() != rows) throw std::invalid_argument("bad size (2D)");
    for (const auto& row : node) {
        if (row.second.size() != cols) throw std::invalid_argument("bad size (1D)");
        for (const auto& leaf : row.second)
            *target++ = leaf.second.get_value<double>();
    }
}

namespace {

// Deepest nesting of arrays and objects that a model file may use. The
// parameters need four levels; the JSON reader recurses once per level, so
// a file nested far deeper would exhaust the stack instead of failing.
constexpr size_t MaxJsonNesting = 256;

// True when the nesting of arrays and objects in text, outside strings,
// never goes deeper than MaxJsonNesting.
bool NestingWithinLimit(const std::string& text)
{
    // Only opening brackets outside strings add to the depth.
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash skips the character after it, so an escaped quote does not end the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Stops at the first bracket past the limit: 257 '[' in a row fail on the 257th.
            if (++depth > MaxJsonNesting) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace

bool ModelRegistry::LoadModelJson(const std::string& path, ModelOrigin origin)
{
    return LoadModelJson(path, origin, nullptr);
}

bool ModelRegistry::LoadModelJson(const std::string& path, ModelOrigin origin, std::string* why)
{
    // Writes the reason only when the caller passed a target for it, and always yields false, so
    // each failure path is a single return.
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) return fail("cannot open file");
        // The whole file is read into memory so it can be scanned for nesting before it is parsed.
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // Reaching the end sets eofbit, which is expected here; a stream that is not good without
        // being at its end stopped reading early.
        if (!file.good() && !file.eof()) return fail("cannot read file");
        if (!NestingWithinLimit(text)) return fail("arrays or objects nested too deeply");
        std::istringstream in(text);
        pt::ptree tree;
        // Malformed JSON makes read_json throw a json_parser_error, which is a ptree_error and is
        // caught below.
        pt::read_json(in, tree);

        // A missing key makes get throw ptree_bad_path, which also becomes a false return with its
        // message.
        const std::string version = tree.get<std::string>("ConsensusModelVersion");
        if (version != "3.0.0") return fail("unsupported model version '" + version + "'");
        const std::string chemistry = tree.get<std::string>("ChemistryName");
        // An unknown form name throws ModelNamingError from ParseModelForm.
        const ModelForm form = ParseModelForm(tree.get<std::string>("ModelForm"));

        const ModelFormCreator* formCreator = ModelFormRegistry::Find(form);
        if (formCreator == nullptr) return fail("no creator for model form '" + ModelFormText(form) + "'");

        const ModelKey key{origin, form, chemistry};
        // The creator is built before the key is checked, so a duplicate is fully parsed and then
        // discarded; the model registered first keeps the key.
        if (!Register(key, formCreator->CreateFromTree(tree)))
            return fail("model '" + key.ToString() + "' is already registered");
        return true;
    } catch (const pt::ptree_error& e) {
        return fail(e.what());
    } catch (const Exception::ModelNamingError& e) {
        return fail(e.what());
    } catch (const Exception::ModelError& e) {
        return fail(e.what());
    }
}

}  // namespace Consensus
}  // namespace Quorin
