#pragma once

#include <quorin/consensus/AlignSetup.h>

namespace Quorin {
namespace Poa {

using Consensus::AlignKind;
using Consensus::AlignScores;
using Consensus::AlignSetup;

// The POA's scores (match 3, mismatch -5, insert -4, delete -4) in one mode.
AlignSetup DefaultPoaSetup(AlignKind kind);

}  // namespace Poa
}  // namespace Quorin
