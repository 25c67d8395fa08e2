#pragma once

#include <cstdint>

namespace Quorin {
namespace Consensus {

// One template position: its base, the base's NCBI4na code and the
// probabilities of leaving the position by each move, in MoveType order,
// for the context (this base, next base). A last position carries 1, 0, 0, 0.
struct TemplateSite
{
    char Base;
    uint8_t Code;
    double Match;
    double Repeat;
    double Stray;
    double Skip;
};

}  // namespace Consensus
}  // namespace Quorin
