#pragma once

// Consensus steps over one cluster of a read set: the draft consensus by
// seeded partial-order alignment (ZMW-first) that clustering and phasing use,
// and a single-cluster consensus pipeline (draft, read mapping, polishing)
// that works without phasing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <quorin/consensus/Integrator.h>
#include <quorin/data/Read.h>
#include <quorin/poa/SeededPoa.h>

#include "Consensus.h"
#include "clustering/ReadCluster.h"

namespace Quorin {
namespace Tarsel {

class DataSet;

// A draft consensus as PoaConsensus made it, with the rows of the reads it
// was offered, in order. The alignment depends on those alone: a cluster
// that offers the same rows first gets the same draft, as long as the draft
// took maxReads of them or that cluster offers no more.
struct MadeDraft
{
    std::vector<uint64_t> Offered;
    bool Filled = false;  // maxReads were accepted
    size_t MaxReads = 0;
    float MinScoreFraction = 0.0f;
    std::string Consensus;
};

// The draft consensus of a cluster. Reads are offered first subread of each
// ZMW first, until maxReads are accepted; readKeys gets one entry per cluster
// position (its graph key, or -1), extents one per accepted read. With
// `made`, the draft is also recorded there.
std::string PoaConsensus(const DataSet& reads, const ReadCluster& cluster, size_t clusterNumber,
                         std::vector<int32_t>& readKeys, std::vector<Poa::PoaReadExtent>& extents,
                         float minScoreFraction, size_t& addedReads, size_t maxReads,
                         MadeDraft* made = nullptr);

// PoaConsensus without its per-read outputs.
std::string DraftConsensus(const DataSet& reads, const ReadCluster& cluster, size_t clusterNumber,
                           size_t maxReads, float minScoreFraction, MadeDraft* made = nullptr);

// The draft one of `made` gives the cluster with these settings, or null
// when none of them is that cluster's.
const std::string* ReusableDraft(const std::vector<MadeDraft>& made, const DataSet& reads,
                                 const ReadCluster& cluster, size_t maxReads, float minScoreFraction);

// Draft, then (with refine) reads mapped and the draft polished.
ConsensusResult SingleClusterConsensus(const DataSet& reads, const ReadCluster& cluster,
                                       size_t clusterNumber, size_t minReadSpan, bool refine,
                                       float minZScore);

// Maps every read of the cluster onto the draft (through its POA extent when
// it has one, else by sparse alignment) and adds it to the integrator;
// addedReads counts the valid ones.
void AddMappedReads(Consensus::Integrator& integrator, size_t& addedReads, const DataSet& reads,
                    const ReadCluster& cluster, size_t clusterNumber, const std::string& draft,
                    const std::vector<int32_t>& readKeys,
                    const std::vector<Poa::PoaReadExtent>& extents, size_t minReadSpan);

// The read's part that its POA extent places on the consensus.
std::optional<Data::MappedRead> MapReadWithPOA(const DataSet& reads, size_t index,
                                               const Poa::PoaReadExtent& extent,
                                               size_t templateLength, size_t minReadSpan);

// Polishes the integrator; false when it did not converge or the passes of a
// read disagreed.
bool RefineClusterConsensus(Consensus::Integrator& integrator, const DataSet& reads,
                            size_t clusterNumber);

}  // namespace Tarsel
}  // namespace Quorin
