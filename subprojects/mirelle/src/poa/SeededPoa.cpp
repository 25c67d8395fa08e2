/*
 * Adds reads one by one to an alignment graph with seeded local alignment. For each committed read
 * it keeps its path through the graph and whether it went in reverse-complemented. Every read
 * after the first is aligned in a trial, in both orientations for OrientAndAddRead, and is
 * committed only if the score reaches minScore; otherwise the handle is -1. FindConsensus maps
 * each kept path onto the consensus path to report read extents. The destructor frees this
 * thread's pooled matrix buffers, which ends the series of alignments.
 */
#include <quorin/poa/SeededPoa.h>

#include <algorithm>
#include <unordered_map>

#include <quorin/data/Sequence.h>
#include <quorin/poa/PoaAlignmentMatrix.h>
#include <quorin/poa/SdpRangeFinder.h>

#include "PoaAlignmentMatrixImpl.h"

namespace Quorin {
namespace Poa {

SeededPoa::SeededPoa()
    : Graph{new AlignmentGraph()}
    , RangeFinder{new SdpRangeFinder()}
    , OrientationFinders{RangeFinder, nullptr}
    , OrientationCells(2)
{
    // The forward orientation shares RangeFinder with AddRead, while the reverse complement gets a
    // finder of its own. OrientationCells is sized for the two orientations.
    OrientationFinders[1] = new SdpRangeFinder();
}

SeededPoa::~SeededPoa()
{
    delete Graph;
    // OrientationFinders[0] points at RangeFinder, so that finder is deleted only once, here, and
    // the second one separately.
    delete RangeFinder;
    delete OrientationFinders[1];
    detail::ReleaseMatrixBuffers();
}

SeededPoa::ReadHandle SeededPoa::Commit(PoaAlignmentMatrix* matrix, bool reverseComplemented)
{
    // Handles are indices in commit order. After CommitAdd the new read is the last one,
    // NumReads() - 1, and ReadPaths and ReverseComplemented grow in step so the handle indexes
    // both.
    ReadPath path;
    Graph->CommitAdd(matrix, &path);
    ReadPaths.push_back(std::move(path));
    ReverseComplemented.push_back(reverseComplemented);
    return static_cast<ReadHandle>(Graph->NumReads() - 1);
}

SeededPoa::ReadHandle SeededPoa::AddRead(const std::string& read, float minScore)
{
    const AlignSetup setup = DefaultPoaSetup(AlignKind::LOCAL);
    // The first read has nothing to align against. It becomes the graph's first path whatever
    // minScore is, and gets handle 0.
    if (Graph->NumReads() == 0) {
        ReadPath path;
        Graph->AddFirstRead(read, &path);
        ReadPaths.push_back(std::move(path));
        ReverseComplemented.push_back(false);
        return 0;
    }
    std::unique_ptr<PoaAlignmentMatrix> matrix{Graph->TryAddRead(read, setup, RangeFinder)};
    // A read below minScore gets -1 and is not committed; the unique_ptr frees the trial matrix
    // either way.
    if (matrix->Score() >= minScore) return Commit(matrix.get(), false);
    return -1;
}

SeededPoa::ReadHandle SeededPoa::OrientAndAddRead(const std::string& read, float minScore)
{
    // With an empty graph there is nothing to orient against, so the read goes in forward.
    if (Graph->NumReads() == 0) return AddRead(read, minScore);
    const AlignSetup setup = DefaultPoaSetup(AlignKind::LOCAL);
    const std::vector<std::string> orientations{read, Data::ReverseComplement(read)};
    const auto matrices =
        Graph->TryAddReads(orientations, setup, OrientationFinders, OrientationCells, Run);
    // Ties go to the forward orientation. The chosen matrix stays owned by matrices while Commit
    // uses it.
    const bool useForward = matrices[0]->Score() >= matrices[1]->Score();
    PoaAlignmentMatrix* chosen = useForward ? matrices[0].get() : matrices[1].get();
    if (chosen->Score() >= minScore) return Commit(chosen, !useForward);
    return -1;
}

std::shared_ptr<const PoaConsensus> SeededPoa::FindConsensus(int32_t minCoverage,
                                                             std::vector<PoaReadExtent>* extents)
{
    std::shared_ptr<const PoaConsensus> consensus{
        Graph->FindConsensus(DefaultPoaSetup(AlignKind::LOCAL), minCoverage)};
    if (!extents) return consensus;
    extents->clear();

    // Maps a consensus vertex id to its position on the consensus path; a repeated id keeps its
    // last position.
    std::unordered_map<uint64_t, uint64_t> indexOf;
    for (uint64_t i = 0; i < consensus->Path.size(); ++i)
        indexOf[consensus->Path[i]] = i;
    // L is the number of distinct consensus vertices.
    const float L = static_cast<float>(indexOf.size());

    for (size_t r = 0; r < ReadPaths.size(); ++r) {
        PoaReadExtent extent;
        bool hit = false;
        uint64_t off = 0;
        const ReadPath& path = ReadPaths[r];
        // Extents are positions in the read's path of vertex ids, from the first to the last
        // vertex it shares with the consensus. off counts the path vertices that are not on the
        // consensus, wherever they lie.
        for (uint64_t p = 0; p < path.size(); ++p) {
            const auto it = indexOf.find(path[p]);
            if (it == indexOf.end()) {
                ++off;
                continue;
            }
            if (!hit) {
                extent.ReadBegin = p;
                extent.ConsensusBegin = it->second;
                hit = true;
            }
            extent.ReadEnd = p + 1;
            extent.ConsensusEnd = it->second + 1;
        }
        // Agreement is 1 - off / L floored at 0, so 3 off-consensus vertices against a 10-vertex
        // consensus give 0.7. An empty consensus gets 0 on the next line, whatever the division
        // gave.
        extent.Agreement = std::max(0.0f, 1.0f - static_cast<float>(off) / L);
        if (L == 0.0f) extent.Agreement = 0.0f;
        extent.Score = 0.0f;
        extent.ReverseComplemented = ReverseComplemented[r];
        extents->push_back(extent);
    }
    return consensus;
}

void SeededPoa::PruneGraph(int32_t minCoverage) { Graph->PruneGraph(minCoverage); }

std::string SeededPoa::ToGraphViz(int flags, const PoaConsensus* consensus) const
{
    return Graph->ToGraphViz(flags, consensus);
}

void SeededPoa::WriteGraphVizFile(const std::string& fileName, int flags,
                                  const PoaConsensus* consensus) const
{
    Graph->WriteGraphVizFile(fileName, flags, consensus);
}

void SeededPoa::WriteGraphCsvFile(const std::string& fileName) const
{
    Graph->WriteGraphCsvFile(fileName);
}

uint64_t SeededPoa::NumReads() const { return Graph->NumReads(); }

}  // namespace Poa
}  // namespace Quorin
