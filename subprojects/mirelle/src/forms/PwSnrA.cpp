#include <quorin/consensus/PwSnrA.h>

#include <quorin/consensus/ModelKey.h>

#include "FormSupport.h"
#include "PulseWidthForm.h"

namespace Quorin {
namespace Consensus {
namespace PwSnrA {

void Register() { FormSupport::RegisterForm<PulseWidthForm::PwSnrACreator>(ModelForm::PwSnrA); }

}  // namespace PwSnrA
}  // namespace Consensus
}  // namespace Quorin
