/*
 * Registers the PwSnrA model form on PulseWidthForm::Creator<1>: the constructor reads the tables
 * from a property tree, and Create builds a PulseWidthModel from a pointer to this creator and the
 * given SNR.
 */
#include <quorin/consensus/PwSnrA.h>

#include <memory>

#include <quorin/consensus/ModelFormCreator.h>
#include <quorin/consensus/ModelKey.h>

#include "FormSupport.h"
#include "PulseWidthForm.h"

namespace Quorin {
namespace Consensus {
namespace PwSnrA {
namespace {

class PwSnrAModelCreator : public PulseWidthForm::Creator<1>
{
public:
    explicit PwSnrAModelCreator(const boost::property_tree::ptree& tree) { ReadTables(tree); }
    std::unique_ptr<ModelConfig> Create(const Data::SNR& snr) const override;
};

using PwSnrAModel = PulseWidthForm::PulseWidthModel<PwSnrAModelCreator>;

std::unique_ptr<ModelConfig> PwSnrAModelCreator::Create(const Data::SNR& snr) const
{
    return std::make_unique<PwSnrAModel>(this, snr);
}

}  // namespace

void Register()
{
    // A function-local static makes registration happen once however often Register is called; an
    // exception leaves it uninitialised, so the next call retries.
    static const bool registered = [] {
        static const ModelFormCreatorImpl<PwSnrAModelCreator> creator;
        return FormSupport::RegisterForm(ModelForm::PwSnrA, &creator);
    }();
    (void)registered;
}

}  // namespace PwSnrA
}  // namespace Consensus
}  // namespace Quorin
