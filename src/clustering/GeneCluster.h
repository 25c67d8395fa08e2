#pragma once

// Clustering, the second stage: takes one sub-set of a sample's read set;
// gives its reads in coarse clusters (GeneCluster here, widened and ranked by
// PoaCluster). Called by run/ for every sub-set; the clusters go to phasing/.

// Similarity clustering of one read set: every read is seeded against every
// other by q-grams and sparse alignment, the reads are grouped by Markov
// clustering of the similarity matrix and ranked by a random walk over it.
// The constructor performs the whole stage.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <quorin/cli/Results.h>
#include <quorin/data/ReadId.h>

#include "ReadCluster.h"

namespace Quorin {
namespace Tarsel {

class DataSet;

class GeneCluster
{
public:
    GeneCluster(const CLI::Results& results, const DataSet& reads);

    // Largest cluster first; inside a cluster full-length reads first, each
    // group by falling rank.
    std::vector<ReadCluster> Clusters;

    float Inflation;
    float LoopWeight;
    float SkipRate;
    bool ClusteringOn;
    bool FullLengthPreference;
    bool FullLengthClustering;
    uint64_t MinClusterSize;
    uint64_t MaxClusteringReads;

private:
    // The read indices that take part, in matrix order.
    std::vector<uint64_t> ClusteredReads(const DataSet& reads) const;
};

// Per cluster, the ReadIds of its reads in cluster order.
std::vector<std::vector<Data::ReadId>> ClusterReadIds(const std::vector<ReadCluster>& clusters,
                                                      const DataSet& reads);

// Read name -> position of its cluster (the last one for a read listed twice).
std::map<std::string, size_t> ClusterIndexByReadName(const std::vector<ReadCluster>& clusters,
                                                     const DataSet& reads);

}  // namespace Tarsel
}  // namespace Quorin
