/*
 * Builds the coarse clusters of one read set. The chosen reads are q-gram indexed. Each read is
 * seeded in both orientations against all the others and sparsely aligned, and the chains that
 * come back are scored into a symmetric similarity matrix. Markov clustering of that matrix, or a
 * single cluster of all reads when clustering is off, groups the matrix indices, and clusters that
 * are too small are dropped. A damped walk started from per-read weights ranks the reads. Each
 * cluster is then ordered by full-length status and rank, and mapped back to read-set indices.
 */
#include "GeneCluster.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <tuple>
#include <utility>

#include <quorin/align/QGramIndex.h>
#include <quorin/align/Seed.h>
#include <quorin/align/SparseAligner.h>
#include <quorin/consensus/Timer.h>
#include <quorin/data/Sequence.h>

#include "readsets/DataSet.h"
#include "common/LogAs.h"
#include "MarkovCluster.h"
#include "run/Options.h"
#include "common/ParallelBlocks.h"
#include "SeedCollection.h"
#include "common/ThreadCount.h"

namespace Quorin {
namespace Tarsel {

namespace {

// q-gram length of the index every chosen read is seeded against.
constexpr uint64_t kQ = 10;

#define GC_LOG(level) TARSEL_LOG_AS("GeneCluster", level)

// Clustering runs only when "clustering" is set and "no_clustering" is not.
bool ClusteringEnabled(const CLI::Results& results)
{
    if (!results["clustering"].get<bool>()) return false;
    return !results["no_clustering"].get<bool>();
}

// Bases covered by the seeds of a chain on one sequence: overlaps of
// consecutive seeds count once.
template <typename Begin, typename End>
uint64_t CoveredBases(const Consensus::SeedChain& chain, Begin begin, End end)
{
    // `furthest` is the largest end seen so far, and each seed's start is moved up to it. Seeds
    // [0,10) and [5,15) give 10 + (15 - 10) = 15, and a seed lying inside earlier ones adds
    // nothing.
    uint64_t covered = 0;
    uint64_t furthest = 0;
    for (const auto& seed : chain) {
        const uint64_t b = std::max(begin(seed), furthest);
        if (end(seed) > b) covered += end(seed) - b;
        furthest = std::max(furthest, end(seed));
    }
    return covered;
}

// One scored query-candidate pair, buffered so the matrix lock is taken once per query.
struct CandidateScore
{
    float Score;
    uint64_t Candidate;
    uint64_t Query;
};

}  // namespace

std::vector<uint64_t> GeneCluster::ClusteredReads(const DataSet& reads) const
{
    const uint64_t n = std::min<uint64_t>(reads.Size(), MaxClusteringReads);
    std::vector<uint64_t> rows;
    rows.reserve(n);
    // Only reads with both barcodes, in read order, up to n, so fewer than n rows can result.
    if (FullLengthClustering) {
        for (size_t i = 0; i < reads.Size() && rows.size() < n; ++i)
            if (reads.HasBothBarcodes(i)) rows.push_back(i);
    } else if (reads.Size() > n && FullLengthPreference) {
        const auto order = reads.FullLengthFirstOrder();
        rows.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n));
    } else {
        for (uint64_t i = 0; i < n; ++i)
            rows.push_back(i);
    }
    return rows;
}

GeneCluster::GeneCluster(const CLI::Results& results, const DataSet& reads)
    : Inflation{results["cluster_inflation"].get<float>()}
    , LoopWeight{results["cluster_loop_weight"].get<float>()}
    , SkipRate{results["skip_rate"].get<float>()}
    , ClusteringOn{ClusteringEnabled(results)}
    , FullLengthPreference{results["full_length_preference"].get<bool>()}
    , FullLengthClustering{results["full_length_clustering"].get<bool>()}
    , MinClusterSize{results["min_cluster_size"].get<uint64_t>()}
    , MaxClusteringReads{results["max_clustering_reads"].get<uint64_t>()}
{
    SetThreadCount(NumThreads(results));

    // Matrix index m stands for read rows[m] of the read set.
    const std::vector<uint64_t> rows = ClusteredReads(reads);
    const size_t n = rows.size();
    // k, the number of candidates kept per query, is half the square root of n, clamped to [1,
    // 12]. n = 100 gives 5, n = 3 gives 0 and then 1, and n = 1000 gives 15 and then 12.
    size_t k = static_cast<size_t>(0.5 * std::sqrt(static_cast<double>(n)));
    k = (k == 0) ? 1 : std::min<size_t>(k, 12);

    std::vector<std::string> sequences;
    sequences.reserve(n);
    for (uint64_t row : rows)
        sequences.push_back(reads.ReadSequences()[row]);
    const Consensus::QGramIndex index{kQ, std::move(sequences)};
    const std::vector<std::string>& indexed = index.Sequences;

    FloatMatrix similarity{n, n};
    const std::string& prefix = reads.LogPrefix();
    GC_LOG(INFO) << prefix << "aligning " << n << " of " << reads.Size() << " subreads";
    Consensus::Timer timer;

    std::mutex matrixMutex;
    // Every query's hits against all the other reads pass through buffers
    // kept per thread: fresh ones per query cost more in page faults than
    // the seeds cost to sort.
    // The aligner ranks every read a query meets by its number of seeds
    // and chains only the best few, so seed sets are built only for those.
    struct QueryState
    {
        SeedScratch scratch;
        CollectedSeeds forward;
        CollectedSeeds reverse;
    };
    ParallelForBlocksWithState(n, [] { return QueryState{}; }, [&](size_t i, QueryState& state) {
        const std::string& query = indexed[i];
        CollectedSeeds& forward = state.forward;
        CollectedSeeds& reverse = state.reverse;
        // Passing i as the excluded sequence drops the query's hits on itself. The
        // reverse-complement seeds find reads in the opposite orientation.
        CollectSeeds(index, query, true, i, forward, state.scratch);
        CollectSeeds(index, Data::ReverseComplement(query), true, i, reverse, state.scratch);

        Consensus::SparseAligner aligner;
        aligner.MinSeeds = 40;
        aligner.MaxResults = k;
        aligner.SkipRate = SkipRate;
        aligner.ChainFactor = 1.5f;
        aligner.Align(forward, reverse, indexed, query);

        const bool queryFullLength = reads.IsFullLength(rows[i]);
        const uint64_t lq = query.size();
        std::vector<CandidateScore> candidates;
        candidates.reserve(aligner.Results.size());
        // Worked example: lq 1000, lc 1200, spans 900 and 950, covered 600 and 620. Coverage is
        // 1220/2200 ≈ 0.55. In the first branch the score is 0.55 × 1850/2200 ≈ 0.47. Otherwise it
        // is 0.55 × max(950/1200, 900/1000) ≈ 0.50, which lets a partial read lying inside a
        // longer one score high. An empty chain scores 0.
        for (const auto& result : aligner.Results) {
            const uint64_t j = result.Index;
            const auto& chain = result.Chain;
            float score = 0.0f;
            if (!chain.empty()) {
                const uint64_t lc = indexed[j].size();
                const auto& first = chain.front();
                const auto& last = chain.back();
                const float spanQ = static_cast<float>(last.End1 - first.Begin1);
                const float spanC = static_cast<float>(last.End2 - first.Begin2);
                const uint64_t covQ = CoveredBases(
                    chain, [](const Consensus::Seed& s) { return s.Begin1; },
                    [](const Consensus::Seed& s) { return s.End1; });
                const uint64_t covC = CoveredBases(
                    chain, [](const Consensus::Seed& s) { return s.Begin2; },
                    [](const Consensus::Seed& s) { return s.End2; });
                const float total = static_cast<float>(lq + lc);
                const float coverage = static_cast<float>(covQ + covC) / total;
                // The joint-span score applies when the candidate is full-length, or when the
                // query is full-length and no longer than the candidate.
                if ((lq <= lc && queryFullLength) || reads.IsFullLength(rows[j]))
                    score = coverage * (spanQ + spanC) / total;
                else
                    score = coverage * std::max(spanC / static_cast<float>(lc),
                                                spanQ / static_cast<float>(lq));
            }
            candidates.push_back(CandidateScore{score, j, i});
        }

        // Taken only after all aligning and scoring, so the alignment work runs unlocked.
        std::lock_guard<std::mutex> lock{matrixMutex};
        for (const auto& c : candidates) {
            // A pair keeps the higher of the scores its two queries give it, and both mirrored
            // cells are written together so the matrix stays symmetric.
            if (c.Score > similarity(c.Query, c.Candidate)) {
                similarity(c.Query, c.Candidate) = c.Score;
                similarity(c.Candidate, c.Query) = c.Score;
            }
        }
    });
    GC_LOG(INFO) << prefix << "subread alignment took " << timer.ElapsedSeconds() << "s";

    std::vector<ReadCluster> clusters;  // of matrix indices
    if (ClusteringOn) {
        timer.Restart();
        // At most 16 steps, convergence 1e-5 and link threshold 1e-4. The clusters hold matrix
        // indices, not read indices.
        clusters = MarkovCluster(similarity, 16, Inflation, LoopWeight, 1e-5f, 1e-4f);
        // MinClusterSize 0 keeps every cluster.
        clusters.erase(std::remove_if(clusters.begin(), clusters.end(),
                                      [this](const ReadCluster& c) {
                                          return c.size() < MinClusterSize;
                                      }),
                       clusters.end());
        // Largest first; the stable sort keeps Markov order, lowest first member first, among
        // clusters of equal size.
        std::stable_sort(clusters.begin(), clusters.end(),
                         [](const ReadCluster& a, const ReadCluster& b) {
                             return a.size() > b.size();
                         });
        GC_LOG(INFO) << prefix << "coarse clustering generated " << clusters.size()
                     << " clusters and took " << timer.ElapsedSeconds() << "s";
    } else {
        GC_LOG(INFO) << prefix << "coarse clustering disabled, skipping to subread ranking";
        // With clustering off, every matrix index forms one cluster, which is not filtered by
        // MinClusterSize.
        ReadCluster all(n);
        for (size_t m = 0; m < n; ++m)
            all[m] = m;
        clusters.push_back(std::move(all));
    }

    timer.Restart();
    std::vector<float> weights(n);
    // Each weight slot is written by one index only, so no lock is needed.
    ParallelForBlocks(n, [&](size_t m) { weights[m] = ReadWeight(reads, rows[m]); });
    // Ranks come from a walk over the similarity matrix that restarts with probability 0.1 to the
    // normalized weights.
    const std::vector<float> ranks = RankReads(similarity, weights, 0.9f);

    std::stable_sort(clusters.begin(), clusters.end(),
                     [](const ReadCluster& a, const ReadCluster& b) { return a.size() > b.size(); });
    std::vector<bool> fullLength(n);
    for (size_t m = 0; m < n; ++m)
        fullLength[m] = reads.IsFullLength(rows[m]);
    // Full-length reads key as (rank, 0) and others as (0, rank). With positive ranks, the
    // descending pair comparison puts every full-length read before every other, each group by
    // falling rank.
    const auto key = [&](uint64_t m) {
        return fullLength[m] ? std::make_pair(ranks[m], 0.0f) : std::make_pair(0.0f, ranks[m]);
    };
    for (auto& cluster : clusters) {
        std::stable_sort(cluster.begin(), cluster.end(),
                         [&](uint64_t a, uint64_t b) { return key(a) > key(b); });
        // Turns each matrix index back into its read-set index, which is what Clusters and the
        // helpers below expect.
        for (auto& m : cluster)
            m = rows[m];
        Clusters.push_back(std::move(cluster));
    }
    GC_LOG(INFO) << prefix << "subread ranking took " << timer.ElapsedSeconds() << "s";
}

std::vector<std::vector<Data::ReadId>> ClusterReadIds(const std::vector<ReadCluster>& clusters,
                                                      const DataSet& reads)
{
    // One list per cluster, with ids in the cluster's own order; indices must be valid for
    // `reads`.
    std::vector<std::vector<Data::ReadId>> ids;
    ids.reserve(clusters.size());
    for (const auto& cluster : clusters) {
        std::vector<Data::ReadId> list;
        list.reserve(cluster.size());
        for (uint64_t r : cluster)
            list.push_back(reads.GetRead(r).Id);
        ids.push_back(std::move(list));
    }
    return ids;
}

std::map<std::string, size_t> ClusterIndexByReadName(const std::vector<ReadCluster>& clusters,
                                                     const DataSet& reads)
{
    // A read listed in several clusters maps to the last of them, since later assignments
    // overwrite earlier ones.
    std::map<std::string, size_t> byName;
    for (size_t c = 0; c < clusters.size(); ++c)
        for (uint64_t r : clusters[c])
            byName[reads.GetRead(r).Id.ToString()] = c;
    return byName;
}

}  // namespace Tarsel
}  // namespace Quorin
