#pragma once

// A flat, read-only picture of a POA graph's structure, indexed by vertex
// index: what the alignment, the range finder and the consensus search walk
// instead of the linked graph. Rebuilt only when the structure changes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Quorin {
namespace Poa {
namespace detail {

class AlignmentGraphCore;

struct GraphSnapshot
{
    static constexpr uint32_t NoVertex = 0xFFFFFFFFu;

    uint32_t NumVertices = 0;
    uint32_t EnterIndex = 0;
    uint32_t ExitIndex = 1;
    std::vector<uint64_t> Ids;  // by vertex index; ascending
    std::vector<char> Bases;
    // In- and out-neighbours of vertex v: [Offsets[v], Offsets[v + 1]) of the
    // neighbour array, in ascending vertex index.
    std::vector<uint32_t> PredOffsets;
    std::vector<uint32_t> Preds;
    std::vector<uint32_t> SuccOffsets;
    std::vector<uint32_t> Succs;
    std::vector<uint32_t> TopologicalOrder;  // vertex indices

    const uint32_t* PredBegin(uint32_t v) const { return Preds.data() + PredOffsets[v]; }
    const uint32_t* PredEnd(uint32_t v) const { return Preds.data() + PredOffsets[v + 1]; }
    const uint32_t* SuccBegin(uint32_t v) const { return Succs.data() + SuccOffsets[v]; }
    const uint32_t* SuccEnd(uint32_t v) const { return Succs.data() + SuccOffsets[v + 1]; }

    // Vertex index of an Id; NoVertex when absent.
    uint32_t IndexOfId(uint64_t id) const;
};

std::shared_ptr<const GraphSnapshot> SnapshotOf(const AlignmentGraphCore& graph);

}  // namespace detail
}  // namespace Poa
}  // namespace Quorin
