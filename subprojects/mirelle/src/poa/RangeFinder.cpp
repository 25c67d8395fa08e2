/*
 * Computes, for every vertex of a graph snapshot, the interval of read positions that an alignment
 * of one read should consider. Path vertices whose consensus position has a seed anchor get a
 * window around the anchored read position. Every other vertex inherits intervals pushed forward
 * from its predecessors and backward from its successors, in topological order. The final interval
 * is the hull of both. The results are stored in snapshot index order next to the snapshot's ids,
 * so LookupRange can find a vertex by binary search on its id.
 */
#include <quorin/poa/RangeFinder.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "GraphSnapshot.h"

namespace Quorin {
namespace Poa {

std::string ReadInterval::ToString() const
{
    // Prints the sentinels as inf and -inf, so Left 3 with Right Infinity gives "[3, inf)".
    const auto end = [](int32_t x) {
        if (x == Infinity) return std::string("inf");
        if (x == -Infinity) return std::string("-inf");
        return std::to_string(x);
    };
    return "[" + end(Left) + ", " + end(Right) + ")";
}

namespace detail {

SdpRangeFinder::~SdpRangeFinder() = default;

void SdpRangeFinder::PrepareRangeFinder(const AlignmentGraphCore& graph,
                                        const std::vector<uint64_t>& path,
                                        const std::string& consensus, const std::string& read)
{
    // Cleared first, so a path vertex missing from the snapshot (the throw below) leaves the
    // finder empty rather than holding the previous read's intervals.
    ids_.clear();
    intervals_.clear();
    const std::vector<SeedAnchor> anchors = CollectAnchors(consensus, read);
    const auto snapPtr = SnapshotOf(graph);
    const GraphSnapshot& snap = *snapPtr;
    const uint32_t n = snap.NumVertices;
    const int32_t L = static_cast<int32_t>(read.size());

    std::vector<std::optional<ReadInterval>> direct(n);
    for (size_t k = 0; k < path.size(); ++k) {
        const uint32_t v = snap.IndexOfId(path[k]);
        if (v == GraphSnapshot::NoVertex) throw std::out_of_range("map::at");
        // Relies on anchors being sorted by ConsensusPosition. Only an anchor at exactly position
        // k counts, and of several at k the first wins.
        const auto it = std::lower_bound(
            anchors.begin(), anchors.end(), k,
            [](const SeedAnchor& a, uint64_t pos) { return a.ConsensusPosition < pos; });
        if (it != anchors.end() && it->ConsensusPosition == k) {
            const int64_t p = static_cast<int64_t>(it->ReadPosition);
            // A window of 30 on each side, clipped to the read. For a read of 100 bases, an anchor
            // at 10 gives [0, 40) and an anchor at 95 gives [65, 100).
            direct[v] = ReadInterval{static_cast<int32_t>(std::max<int64_t>(0, p - 30)),
                                     static_cast<int32_t>(std::min<int64_t>(p + 30, L))};
        } else {
            // If the path lists a vertex twice, its later position decides.
            direct[v].reset();
        }
    }

    const auto& order = snap.TopologicalOrder;
    std::vector<ReadInterval> forward(n);
    // Topological order makes every predecessor final before v. An unanchored vertex takes the
    // hull of its non-empty predecessors shifted one base right and clamped to L, so [10, 40)
    // becomes [11, 41), and [70, 100) becomes [71, 100) for L = 100.
    for (const uint32_t v : order) {
        if (direct[v]) {
            forward[v] = *direct[v];
            continue;
        }
        ReadInterval hull;
        for (const uint32_t* u = snap.PredBegin(v); u != snap.PredEnd(v); ++u) {
            const ReadInterval& f = forward[*u];
            if (f.IsEmpty()) continue;
            hull = hull.Hull(ReadInterval{std::min(f.Left + 1, L), std::min(f.Right + 1, L)});
        }
        forward[v] = hull;
    }
    std::vector<ReadInterval> backward(n);
    // Mirror of the forward pass in reverse topological order: successors' intervals shift one
    // base left and are clamped at 0, so [0, 20) becomes [0, 19).
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const uint32_t v = *it;
        if (direct[v]) {
            backward[v] = *direct[v];
            continue;
        }
        ReadInterval hull;
        for (const uint32_t* w = snap.SuccBegin(v); w != snap.SuccEnd(v); ++w) {
            const ReadInterval& c = backward[*w];
            if (c.IsEmpty()) continue;
            hull = hull.Hull(ReadInterval{std::max(c.Left - 1, 0), std::max(c.Right - 1, 0)});
        }
        backward[v] = hull;
    }

    ids_ = snap.Ids;
    intervals_.resize(n);
    // An anchored vertex has its window in both passes. An unanchored one between anchors covers
    // what both of its sides project onto it.
    for (uint32_t v = 0; v < n; ++v)
        intervals_[v] = forward[v].Hull(backward[v]);
}

ReadInterval SdpRangeFinder::LookupRange(uint64_t id) const
{
    // Assumes the snapshot's Ids are in ascending order. An unknown id throws out_of_range.
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (it == ids_.end() || *it != id) throw std::out_of_range("map::at");
    return intervals_[static_cast<size_t>(it - ids_.begin())];
}

}  // namespace detail
}  // namespace Poa
}  // namespace Quorin
