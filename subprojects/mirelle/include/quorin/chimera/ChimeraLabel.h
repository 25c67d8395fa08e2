#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace Quorin {
namespace Consensus {

// The chimera verdict of one consensus sequence: whether it is better
// explained as a cross-over of two more abundant sequences, which ones, where
// it crosses over and with what score.
struct ChimeraLabel
{
    std::string SequenceId;
    bool IsChimera = false;
    std::string ParentSequenceA = "N/A";  // agrees left of the cross-over
    std::string ParentSequenceB = "N/A";  // agrees right of the cross-over
    int32_t CrossoverPosition = -1;       // sequence letters left of the cross-over
    double ChimeraScore = -1.0;           // -1 when no split was scored

    explicit ChimeraLabel(std::string id) : SequenceId{std::move(id)} {}
};

}  // namespace Consensus
}  // namespace Quorin
