#pragma once

namespace Quorin {
namespace Tarsel {

// Registers the consensus model forms (and compiled-in models) the programs
// carry, once per process; later calls do nothing.
void RegisterConsensusModels();

}  // namespace Tarsel
}  // namespace Quorin
