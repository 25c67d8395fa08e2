#pragma once

// The walk that every model form's read simulator takes over a template.

#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/TemplateSite.h>

namespace Quorin {
namespace Consensus {

// Walks the sites from the first position: the first move is a MATCH in the
// context (A, first code); later moves are drawn from the probabilities of
// the previous site. A MATCH advances and then emits, REPEAT and STRAY emit
// in place, SKIP advances silently. emit(move, prevCode, curCode) appends one
// read symbol. Returns the moves in walk order. A position that neither
// MATCH nor SKIP can leave, while an insertion can happen there, throws
// std::invalid_argument.
template <typename Emit>
std::vector<MoveType> SimulateWalk(RandomGenerator& gen, const std::vector<TemplateSite>& sites, Emit&& emit)
{
    std::vector<MoveType> moves;
    size_t t = 0;
    while (t < sites.size()) {
        MoveType move = MoveType::MATCH;
        uint8_t prevCode = 1;  // A before the first position
        const uint8_t curCode = sites[t].Code;
        if (t > 0) {
            const TemplateSite& site = sites[t - 1];
            // Only MATCH and SKIP leave a position: a model that gives both
            // nothing there would emit insertions for ever.
            if (site.Match <= 0.0 && site.Skip <= 0.0 && site.Repeat + site.Stray > 0.0)
                throw std::invalid_argument("Cannot simulate a read: the model never leaves template position " +
                                            std::to_string(t - 1) + "!");
            const double pr[4] = {site.Match, site.Repeat, site.Stray, site.Skip};
            move = static_cast<MoveType>(DrawDiscrete(gen, pr));
            prevCode = site.Code;
        }
        moves.push_back(move);
        if (move == MoveType::MATCH || move == MoveType::SKIP) ++t;
        if (move != MoveType::SKIP) emit(move, prevCode, curCode);
    }
    return moves;
}

}  // namespace Consensus
}  // namespace Quorin
