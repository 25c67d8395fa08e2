/*
 * Registers the PwSnr model form: the creator reads its tables from a model file's property tree,
 * and each Create call builds a PulseWidthModel from a pointer to that creator and a read's SNR.
 */
#include <quorin/consensus/PwSnr.h>

#include <memory>

#include <quorin/consensus/ModelFormCreator.h>
#include <quorin/consensus/ModelKey.h>

#include "FormSupport.h"
#include "PulseWidthForm.h"

namespace Quorin {
namespace Consensus {
namespace PwSnr {
namespace {

class PwSnrModelCreator : public PulseWidthForm::Creator<4>
{
public:
    explicit PwSnrModelCreator(const boost::property_tree::ptree& tree) { ReadTables(tree); }
    std::unique_ptr<ModelConfig> Create(const Data::SNR& snr) const override;
};

using PwSnrModel = PulseWidthForm::PulseWidthModel<PwSnrModelCreator>;

std::unique_ptr<ModelConfig> PwSnrModelCreator::Create(const Data::SNR& snr) const
{
    return std::make_unique<PwSnrModel>(this, snr);
}

}  // namespace

void Register()
{
    // The static's initialiser runs once, so repeated Register calls register the form only once;
    // if it throws, a later call tries again.
    static const bool registered = [] {
        static const ModelFormCreatorImpl<PwSnrModelCreator> creator;
        return FormSupport::RegisterForm(ModelForm::PwSnr, &creator);
    }();
    (void)registered;
}

}  // namespace PwSnr
}  // namespace Consensus
}  // namespace Quorin
