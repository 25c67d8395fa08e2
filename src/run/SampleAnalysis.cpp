// The analysis of one sample: read set, coarse clusters, phasing, ranking,
// duplicates, chimeras and writing.

#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <quorin/logging/Logging.h>

#include "AmpliconAnalysis.h"
#include "readsets/ComplexDataSet.h"
#include "phasing/FinePhaser.h"
#include "clustering/GeneCluster.h"
#include "phasing/PhasingSettings.h"
#include "clustering/PoaCluster.h"
#include "common/ParallelBlocks.h"
#include "readsets/ReferenceGuidedDataSet.h"
#include "readsets/ReferenceSet.h"
#include "reports/ResultWriters.h"

namespace Quorin {
namespace Tarsel {

void DoAmpliconAnalysis(const CLI::Results& results, BAM::DataSetDocument& input,
                        uint64_t maxReads, std::shared_ptr<ReferenceSet> referenceSet,
                        const std::optional<BarcodePair>& barcodePair, bool fastIndexing,
                        ResultWriters& writers)
{
    std::unique_ptr<ComplexDataSet> readSet;
    if (referenceSet)
        readSet = std::make_unique<ReferenceGuidedDataSet>(results, maxReads, referenceSet,
                                                           barcodePair);
    else
        readSet = std::make_unique<ComplexDataSet>(results, maxReads, barcodePair);
    readSet->Fill(input, fastIndexing);

    const PhasingSettings settings{results};
    const int16_t doCluster = results["do_cluster"].get<int16_t>();
    const uint64_t maxPhasingReads = results["max_phasing_reads"].get<uint64_t>();

    std::vector<ConsensusResult> sampleResults;
    std::vector<std::set<size_t>> phased;
    uint64_t clusterCount = 0;

    for (size_t s = 0; s < readSet->NumSubsets(); ++s) {
        DataSet& subset = readSet->Subset(s);
        phased.emplace_back();

        const uint64_t minSplitReads = results["min_split_reads"].get<uint64_t>();
        if (subset.Size() < minSplitReads) {
            QR_LOG_INFO << subset.LogPrefix() << "too few subreads for subset '" << subset.Name()
                        << "' (" << subset.Size() << " < " << results["min_split_reads"].dump()
                        << "), skipping...";
            continue;
        }
        QR_LOG_INFO << subset.LogPrefix() << "analyzing subset '" << subset.Name() << "' with "
                    << subset.Size() << " subreads";

        const GeneCluster geneCluster{results, subset};
        const PoaCluster poaCluster{results, subset, geneCluster.Clusters, 0};
        const auto& clusters = poaCluster.Clusters;
        const auto selected = [doCluster](size_t k) {
            return doCluster < 0 || static_cast<size_t>(doCluster) == k;
        };

        // The clusters' drafts side by side; a draft's error is raised when
        // its cluster's turn comes, as if it had been made then.
        std::vector<std::string> drafts(clusters.size());
        std::vector<std::exception_ptr> draftErrors(clusters.size());
        ParallelForBlocks(clusters.size(), [&](size_t k) {
            if (!selected(k)) return;
            try {
                drafts[k] = PhasingDraft(subset, clusters[k], clusterCount + k, settings, poaCluster.Drafts);
            } catch (...) {
                draftErrors[k] = std::current_exception();
            }
        });

        for (size_t k = 0; k < clusters.size(); ++k) {
            if (!selected(k)) continue;
            if (draftErrors[k]) std::rethrow_exception(draftErrors[k]);
            const auto& cluster = clusters[k];
            auto phases = FinePhaser(subset, cluster, clusterCount + k, settings, drafts[k]);
            drafts[k] = std::string{};
            for (auto& phase : phases)
                sampleResults.push_back(std::move(phase));
            const size_t kept = std::min<uint64_t>(cluster.size(), maxPhasingReads);
            phased.back().insert(cluster.begin(), cluster.begin() + kept);
        }
        clusterCount += clusters.size();
    }

    detail::RankResults(sampleResults);
    if (sampleResults.size() >= 2) detail::MarkDuplicates(sampleResults);
    if (detail::SwitchOn(results, "chimera_filter", "no_chimera_filter"))
        detail::LabelChimeras(sampleResults, results["chimera_score_threshold"].get<double>());

    writers.WriteSubset(sampleResults, phased, *readSet);
}

}  // namespace Tarsel
}  // namespace Quorin
