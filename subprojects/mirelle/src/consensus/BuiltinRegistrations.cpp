#include <quorin/consensus/ModelRegistry.h>

#include <quorin/consensus/BuiltinModels.h>
#include <quorin/consensus/Marginal.h>
#include <quorin/consensus/PwSnr.h>
#include <quorin/consensus/PwSnrA.h>
#include <quorin/consensus/Snr.h>

namespace Quorin {
namespace Consensus {

namespace {

// Programs that reach the registry only through this file still hold the
// built-in models before main.
const bool builtinsRegistered = ModelRegistry::RegisterBuiltins(&builtinsRegistered);

}  // namespace

bool ModelRegistry::RegisterBuiltins(const void*)
{
    // Each registration runs its body once; calling them all again is cheap.
    K1R1NoCov::Register();
    M_K2R2Beta::Register();
    M_K2R2v1::Register();
    M_K2R2v2::Register();
    M_K3R3v5::Register();
    Marginal::Register();
    PwSnrA::Register();
    PwSnr::Register();
    Snr::Register();
    return true;
}

}  // namespace Consensus
}  // namespace Quorin
