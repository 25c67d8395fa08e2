#pragma once

#include <vector>

#include <quorin/consensus/Mutation.h>

namespace Quorin {
namespace Tarsel {

// How strongly each read of a phase favours one candidate mutation.
struct MutationScores
{
    Consensus::Mutation Mutation;
    std::vector<float> ReadDeltas;  // weight x change of the read's log-likelihood
    std::vector<float> ReadScores;  // the delta mapped into [-1, 1]
    float TotalScore;               // sum of the positive ReadScores
};

}  // namespace Tarsel
}  // namespace Quorin
