#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <quorin/poa/AlignmentGraph.h>

namespace Quorin {
namespace Poa {

// The heaviest path of a POA graph, with a copy of the graph it came from.
class PoaConsensus
{
public:
    PoaConsensus(std::string sequence, const AlignmentGraph& graph, std::vector<uint64_t> path);
    PoaConsensus(std::string sequence, const detail::AlignmentGraphCore& graph,
                 std::vector<uint64_t> path);

    // Adds every sequence (refusing empty ones) and returns the consensus;
    // the caller deletes it.
    static const PoaConsensus* FindConsensus(const std::vector<std::string>& reads);
    static const PoaConsensus* FindConsensus(const std::vector<std::string>& reads,
                                             AlignKind kind, int32_t minCoverage);
    static const PoaConsensus* FindConsensus(const std::vector<std::string>& reads,
                                             const AlignSetup& setup, int32_t minCoverage);

    std::string ToGraphViz(int flags = 0) const;
    void WriteGraphVizFile(const std::string& fileName, int flags = 0) const;

    const std::string Sequence;
    const AlignmentGraph Graph;
    const std::vector<uint64_t> Path;  // vertex Ids, one per consensus base
};

}  // namespace Poa
}  // namespace Quorin
