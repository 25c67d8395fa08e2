#pragma once

namespace Quorin {
namespace Poa {

struct GraphVizFlags
{
    enum : int
    {
        HighlightConsensus = 1,  // fill the vertices of the given consensus path
        ShowDetails = 2          // label vertices with every count and score
    };
};

}  // namespace Poa
}  // namespace Quorin
