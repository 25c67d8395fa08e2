#pragma once

// Partial-order alignment graph: reads threaded as paths through a DAG of
// one-base vertices, from which a consensus is drawn.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <quorin/poa/PoaSetup.h>

namespace Quorin {
namespace Consensus {
class ScoredMutation;
}

namespace Poa {

class PoaAlignmentMatrix;
class PoaConsensus;

namespace detail {
class AlignmentGraphCore;
class SdpRangeFinder;
struct MatrixCellBuffers;
}  // namespace detail

// One vertex Id per read base; 2^64 - 1 where no vertex was given.
using ReadPath = std::vector<uint64_t>;

// "No minimum" for the minimum coverage of a consensus search.
constexpr int32_t NoMinCoverage = -INT32_MAX;

// Runs task(k) once for every k in [0, n), on whatever threads it has, and
// returns when all have run; an error is raised after all have run, the one
// of the lowest k.
using TaskRunner = std::function<void(size_t n, const std::function<void(size_t)>& task)>;

// Runs the tasks one after the other on the calling thread.
void RunInTurn(size_t n, const std::function<void(size_t)>& task);

// Owns one graph core; copies are deep. Operations that make a new object
// return a plain owning pointer that the caller deletes. A graph belongs to
// one thread at a time, also for its const operations: they may fill a cache
// of the graph's structure without a lock.
class AlignmentGraph
{
public:
    AlignmentGraph();
    explicit AlignmentGraph(const detail::AlignmentGraphCore& core);
    AlignmentGraph(const AlignmentGraph& other);
    AlignmentGraph& operator=(const AlignmentGraph&) = delete;
    ~AlignmentGraph();

    // The first read becomes a chain; later ones are aligned and threaded in
    // whatever their score. An empty read is refused (std::invalid_argument).
    void AddRead(const std::string& read, const AlignSetup& setup,
                 detail::SdpRangeFinder* rangeFinder = nullptr, ReadPath* path = nullptr);
    void AddFirstRead(const std::string& read, ReadPath* path = nullptr);

    // Aligns without changing the graph (the range finder, when given, is
    // prepared for this read). Commit the matrix before changing the graph.
    PoaAlignmentMatrix* TryAddRead(const std::string& read, const AlignSetup& setup,
                                   detail::SdpRangeFinder* rangeFinder = nullptr);
    void CommitAdd(PoaAlignmentMatrix* matrix, ReadPath* path = nullptr);
    // TryAddRead of each read against the graph as it stands, read k banded
    // by finders[k] and its cells kept in buffers[k] (made there when empty,
    // and given back when the matrix goes, so buffers must outlive it), the
    // alignments shared out by run: the same matrices as TryAddRead of each
    // read in turn.
    std::vector<std::unique_ptr<PoaAlignmentMatrix>> TryAddReads(
        const std::vector<std::string>& reads, const AlignSetup& setup,
        const std::vector<detail::SdpRangeFinder*>& finders,
        std::vector<std::unique_ptr<detail::MatrixCellBuffers>>& buffers, const TaskRunner& run);

    void PruneGraph(int32_t minCoverage);
    uint64_t NumReads() const;

    PoaConsensus* FindConsensus(const AlignSetup& setup, int32_t minCoverage = NoMinCoverage);
    std::vector<Consensus::ScoredMutation>* ProposeVariants(const std::vector<uint64_t>& path) const;

    // Text forms for inspection. Write failures throw std::runtime_error.
    std::string ToGraphViz(int flags = 0, const PoaConsensus* consensus = nullptr) const;
    void WriteGraphVizFile(const std::string& fileName, int flags = 0,
                           const PoaConsensus* consensus = nullptr) const;
    void WriteGraphCsvFile(const std::string& fileName) const;
    void WriteGraphCsv(std::ostream& out) const;

    const detail::AlignmentGraphCore& Core() const { return *impl_; }

private:
    detail::AlignmentGraphCore* impl_;
};

}  // namespace Poa
}  // namespace Quorin
