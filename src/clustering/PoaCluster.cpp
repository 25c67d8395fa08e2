/*
 * Widens each coarse cluster inside the constructor. Drafts are made for every cluster in
 * parallel, and drafts at least kQ long go into one q-gram index. Each read outside every coarse
 * cluster is seeded on both strands and sparse-aligned against that index, and the draft of its
 * best alignment takes it, scored by the fraction of the draft its chain spans. Each cluster's new
 * reads are appended best first; clusters are then ordered by size, with full-length reads moved
 * to the front of each.
 */
#include "PoaCluster.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include <quorin/align/QGramIndex.h>
#include <quorin/align/Seed.h>
#include <quorin/align/SparseAligner.h>
#include <quorin/consensus/Timer.h>
#include <quorin/data/Sequence.h>

#include "phasing/ClusterConsensus.h"
#include "readsets/DataSet.h"
#include "common/LogAs.h"
#include "common/ParallelBlocks.h"
#include "SeedCollection.h"

namespace Quorin {
namespace Tarsel {

namespace {

// Q-gram length of the draft index and of every read's seeds; a draft or read shorter than this
// gets no seeds.
constexpr uint64_t kQ = 10;

// One read assigned to a draft; ordered on (FullLength, SpanFraction, Read).
struct DraftHit
{
    bool FullLength;
    float SpanFraction;
    size_t Read;

    // Sorted with the arguments swapped below, this puts full-length reads first (true above
    // false), then larger span fractions, then higher read numbers; each read is hit at most once,
    // so no two hits tie.
    bool operator<(const DraftHit& other) const
    {
        return std::tie(FullLength, SpanFraction, Read) <
               std::tie(other.FullLength, other.SpanFraction, other.Read);
    }
};

}  // namespace

PoaCluster::PoaCluster(const CLI::Results& results, const DataSet& reads,
                       const std::vector<ReadCluster>& coarseClusters, size_t firstClusterNumber)
    : Clusters(coarseClusters)
    , MaxClusteringReads{results["max_clustering_reads"].get<size_t>()}
    , MaxReads{results["max_reads"].get<size_t>()}
{
    std::set<size_t> members;
    for (const auto& cluster : coarseClusters)
        members.insert(cluster.begin(), cluster.end());
    const size_t n = coarseClusters.size();
    const std::string& prefix = reads.LogPrefix();
    Consensus::Timer timer;

    if (MaxClusteringReads < MaxReads) {
        // Each cluster's draft depends on its own reads only.
        Drafts.resize(n);
        ParallelForBlocks(n, [&](size_t k) {
            DraftConsensus(reads, coarseClusters[k], firstClusterNumber + k, 11, 0.7f, &Drafts[k]);
        });
        // A draft shorter than a q-gram has nothing to seed and the index
        // refuses it: its cluster stays as coarse clustering left it.
        std::vector<std::string> seeded;
        std::vector<size_t> draftOf;  // indexed sequence -> draft (cluster) number
        // Example: if drafts 0 and 2 are long enough and draft 1 is not, the index holds two
        // sequences and draftOf is {0, 2}, so indexed sequence 1 maps to cluster 2.
        for (size_t k = 0; k < n; ++k) {
            if (Drafts[k].Consensus.size() < kQ) continue;
            seeded.push_back(Drafts[k].Consensus);
            draftOf.push_back(k);
        }
        const auto index = std::make_unique<Consensus::QGramIndex>(kQ, std::move(seeded));
        std::vector<std::vector<DraftHit>> hits(n);
        std::mutex hitsMutex;
        // On this path the logged time counts from here and leaves out draft making; on the skip
        // path it counts from construction.
        timer.Restart();

        ParallelForBlocks(reads.Size(), [&](size_t i) {
            // A read that coarse clustering placed stays where it is, whatever
            // its index: aligning it again would add it to a cluster a second
            // time (the full-length selections number members beyond the
            // clustering limit).
            if (members.count(i) != 0) return;
            const std::string& seq = reads.ReadSequences()[i];
            Consensus::SeedsBySequence forward;
            Consensus::SeedsBySequence reverse;
            // A read shorter than kQ is still handed to the aligner, with both seed maps empty.
            if (seq.size() >= kQ) {
                SeedScratch scratch;
                CollectSeeds(*index, seq, true, kNoExcludedSequence, forward, scratch);
                CollectSeeds(*index, Data::ReverseComplement(seq), true, kNoExcludedSequence,
                             reverse, scratch);
            }
            Consensus::SparseAligner aligner;
            aligner.MinSeeds = 40;
            aligner.MaxResults = 1;
            aligner.SkipRate = 0.0f;
            aligner.ChainFactor = 1.5f;
            aligner.Align(forward, reverse, index->Sequences, seq);
            // A read with no alignment, or with an empty chain, joins no cluster.
            if (aligner.Results.empty() || aligner.Results.front().Chain.empty()) return;
            const auto& result = aligner.Results.front();
            // Span on the draft as a fraction of its length: a chain from draft position 100 to
            // 1900 on a 2000-base draft gives 0.9.
            const uint64_t span = result.Chain.back().End2 - result.Chain.front().Begin2;
            const float fraction = static_cast<float>(span) /
                                   static_cast<float>(index->Sequences[result.Index].size());
            // Threads push in whatever order they finish; the full-key sort below makes each
            // cluster's additions independent of that order.
            std::lock_guard<std::mutex> lock{hitsMutex};
            hits[draftOf[result.Index]].push_back(DraftHit{reads.IsFullLength(i), fraction, i});
        });

        for (size_t k = 0; k < n; ++k) {
            std::stable_sort(hits[k].begin(), hits[k].end(),
                             [](const DraftHit& a, const DraftHit& b) { return b < a; });
            for (const auto& hit : hits[k])
                Clusters[k].push_back(hit.Read);
        }
    } else {
        TARSEL_LOG_AS("PoaCluster", DEBUG)
            << prefix << "clustering reads >= max reads, skipping poa clustering";
    }

    // Largest clusters first, with equal sizes keeping their order; after this, Clusters[k] need
    // not be the cluster whose draft is Drafts[k].
    std::stable_sort(Clusters.begin(), Clusters.end(),
                     [](const ReadCluster& a, const ReadCluster& b) { return a.size() > b.size(); });
    // The stable partition keeps order within each group, so coarse members stay ahead of added
    // reads of the same full-length kind.
    for (auto& cluster : Clusters)
        std::stable_partition(cluster.begin(), cluster.end(),
                              [&reads](uint64_t r) { return reads.IsFullLength(r); });
    TARSEL_LOG_AS("PoaCluster", INFO) << prefix << "poa alignments and ranking took "
                                      << timer.ElapsedSeconds() << "s";
}

}  // namespace Tarsel
}  // namespace Quorin
