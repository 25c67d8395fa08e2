#pragma once

#include <cstdint>

namespace Quorin {
namespace Consensus {

// The moves of the pair hidden-Markov model from state (i, j), with i read
// bases and j template positions consumed.
enum struct MoveType : uint8_t
{
    MATCH = 0,   // to (i+1, j+1): a read base for the template base
    REPEAT = 1,  // to (i+1, j): an extra read base, emission table 1
    STRAY = 2,   // to (i+1, j): an extra read base, emission table 2
    SKIP = 3     // to (i, j+1): a template base without a read base
};

}  // namespace Consensus
}  // namespace Quorin
