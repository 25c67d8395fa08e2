// The analysis of one sample: read set, coarse clusters, phasing, ranking,
// duplicates, chimeras and writing.

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <quorin/logging/Logger.h>
#include <quorin/logging/Logging.h>

#include "AmpliconAnalysis.h"
#include "common/LogAs.h"
#include "readsets/ComplexDataSet.h"
#include "phasing/FinePhaser.h"
#include "clustering/GeneCluster.h"
#include "phasing/PhasingSettings.h"
#include "clustering/PoaCluster.h"
#include "common/ParallelBlocks.h"
#include "readsets/ReferenceGuidedDataSet.h"
#include "readsets/ReferenceSet.h"
#include "reports/ResultWriters.h"

// The sample's lines keep the name they have always had in the log.
#define SAMPLE_LOG(level) TARSEL_LOG_AS("DoAmpliconAnalysis", level)

namespace Quorin {
namespace Tarsel {

namespace {

// A negative do_cluster selects every cluster; otherwise only index k equal to it is selected,
// e.g. do_cluster 2 selects only k == 2.
bool Selected(const CLI::Results& results, size_t k)
{
    const int16_t doCluster = results["do_cluster"].get<int16_t>();
    return doCluster < 0 || static_cast<size_t>(doCluster) == k;
}

// Clusters and drafts the sample's next subset; an error is kept in it, and
// with `holdLines` so are the lines it logs.
void PrepareNextSubset(const CLI::Results& results, const PhasingSettings& settings, PreparedSample& sample,
                       bool holdLines)
{
    // Subsets are prepared strictly in order, so the next one's index equals the number already
    // prepared.
    const size_t s = sample.subsets.size();
    // Cluster numbering continues across subsets: if the previous subset starts at 0 with 3
    // clusters, this one starts at 3. A too-small or failed subset adds no clusters.
    const uint64_t firstCluster =
        sample.subsets.empty() ? 0 : sample.subsets.back().firstCluster + sample.subsets.back().clusters.size();
    PreparedSample::Subset& prepared = sample.subsets.emplace_back();
    prepared.firstCluster = firstCluster;
    const DataSet& subset = sample.readSet->Subset(s);
    std::optional<Logging::HoldLines> hold;
    // The held lines stay with the subset until FinishSample releases them in subset order; the
    // hold ends when this function returns.
    if (holdLines) hold.emplace(prepared.lines);

    // A subset under min_split_reads is marked tooFew and gets no clusters, drafts or error.
    if (subset.Size() < results["min_split_reads"].get<uint64_t>()) {
        SAMPLE_LOG(INFO) << subset.LogPrefix() << "too few subreads for subset '" << subset.Name() << "' ("
                         << subset.Size() << " < " << results["min_split_reads"].dump() << "), skipping...";
        prepared.tooFew = true;
        return;
    }
    SAMPLE_LOG(INFO) << subset.LogPrefix() << "analyzing subset '" << subset.Name() << "' with " << subset.Size()
                     << " subreads";
    try {
        const GeneCluster geneCluster{results, subset};
        PoaCluster poaCluster{results, subset, geneCluster.Clusters, 0};
        prepared.clusters = std::move(poaCluster.Clusters);
        const auto& clusters = prepared.clusters;
        // Both vectors are sized before the parallel loop, so each worker writes only its own slot
        // k and nothing is resized concurrently.
        prepared.drafts.resize(clusters.size());
        prepared.draftErrors.resize(clusters.size());
        // The clusters' drafts side by side.
        ParallelForBlocks(clusters.size(), [&](size_t k) {
            // An unselected cluster keeps an empty draft and no error.
            if (!Selected(results, k)) return;
            try {
                prepared.drafts[k] = PhasingDraft(subset, clusters[k], firstCluster + k, settings, poaCluster.Drafts);
            } catch (...) {
                // Each cluster's error is kept in its own slot and rethrown by FinishSample when
                // that cluster's turn comes.
                prepared.draftErrors[k] = std::current_exception();
            }
        });
    } catch (...) {
        // A clustering error is stored rather than thrown, so it surfaces only when FinishSample
        // reaches this subset.
        prepared.error = std::current_exception();
    }
}

}  // namespace

// Builds and fills the sample's read set, reference-guided when a reference set is given. When
// ahead is set, it also prepares the subsets now, holding their log lines. Errors are stored in
// the returned sample instead of being thrown.
std::unique_ptr<PreparedSample> PrepareSample(const CLI::Results& results, const BAM::DataSetDocument& input,
                                              uint64_t maxReads, std::shared_ptr<ReferenceSet> referenceSet,
                                              const std::optional<BarcodePair>& barcodePair, bool fastIndexing,
                                              bool ahead)
{
    auto sample = std::make_unique<PreparedSample>();
    std::optional<Logging::HoldLines> hold;
    if (ahead) hold.emplace(sample->fillLines);
    try {
        if (referenceSet)
            sample->readSet = std::make_unique<ReferenceGuidedDataSet>(results, maxReads, referenceSet, barcodePair);
        else
            sample->readSet = std::make_unique<ComplexDataSet>(results, maxReads, barcodePair);
        sample->readSet->Fill(input, fastIndexing);
    } catch (...) {
        // After a fill error the sample is returned with no subsets prepared.
        sample->fillError = std::current_exception();
        return sample;
    }
    // The fill hold ends here, so each subset's lines go to that subset's own buffer and not to
    // fillLines.
    hold.reset();
    if (ahead) {
        const PhasingSettings settings{results};
        // Nothing after an error runs, as if the subset's phasing had begun.
        while (sample->subsets.size() < sample->readSet->NumSubsets() &&
               (sample->subsets.empty() || !sample->subsets.back().error))
            PrepareNextSubset(results, settings, *sample, true);
    }
    return sample;
}

// Replays the sample in run order: held lines are released and stored errors rethrown at the point
// where they would have occurred. Subsets not prepared ahead are prepared here without holding
// lines. Selected clusters are phased, and the results are then ranked, checked for duplicates,
// chimera-labelled and written.
void FinishSample(const CLI::Results& results, PreparedSample& sample, ResultWriters& writers)
{
    // Fill lines are released before anything else so the log keeps its order; a fill error then
    // ends the sample.
    sample.fillLines.Release();
    if (sample.fillError) std::rethrow_exception(sample.fillError);
    ComplexDataSet& readSet = *sample.readSet;
    const PhasingSettings settings{results};
    const uint64_t maxPhasingReads = results["max_phasing_reads"].get<uint64_t>();

    std::vector<ConsensusResult> sampleResults;
    std::vector<std::set<size_t>> phased;
    for (size_t s = 0; s < readSet.NumSubsets(); ++s) {
        // In turn; a sample prepared ahead has every subset up to an error.
        if (s == sample.subsets.size()) PrepareNextSubset(results, settings, sample, false);
        PreparedSample::Subset& prepared = sample.subsets[s];
        const DataSet& subset = readSet.Subset(s);
        // Each subset gets a phased set, even a skipped one, so indices stay aligned with the read
        // set's subsets.
        phased.emplace_back();
        // Held lines come out before a possible rethrow, so the subset's log appears before its
        // error.
        prepared.lines.Release();
        if (prepared.error) std::rethrow_exception(prepared.error);
        if (prepared.tooFew) continue;
        for (size_t k = 0; k < prepared.clusters.size(); ++k) {
            if (!Selected(results, k)) continue;
            if (prepared.draftErrors[k]) std::rethrow_exception(prepared.draftErrors[k]);
            const auto& cluster = prepared.clusters[k];
            auto phases = FinePhaser(subset, cluster, prepared.firstCluster + k, settings, prepared.drafts[k]);
            // The draft is not used again after phasing, so it is cleared.
            prepared.drafts[k] = std::string{};
            for (auto& phase : phases)
                sampleResults.push_back(std::move(phase));
            // At most max_phasing_reads entries per cluster are recorded; for a 500-read cluster
            // with a limit of 200, the first 200 are recorded.
            const size_t kept = std::min<uint64_t>(cluster.size(), maxPhasingReads);
            phased.back().insert(cluster.begin(), cluster.begin() + kept);
        }
    }

    detail::RankResults(sampleResults);
    // Duplicate marking needs at least two results to compare.
    if (sampleResults.size() >= 2) detail::MarkDuplicates(sampleResults);
    // Chimera labelling runs only when chimera_filter is on and no_chimera_filter is off.
    if (detail::SwitchOn(results, "chimera_filter", "no_chimera_filter"))
        detail::LabelChimeras(sampleResults, results["chimera_score_threshold"].get<double>());

    writers.WriteSubset(sampleResults, phased, readSet);
}

}  // namespace Tarsel
}  // namespace Quorin
