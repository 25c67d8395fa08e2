/*
 * Runs fine phasing of one coarse cluster. PhasingDraft caps the cluster at MaxPhasingReads and
 * either reuses a matching clustering draft or runs a POA over at most 11 reads. FinePhaser copies
 * the same capped reads into a MultiTemplateIntegrator built on that draft. With phasing on, it
 * polishes briefly and splits for up to two passes, then always runs a full polish with scores
 * kept. Clusters below MinSplitReads give an empty draft and no results.
 */
#include "FinePhaser.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include <quorin/consensus/Polish.h>
#include <quorin/data/Read.h>
#include <quorin/poa/SeededPoa.h>

#include "ClusterConsensus.h"
#include "readsets/DataSet.h"
#include "common/LogAs.h"
#include "MultiTemplateIntegrator.h"
#include "common/ThreadCount.h"

namespace Quorin {
namespace Tarsel {

#define FP_LOG TARSEL_LOG_AS("FinePhaser", INFO) << reads.LogPrefix() << "cluster #" << clusterNumber

std::string PhasingDraft(const DataSet& reads, const ReadCluster& cluster, uint64_t clusterNumber,
                         const PhasingSettings& settings, const std::vector<MadeDraft>& made)
{
    if (cluster.size() < settings.MinSplitReads) return {};
    // This is the same cap FinePhaser applies, so the draft comes from exactly the reads that are
    // phased: 500 reads with MaxPhasingReads 200 give the first 200.
    const size_t n = std::min<size_t>(cluster.size(), settings.MaxPhasingReads);
    const ReadCluster phased(cluster.begin(), cluster.begin() + static_cast<std::ptrdiff_t>(n));
    // At most 11 of those reads feed the POA, and 0.7 goes both to the reuse check and to
    // PoaConsensus.
    const size_t maxReads = std::min<size_t>(n, 11);
    constexpr float minScoreFraction = 0.7f;
    // Clustering's draft of the same reads in the same order is this one.
    if (const std::string* draft = ReusableDraft(made, reads, phased, maxReads, minScoreFraction)) {
        TARSEL_LOG_AS("PoaConsensus", DEBUG) << reads.LogPrefix() << "cluster #" << clusterNumber
                                             << ", poa consensus taken from clustering's draft";
        return *draft;
    }
    // These are scratch arguments PoaConsensus takes; only its returned sequence is used here.
    std::vector<int32_t> keys;
    std::vector<Poa::PoaReadExtent> extents;
    size_t added = 0;
    return PoaConsensus(reads, phased, clusterNumber, keys, extents, minScoreFraction, added, maxReads);
}

std::vector<ConsensusResult> FinePhaser(const DataSet& reads, ReadCluster cluster,
                                        uint64_t clusterNumber, const PhasingSettings& settings)
{
    // The draft is made from the untruncated cluster, since PhasingDraft applies the
    // MaxPhasingReads cap itself.
    return FinePhaser(reads, cluster, clusterNumber, settings,
                      PhasingDraft(reads, cluster, clusterNumber, settings));
}

std::vector<ConsensusResult> FinePhaser(const DataSet& reads, ReadCluster cluster,
                                        uint64_t clusterNumber, const PhasingSettings& settings,
                                        const std::string& draft)
{
    size_t n = cluster.size();
    if (n < settings.MinSplitReads) {
        FP_LOG << ", phasing/consensus aborted due to low (" << n << ") number of reads";
        return {};
    }
    // Keeps the first MaxPhasingReads rows, the same prefix PhasingDraft used for the draft.
    if (n > settings.MaxPhasingReads) {
        cluster.resize(settings.MaxPhasingReads);
        n = cluster.size();
    }
    FP_LOG << ", phasing/consensus of " << n << " reads";

    std::vector<Data::Read> phasingReads;
    phasingReads.reserve(n);
    for (uint64_t row : cluster) {
        const ConstReadView read = reads.GetRead(row);
        phasingReads.emplace_back(read.Id.ToString(), read.Sequence, read.IpdCodes,
                                  read.PulseWidthCodes, read.Snr, read.Chemistry);
    }

    SetThreadCount(settings.NumThreads);
    MultiTemplateIntegrator integrator{draft, std::move(phasingReads), settings};
    if (settings.Phasing) {
        // A short polish comes before splitting, and SplitPhases(2) allows at most two split
        // passes.
        integrator.Polish(Consensus::PolishSettings{3, 10, 20, false});
        const size_t haplotypes = integrator.SplitPhases(2);
        FP_LOG << ", split into " << haplotypes << " haplotypes";
    } else {
        FP_LOG << ", skipping phasing by user request";
    }

    // The outcomes come in phase order and are matched to the phases by index in ConsensusResults.
    const auto outcomes = integrator.Polish(Consensus::PolishSettings{15, 10, 20, false}, true);
    const size_t converged = static_cast<size_t>(std::count_if(
        outcomes.begin(), outcomes.end(), [](const auto& o) { return o.Converged; }));
    FP_LOG << ", " << converged << " of " << outcomes.size() << " models converged";
    return integrator.ConsensusResults(reads.BarcodeName(), reads.Name(), clusterNumber, outcomes);
}

}  // namespace Tarsel
}  // namespace Quorin
