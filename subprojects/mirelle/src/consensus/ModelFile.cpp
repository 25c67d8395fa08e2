#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <quorin/consensus/ModelFile.h>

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

void ReadModelArray1D(const pt::ptree& node, double (&target)[4])
{
    if (node.size() != 4) throw std::invalid_argument("bad size (1D)");
    size_t k = 0;
    for (const auto& child : node)
        target[k++] = child.second.get_value<double>();
}

void ReadModelArray2D(const pt::ptree& node, double* target, size_t rows, size_t cols)
{
    if (node.size() != rows) throw std::invalid_argument("bad size (2D)");
    for (const auto& row : node) {
        if (row.second.size() != cols) throw std::invalid_argument("bad size (1D)");
        for (const auto& leaf : row.second)
            *target++ = leaf.second.get_value<double>();
    }
}

bool ModelRegistry::LoadModelJson(const std::string& path, ModelOrigin origin)
{
    return LoadModelJson(path, origin, nullptr);
}

bool ModelRegistry::LoadModelJson(const std::string& path, ModelOrigin origin, std::string* why)
{
    auto fail = [why](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    try {
        pt::ptree tree;
        pt::read_json(path, tree);

        const std::string version = tree.get<std::string>("ConsensusModelVersion");
        if (version != "3.0.0") return fail("unsupported model version '" + version + "'");
        const std::string chemistry = tree.get<std::string>("ChemistryName");
        const ModelForm form = ParseModelForm(tree.get<std::string>("ModelForm"));

        const ModelFormCreator* formCreator = ModelFormRegistry::Find(form);
        if (formCreator == nullptr) return fail("no creator for model form '" + ModelFormText(form) + "'");

        const ModelKey key{origin, form, chemistry};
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
