#pragma once

#include <memory>

#include <boost/property_tree/ptree_fwd.hpp>

#include <quorin/consensus/ModelCreator.h>

namespace Quorin {
namespace Consensus {

// Makes a model creator of one model form from a parsed model file.
class ModelFormCreator
{
public:
    virtual ~ModelFormCreator() = default;
    // Throws Exception::MalformedModelFile when the parameters are missing
    // or misshapen.
    virtual std::unique_ptr<ModelCreator> CreateFromTree(
        const boost::property_tree::ptree& tree) const = 0;
};

// The form creator of a creator class that reads itself from the tree.
template <typename Creator>
class ModelFormCreatorImpl : public ModelFormCreator
{
public:
    std::unique_ptr<ModelCreator> CreateFromTree(
        const boost::property_tree::ptree& tree) const override
    {
        return std::make_unique<Creator>(tree);
    }
};

}  // namespace Consensus
}  // namespace Quorin
