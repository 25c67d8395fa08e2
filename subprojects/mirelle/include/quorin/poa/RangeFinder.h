#pragma once

// Bands the alignment of a read to a POA graph: anchors between the graph's
// consensus and the read give every vertex an interval of read positions.

#include <cstdint>
#include <string>
#include <vector>

namespace Quorin {
namespace Poa {

// Read positions [Left, Right); the empty interval is (2^30 - 1, -(2^30 - 1)).
struct ReadInterval
{
    static constexpr int32_t Infinity = 1073741823;

    int32_t Left = Infinity;
    int32_t Right = -Infinity;

    static ReadInterval Empty() { return ReadInterval{}; }
    bool IsEmpty() const { return Left == Infinity && Right == -Infinity; }
    // The hull: the smaller Left and the larger Right.
    ReadInterval Hull(const ReadInterval& other) const
    {
        return ReadInterval{Left < other.Left ? Left : other.Left,
                            Right > other.Right ? Right : other.Right};
    }
    std::string ToString() const;
};

// Starts of one seed on the consensus and on the read.
struct SeedAnchor
{
    uint64_t ConsensusPosition;
    uint64_t ReadPosition;
};

namespace detail {

class AlignmentGraphCore;

class SdpRangeFinder
{
public:
    virtual ~SdpRangeFinder();

    // path[k] is the vertex Id of consensus position k.
    void PrepareRangeFinder(const AlignmentGraphCore& graph, const std::vector<uint64_t>& path,
                            const std::string& consensus, const std::string& read);
    // Throws std::out_of_range "map::at" for an Id the last preparation did
    // not cover.
    ReadInterval LookupRange(uint64_t id) const;

    // Anchors in ascending consensus position; the first one per position
    // counts.
    virtual std::vector<SeedAnchor> CollectAnchors(const std::string& consensus,
                                                   const std::string& read) = 0;

    // The intervals of the last preparation by vertex index, in step with
    // Ids() (ascending).
    const std::vector<ReadInterval>& Intervals() const { return intervals_; }
    const std::vector<uint64_t>& Ids() const { return ids_; }

private:
    std::vector<uint64_t> ids_;
    std::vector<ReadInterval> intervals_;
};

}  // namespace detail
}  // namespace Poa
}  // namespace Quorin
