/*
 * Runs Consensus::Marginal::Register once per process; std::call_once makes concurrent callers
 * wait for that run.
 */
#include "ModelStartup.h"

#include <mutex>

#include <quorin/consensus/Marginal.h>

namespace Quorin {
namespace Tarsel {

void RegisterConsensusModels()
{
    static std::once_flag once;
    std::call_once(once, [] { Consensus::Marginal::Register(); });
}

}  // namespace Tarsel
}  // namespace Quorin
