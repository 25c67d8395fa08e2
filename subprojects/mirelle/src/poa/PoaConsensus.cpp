/*
 * Builds a consensus for a list of reads by adding each read in turn to a fresh alignment graph
 * and then asking that graph for its consensus. The overloads without a setup fill in a default
 * setup and funnel into the one taking a setup and a minimum coverage.
 */
#include <quorin/poa/PoaConsensus.h>

#include <memory>
#include <stdexcept>

#include "PoaAlignmentMatrixImpl.h"

namespace Quorin {
namespace Poa {

PoaConsensus::PoaConsensus(std::string sequence, const AlignmentGraph& graph,
                           std::vector<uint64_t> path)
    : Sequence(std::move(sequence)), Graph(graph), Path(std::move(path))
{}

PoaConsensus::PoaConsensus(std::string sequence, const detail::AlignmentGraphCore& graph,
                           std::vector<uint64_t> path)
    : Sequence(std::move(sequence)), Graph(graph), Path(std::move(path))
{}

const PoaConsensus* PoaConsensus::FindConsensus(const std::vector<std::string>& reads)
{
    // Global alignment with the default setup and no coverage floor.
    return FindConsensus(reads, DefaultPoaSetup(AlignKind::GLOBAL), NoMinCoverage);
}

const PoaConsensus* PoaConsensus::FindConsensus(const std::vector<std::string>& reads,
                                                AlignKind kind, int32_t minCoverage)
{
    return FindConsensus(reads, DefaultPoaSetup(kind), minCoverage);
}

const PoaConsensus* PoaConsensus::FindConsensus(const std::vector<std::string>& reads,
                                                const AlignSetup& setup, int32_t minCoverage)
{
    AlignmentGraph graph;
    for (const auto& read : reads) {
        // An empty read rejects the whole list. The thread's cell buffers are freed before the
        // throw, so they do not outlive the series, and the local graph with the reads already
        // added is discarded.
        if (read.empty()) {
            detail::ReleaseMatrixBuffers();
            throw std::invalid_argument("input sequences must have nonzero length.");
        }
        graph.AddRead(read, setup);
    }
    // All reads are added at this point, which ends the series of trial alignments, so the pooled
    // buffers are freed before the consensus search.
    detail::ReleaseMatrixBuffers();
    return graph.FindConsensus(setup, minCoverage);
}

std::string PoaConsensus::ToGraphViz(int flags) const { return Graph.ToGraphViz(flags, this); }

void PoaConsensus::WriteGraphVizFile(const std::string& fileName, int flags) const
{
    Graph.WriteGraphVizFile(fileName, flags, this);
}

}  // namespace Poa
}  // namespace Quorin
