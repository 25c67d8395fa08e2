/*
 * Builds consensus sequences for one cluster: a draft by partial-order alignment, then optionally
 * a polished one. PoaConsensus offers reads in OfferOrder, records a graph key per cluster
 * position and extents for the accepted reads, and can record what it offered in a MadeDraft, so
 * that ReusableDraft can later hand the same draft to a cluster that would offer the same rows.
 * AddMappedReads consumes those keys and extents, mapping each read through its extent or else by
 * sparse alignment, and RefineClusterConsensus polishes the resulting integrator;
 * SingleClusterConsensus runs these steps in that order.
 */
#include "ClusterConsensus.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include <quorin/consensus/Polish.h>
#include <quorin/consensus/Timer.h>
#include <quorin/exception/StateError.h>

#include "readsets/DataSet.h"
#include "common/LogAs.h"
#include "common/ParallelBlocks.h"
#include "SparseMapping.h"

namespace Quorin {
namespace Tarsel {

namespace {

// A cluster's reads in the order PoaConsensus offers them: the first subread
// of every ZMW, then the others, each in cluster order, as (cluster position,
// row).
std::vector<std::pair<size_t, uint64_t>> OfferOrder(const DataSet& reads, const ReadCluster& cluster)
{
    // A read's ZMW is its movie name and hole number; a read without a movie name is keyed by hole
    // number with an empty name. For positions 0, 1, 2 from holes m/5, m/5, m/7, the order is 0,
    // 2, 1.
    std::vector<std::pair<size_t, uint64_t>> first;
    std::vector<std::pair<size_t, uint64_t>> later;
    std::set<std::pair<std::string, uint64_t>> seen;
    for (size_t i = 0; i < cluster.size(); ++i) {
        const Data::ReadId id = reads.ReadId(cluster[i]);
        if (seen.emplace(id.MovieName ? *id.MovieName : std::string{}, id.HoleNumber).second)
            first.emplace_back(i, cluster[i]);
        else
            later.emplace_back(i, cluster[i]);
    }
    // Appending keeps both halves in cluster order.
    first.insert(first.end(), later.begin(), later.end());
    return first;
}

}  // namespace

std::string PoaConsensus(const DataSet& reads, const ReadCluster& cluster, size_t clusterNumber,
                         std::vector<int32_t>& readKeys, std::vector<Poa::PoaReadExtent>& extents,
                         float minScoreFraction, size_t& addedReads, size_t maxReads, MadeDraft* made)
{
    Consensus::Timer timer;
    Poa::SeededPoa poa;
    // The two orientations of a read are aligned side by side, unless this
    // draft is one of several being made side by side already.
    poa.SetTaskRunner([](size_t n, const std::function<void(size_t)>& task) {
        ParallelForBlocks(n, task);
    });
    // Reset because it is an output.
    addedReads = 0;
    // Positions never offered, including those past the point where the cap is reached, keep -1.
    readKeys.assign(cluster.size(), -1);

    std::vector<uint64_t> offered;
    for (const auto& [position, row] : OfferOrder(reads, cluster)) {
        // The cap counts accepted reads, not offered ones.
        if (addedReads >= maxReads) break;
        const std::string& seq = reads.ReadSequences()[row];
        // The score threshold scales with read length: with fraction 0.7, a 1000-base read needs
        // 700.
        const float minScore = minScoreFraction * static_cast<float>(seq.size());
        const Poa::SeededPoa::ReadHandle key = poa.OrientAndAddRead(seq, minScore);
        readKeys[position] = key;
        // A negative key means the read was rejected; it still counts as offered.
        if (key >= 0) ++addedReads;
        // Rejected rows are recorded too, since ReusableDraft compares the whole offered sequence.
        offered.push_back(row);
    }

    // Up to four accepted reads need coverage 1; beyond that, about half of them: 10 reads give 4
    // and 11 give 5.
    const int32_t minCoverage =
        addedReads <= 4 ? 1 : static_cast<int32_t>((addedReads + 1) / 2 - 1);
    const auto consensus = poa.FindConsensus(minCoverage, &extents);
    TARSEL_LOG_AS("PoaConsensus", DEBUG) << reads.LogPrefix() << "cluster #" << clusterNumber
                                         << ", poa consensus generated in "
                                         << timer.ElapsedSeconds() << "s";
    // Filled records that the loop stopped at the cap rather than running out of reads.
    if (made != nullptr)
        *made = MadeDraft{std::move(offered), addedReads >= maxReads, maxReads, minScoreFraction,
                          consensus->Sequence};
    return consensus->Sequence;
}

std::string DraftConsensus(const DataSet& reads, const ReadCluster& cluster, size_t clusterNumber,
                           size_t maxReads, float minScoreFraction, MadeDraft* made)
{
    // Keys, extents and the count stay local and are dropped.
    std::vector<int32_t> keys;
    std::vector<Poa::PoaReadExtent> extents;
    size_t added = 0;
    return PoaConsensus(reads, cluster, clusterNumber, keys, extents, minScoreFraction, added,
                        maxReads, made);
}

const std::string* ReusableDraft(const std::vector<MadeDraft>& made, const DataSet& reads,
                                 const ReadCluster& cluster, size_t maxReads, float minScoreFraction)
{
    if (made.empty()) return nullptr;
    const auto order = OfferOrder(reads, cluster);
    for (const MadeDraft& draft : made) {
        const size_t n = draft.Offered.size();
        // Skips drafts made with other settings, drafts that offered more rows than this cluster
        // has, and unfilled drafts whose offer count differs: an unfilled draft offered every read
        // of its cluster, so this cluster would offer a different number.
        if (draft.MaxReads != maxReads || draft.MinScoreFraction != minScoreFraction || order.size() < n ||
            (!draft.Filled && order.size() != n))
            continue;
        const auto offered = [](uint64_t row, const std::pair<size_t, uint64_t>& at) { return row == at.second; };
        // Matches when the draft's offered rows equal this cluster's first n rows in offer order;
        // the returned pointer points into made and holds only while made is unchanged.
        if (std::equal(draft.Offered.begin(), draft.Offered.end(), order.begin(), offered)) return &draft.Consensus;
    }
    return nullptr;
}

std::optional<Data::MappedRead> MapReadWithPOA(const DataSet& reads, size_t index,
                                               const Poa::PoaReadExtent& extent,
                                               size_t templateLength, size_t minReadSpan)
{
    const ConstReadView row = reads.GetRead(index);
    // Rejects an inverted extent or one spanning fewer than minReadSpan bases: an extent from 100
    // to 140 with minReadSpan 50 spans 40 and is skipped.
    if (extent.ReadEnd < extent.ReadBegin || extent.ReadEnd - extent.ReadBegin < minReadSpan) {
        TARSEL_LOG_AS("MapReadWithPOA", DEBUG)
            << "skipping subread '" << row.Id << "', alignment too short";
        return std::nullopt;
    }
    // An extent past the stored bases or pulse data cannot be cut from them.
    if (row.Sequence.size() < extent.ReadEnd || row.IpdCodes.size() < extent.ReadEnd ||
        row.PulseWidthCodes.size() < extent.ReadEnd) {
        TARSEL_LOG_AS("MapReadWithPOA", DEBUG)
            << "skipping subread '" << row.Id << "', invalid poa alignment";
        return std::nullopt;
    }
    // The subread is cut to just the extent's bases.
    SparseMapping span{};
    span.ReadStart = extent.ReadBegin;
    span.ReadSpan = extent.ReadEnd - extent.ReadBegin;
    const Data::Read read = SubRead(row.Id.ToString(), row.Sequence, row.IpdCodes,
                                    row.PulseWidthCodes, row.Snr, row.Chemistry, span);
    // The last two fields tell whether the extent reaches the draft's first base and its end.
    return Data::MappedRead{read,
                            extent.ReverseComplemented ? Data::StrandType::REVERSE
                                                       : Data::StrandType::FORWARD,
                            extent.ConsensusBegin,
                            extent.ConsensusEnd,
                            extent.ConsensusBegin == 0,
                            extent.ConsensusEnd == templateLength};
}

void AddMappedReads(Consensus::Integrator& integrator, size_t& addedReads, const DataSet& reads,
                    const ReadCluster& cluster, size_t clusterNumber, const std::string& draft,
                    const std::vector<int32_t>& readKeys,
                    const std::vector<Poa::PoaReadExtent>& extents, size_t minReadSpan)
{
    const std::string& prefix = reads.LogPrefix();
    TARSEL_LOG_AS("AddMappedReads", DEBUG)
        << prefix << "mapping subreads to consensus for cluster #" << clusterNumber;
    Consensus::Timer timer;
    addedReads = 0;
    size_t skipped = 0;
    // VALID reads count as added; any other evaluator state is logged and counted as skipped.
    const auto add = [&](const Data::MappedRead& mapped) {
        const Consensus::EvaluatorState state = integrator.AddRead(mapped);
        if (state == Consensus::EvaluatorState::VALID) {
            ++addedReads;
        } else {
            ++skipped;
            TARSEL_LOG_AS("AddMappedReads", DEBUG)
                << "skipping subread '" << mapped.Name << "', " << Consensus::ToString(state);
        }
    };
    for (size_t i = 0; i < cluster.size(); ++i) {
        const uint64_t row = cluster[i];
        // Guarded so that a shorter readKeys, or a key past the end of extents, falls through to
        // sparse mapping instead of indexing out of range.
        const int32_t key = i < readKeys.size() ? readKeys[i] : -1;
        // The key is used as the index into extents.
        if (key >= 0 && static_cast<size_t>(key) < extents.size()) {
            const auto mapped = MapReadWithPOA(reads, row, extents[static_cast<size_t>(key)],
                                               draft.size(), minReadSpan);
            if (mapped) {
                add(*mapped);
                continue;
            }
        }
        // Also reached when MapReadWithPOA rejected the read's extent.
        if (const auto mapped = MapReadWithSparse(reads, row, draft, minReadSpan)) add(*mapped);
    }
    TARSEL_LOG_AS("AddMappedReads", DEBUG) << prefix << "skipped " << skipped
                                           << " subreads building a consensus for cluster #"
                                           << clusterNumber;
    TARSEL_LOG_AS("AddMappedReads", DEBUG) << prefix << "subreads for cluster #" << clusterNumber
                                           << " mapped in " << timer.ElapsedSeconds() << "s";
}

bool RefineClusterConsensus(Consensus::Integrator& integrator, const DataSet& reads,
                            size_t clusterNumber)
{
    const std::string& prefix = reads.LogPrefix();
    TARSEL_LOG_AS("RefineClusterConsensus", DEBUG)
        << prefix << "refining consensus for cluster #" << clusterNumber;
    Consensus::Timer timer;
    bool converged = false;
    // Only AlphaBetaMismatch is caught and reported as not converged; other exceptions leave this
    // function.
    try {
        converged = Consensus::Polish(integrator, Consensus::PolishSettings{40, 10, 20, false})
                        .Converged;
    } catch (const Exception::AlphaBetaMismatch&) {
        TARSEL_LOG_AS("RefineClusterConsensus", DEBUG)
            << "cluster #" << clusterNumber << " failed to converge due to alpha/beta mismatch";
        converged = false;
    }
    TARSEL_LOG_AS("RefineClusterConsensus", DEBUG) << prefix << "consensus for cluster #"
                                                   << clusterNumber << " refined in "
                                                   << timer.ElapsedSeconds() << "s";
    return converged;
}

ConsensusResult SingleClusterConsensus(const DataSet& reads, const ReadCluster& cluster,
                                       size_t clusterNumber, size_t minReadSpan, bool refine,
                                       float minZScore)
{
    const std::string& prefix = reads.LogPrefix();
    TARSEL_LOG_AS("SingleClusterConsensus", INFO)
        << prefix << "analyzing " << cluster.size() << " reads from cluster #" << clusterNumber;
    Consensus::Timer timer;
    std::vector<int32_t> keys;
    std::vector<Poa::PoaReadExtent> extents;
    size_t added = 0;
    // Fixed draft settings here: reads must score 0.7 of their length, and at most 11 are
    // accepted.
    const std::string draft =
        PoaConsensus(reads, cluster, clusterNumber, keys, extents, 0.7f, added, 11);

    ConsensusResult result;
    result.BarcodeName = reads.BarcodeName();
    result.CoarseCluster = clusterNumber;
    result.Phase = 0;
    // NumReads is the cluster size, however many reads were accepted or mapped.
    result.NumReads = cluster.size();
    // Without refine, the draft is returned as is, with a flat quality of 24 on every track,
    // coverage equal to the accepted POA reads, a fixed predicted accuracy and Converged false.
    if (!refine) {
        result.Sequence = draft;
        const std::vector<int32_t> qvs(draft.size(), 24);
        result.QualityValues.Qualities = qvs;
        result.QualityValues.DeletionQVs = qvs;
        result.QualityValues.InsertionQVs = qvs;
        result.QualityValues.SubstitutionQVs = qvs;
        result.TotalCoverage = added;
        result.PredictedAccuracy = 0.996018928294465;
        result.Converged = false;
        return result;
    }

    Consensus::Integrator integrator{draft,
                                     Consensus::IntegratorSettings{minZScore, 12.5}};
    // added is reset here and then counts validly mapped reads, so TotalCoverage means something
    // different from the unrefined path.
    AddMappedReads(integrator, added, reads, cluster, clusterNumber, draft, keys, extents,
                   minReadSpan);
    const bool converged = RefineClusterConsensus(integrator, reads, clusterNumber);
    TARSEL_LOG_AS("SingleClusterConsensus", INFO) << prefix << "cluster #" << clusterNumber
                                                  << " analyzed in " << timer.ElapsedSeconds()
                                                  << "s";
    // Quality values come from the integrator after polishing, and the predicted accuracy is
    // derived from them.
    result.QualityValues = Consensus::ConsensusQVs(integrator);
    result.Sequence = integrator.TemplateString();
    result.TotalCoverage = added;
    result.PredictedAccuracy = PredictedAccuracyOf(result.QualityValues.Qualities);
    result.Converged = converged;
    return result;
}

}  // namespace Tarsel
}  // namespace Quorin
