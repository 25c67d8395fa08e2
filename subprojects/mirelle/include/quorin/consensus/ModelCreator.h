#pragma once

#include <memory>

#include <quorin/consensus/ModelConfig.h>
#include <quorin/data/SNR.h>

namespace Quorin {
namespace Consensus {

// Makes the model of one read from the read's signal-to-noise ratios
// (models that ignore them still take them).
class ModelCreator
{
public:
    virtual ~ModelCreator() = default;
    virtual std::unique_ptr<ModelConfig> Create(const Data::SNR& snr) const = 0;
};

// The creator of a model class whose parameters are compiled in.
template <typename Model>
class ModelCreatorImpl : public ModelCreator
{
public:
    std::unique_ptr<ModelConfig> Create(const Data::SNR& snr) const override
    {
        return std::make_unique<Model>(snr);
    }
};

}  // namespace Consensus
}  // namespace Quorin
