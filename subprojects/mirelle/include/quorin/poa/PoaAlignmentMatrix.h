#pragma once

#include <cstdint>

namespace Quorin {
namespace Poa {

enum class PoaMove : int32_t
{
    None = 0,
    Start = 1,
    End = 2,
    Match = 3,
    Mismatch = 4,
    Delete = 5,
    Insert = 6
};

// The result of aligning one read to a POA graph (AlignmentGraph::TryAddRead).
// Valid while the graph it was made from is unchanged.
class PoaAlignmentMatrix
{
public:
    virtual ~PoaAlignmentMatrix() = default;
    virtual float Score() const = 0;
    virtual uint64_t NumRows() const = 0;
    virtual uint64_t NumCols() const = 0;
    // Writes the cells to standard output, for debugging.
    virtual void Print() const = 0;
};

}  // namespace Poa
}  // namespace Quorin
