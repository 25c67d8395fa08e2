#pragma once

// Widening of the coarse clusters: every cluster gets a draft consensus by
// partial-order alignment, and the reads that coarse clustering did not look
// at are aligned to the drafts by sparse seed alignment and join the cluster
// of the draft they align to. Clusters are then ranked by size, full-length
// reads first inside each. The constructor performs the whole step.

#include <cstddef>
#include <vector>

#include <quorin/cli/Results.h>

#include "ReadCluster.h"
#include "phasing/ClusterConsensus.h"

namespace Quorin {
namespace Tarsel {

class DataSet;

class PoaCluster
{
public:
    PoaCluster(const CLI::Results& results, const DataSet& reads,
               const std::vector<ReadCluster>& coarseClusters, size_t firstClusterNumber);

    std::vector<ReadCluster> Clusters;
    // The coarse clusters' drafts (none when the step is skipped).
    std::vector<MadeDraft> Drafts;
    size_t MaxClusteringReads;
    size_t MaxReads;
};

}  // namespace Tarsel
}  // namespace Quorin
