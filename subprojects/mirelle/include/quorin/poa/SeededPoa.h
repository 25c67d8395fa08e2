#pragma once

// Draft consensus by partial-order alignment, each read banded by seed anchors
// against the graph's current consensus and added in its better orientation.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <quorin/poa/AlignmentGraph.h>
#include <quorin/poa/PoaConsensus.h>

namespace Quorin {
namespace Poa {

class SdpRangeFinder;

// Where one accepted read lies on the consensus.
struct PoaReadExtent
{
    bool ReverseComplemented = false;
    uint64_t ReadBegin = 0;
    uint64_t ReadEnd = 0;
    uint64_t ConsensusBegin = 0;
    uint64_t ConsensusEnd = 0;
    float Score = 0.0f;
    float Agreement = 0.0f;
};

class SeededPoa
{
public:
    // Acceptance index of a read; -1 when it was not added.
    using ReadHandle = int32_t;

    SeededPoa();
    SeededPoa(const SeededPoa&) = delete;
    SeededPoa& operator=(const SeededPoa&) = delete;
    ~SeededPoa();

    ReadHandle AddRead(const std::string& read, float minScore);
    // Aligns the read and its reverse complement, through the task runner,
    // and adds the better of the two.
    ReadHandle OrientAndAddRead(const std::string& read, float minScore);

    // How the two alignments of OrientAndAddRead are run: by default one
    // after the other; a runner that shares them out gives the same graph.
    void SetTaskRunner(TaskRunner run) { Run = std::move(run); }

    std::shared_ptr<const PoaConsensus> FindConsensus(int32_t minCoverage,
                                                      std::vector<PoaReadExtent>* extents = nullptr);
    void PruneGraph(int32_t minCoverage);

    std::string ToGraphViz(int flags, const PoaConsensus* consensus) const;
    void WriteGraphVizFile(const std::string& fileName, int flags,
                           const PoaConsensus* consensus) const;
    void WriteGraphCsvFile(const std::string& fileName) const;

    uint64_t NumReads() const;

private:
    ReadHandle Commit(PoaAlignmentMatrix* matrix, bool reverseComplemented);

    AlignmentGraph* Graph;
    std::vector<ReadPath> ReadPaths;
    std::vector<bool> ReverseComplemented;
    SdpRangeFinder* RangeFinder;
    // For each orientation: its range finder and the cells of its matrix.
    std::vector<detail::SdpRangeFinder*> OrientationFinders;
    std::vector<std::unique_ptr<detail::MatrixCellBuffers>> OrientationCells;
    TaskRunner Run = RunInTurn;
};

}  // namespace Poa
}  // namespace Quorin
