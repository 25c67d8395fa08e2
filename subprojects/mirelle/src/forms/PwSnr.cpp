#include <quorin/consensus/PwSnr.h>

#include <quorin/consensus/ModelKey.h>

#include "FormSupport.h"
#include "PulseWidthForm.h"

namespace Quorin {
namespace Consensus {
namespace PwSnr {

void Register() { FormSupport::RegisterForm<PulseWidthForm::PwSnrCreator>(ModelForm::PwSnr); }

}  // namespace PwSnr
}  // namespace Consensus
}  // namespace Quorin
