#pragma once

// The linked POA graph (Boost.Graph). Included only by the few files that
// change or print the graph; everything else works on a GraphSnapshot.

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <boost/graph/adjacency_list.hpp>

#include <quorin/poa/AlignmentGraph.h>

#include "GraphSnapshot.h"

namespace Quorin {
namespace Poa {
namespace detail {

struct PoaNode
{
    uint64_t Id;
    char Base;
    int32_t Reads;
    int32_t SpanningReads;
    float Score;
    float ReachingScore;
};

struct VertexProperties
{
    PoaNode Node;
    uint64_t Index;
};

using BoostGraph = boost::adjacency_list<boost::setS, boost::listS, boost::bidirectionalS,
                                         VertexProperties>;
using Vertex = boost::graph_traits<BoostGraph>::vertex_descriptor;
using Edge = boost::graph_traits<BoostGraph>::edge_descriptor;

class PoaAlignmentMatrixImpl;

// A graph belongs to one thread at a time: even its const operations may
// make the snapshot and fill its cache, without a lock. Other threads may
// read it side by side only while the snapshot is current and nothing
// changes the graph, as TryAddReads arranges before it shares out the reads.
class AlignmentGraphCore
{
public:
    AlignmentGraphCore();
    AlignmentGraphCore(const AlignmentGraphCore& other);
    AlignmentGraphCore& operator=(const AlignmentGraphCore&) = delete;

    void AddRead(const std::string& read, const AlignSetup& setup, SdpRangeFinder* rangeFinder,
                 ReadPath* path);
    void AddFirstRead(const std::string& read, ReadPath* path);
    PoaAlignmentMatrix* TryAddRead(const std::string& read, const AlignSetup& setup,
                                   SdpRangeFinder* rangeFinder);
    void CommitAdd(PoaAlignmentMatrix* matrix, ReadPath* path);
    std::vector<std::unique_ptr<PoaAlignmentMatrix>> TryAddReads(
        const std::vector<std::string>& reads, const AlignSetup& setup,
        const std::vector<SdpRangeFinder*>& finders,
        std::vector<std::unique_ptr<MatrixCellBuffers>>& buffers, const TaskRunner& run);
    void PruneGraph(int32_t minCoverage);
    uint64_t NumReads() const { return ReadCount; }

    PoaConsensus* FindConsensus(const AlignSetup& setup, int32_t minCoverage);
    // Heaviest path as vertex indices, first to last; writes Score and
    // ReachingScore of every vertex.
    std::vector<uint32_t> FindConsensusPath(AlignKind kind, int32_t minCoverage);
    std::string PathSequence(const std::vector<uint32_t>& path) const;
    std::vector<uint64_t> PathIds(const std::vector<uint32_t>& path) const;
    std::vector<Consensus::ScoredMutation>* ProposeVariants(const std::vector<uint64_t>& path) const;

    std::vector<Vertex> TopologicalOrder() const;
    void MarkSpannedVertices(Vertex first, Vertex last);
    Vertex VertexOf(uint64_t id) const { return VertexById.at(id); }
    const PoaNode& NodeOf(Vertex v) const { return Graph[v].Node; }

    std::string ToGraphViz(int flags, const PoaConsensus* consensus) const;
    void WriteGraphCsv(std::ostream& out) const;

    std::shared_ptr<const GraphSnapshot> Snapshot() const;

private:
    Vertex CreateVertex(char base, int32_t reads, int32_t spanningReads);
    void AddEdge(Vertex u, Vertex v);
    void CheckNotEmpty(const std::string& read) const;

    BoostGraph Graph;
    Vertex EnterVertex;
    Vertex ExitVertex;
    uint64_t ReadCount;
    uint64_t NextVertexId;
    uint64_t NextVertexIndex;
    std::map<uint64_t, Vertex> VertexById;

    // Vertices by index (kept in step with the graph) and the cached flat
    // picture of the structure, valid while StructureVersion is unchanged
    // (filled by Snapshot, unlocked: see the class).
    std::vector<Vertex> ByIndex;
    uint64_t StructureVersion = 0;
    mutable std::shared_ptr<const GraphSnapshot> CachedSnapshot;
    mutable uint64_t CachedVersion = ~uint64_t{0};
};

}  // namespace detail
}  // namespace Poa
}  // namespace Quorin
