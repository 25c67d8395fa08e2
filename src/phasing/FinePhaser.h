#pragma once

// Phasing, the third stage: takes one coarse cluster and the phasing settings;
// gives one polished ConsensusResult per haplotype. Called by run/ for every
// cluster; the results are ranked there and go on to reports/.

// Fine phasing of one coarse cluster: a draft consensus, the cluster's reads
// handed to a multi-template integrator that polishes and splits its phases,
// and one ConsensusResult per surviving phase.

#include <cstdint>
#include <string>
#include <vector>

#include "ClusterConsensus.h"
#include "Consensus.h"
#include "PhasingSettings.h"
#include "clustering/ReadCluster.h"

namespace Quorin {
namespace Tarsel {

class DataSet;

std::vector<ConsensusResult> FinePhaser(const DataSet& reads, ReadCluster cluster,
                                        uint64_t clusterNumber, const PhasingSettings& settings);

// The draft consensus fine phasing starts from, which depends on the
// cluster's own reads only: the drafts of a sample's clusters can be made side
// by side. Empty for a cluster too small to phase. A draft in `made` that is
// this cluster's is taken as it is.
std::string PhasingDraft(const DataSet& reads, const ReadCluster& cluster, uint64_t clusterNumber,
                         const PhasingSettings& settings, const std::vector<MadeDraft>& made = {});

// Fine phasing from the draft PhasingDraft made for the same cluster.
std::vector<ConsensusResult> FinePhaser(const DataSet& reads, ReadCluster cluster,
                                        uint64_t clusterNumber, const PhasingSettings& settings,
                                        const std::string& draft);

}  // namespace Tarsel
}  // namespace Quorin
