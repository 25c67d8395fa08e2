/*
 * Splits one phase's reads into haplotypes by ordering the candidate mutations and running a beam
 * search over which haplotypes carry each one. SearchOrder ranks, spaces, caps and groups the
 * candidates, then takes one from each group in turn. SplitHaplotypes builds per-read suffix
 * bounds over the first positions, runs SearchBeam once for every haplotype count, and keeps a
 * larger count only when its score beats the current winner by a penalty. The winner's haplotypes
 * are sorted by their carried masks, and each read gets softmax weights from its summed deltas.
 * The search order holds pointers into the records that SplitHaplotypes owns, so those records
 * must outlive it.
 */
#include "BeamSearch.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>
#include <memory>

#include "IntervalUnion.h"
#include "KMedoids.h"
#include "common/LogAs.h"
#include "common/ParallelBlocks.h"

namespace Quorin {
namespace Tarsel {

namespace {

// Width of the carried-mask bitset, so at most this many candidates survive SearchOrder and search
// position j maps to bit j.
constexpr size_t kMaxMutations = 120;
// The leading positions of the search order that get a pruning bound and the wide beam; later
// positions get neither.
constexpr size_t kBoundedPrefix = 15;
// Beam size kept after each position of the bounded prefix.
constexpr size_t kWideBeam = 1200;
// Beam size kept after each position past the bounded prefix.
constexpr size_t kNarrowBeam = 120;

using Mask = std::bitset<kMaxMutations>;
using Totals = std::shared_ptr<const std::vector<float>>;

// A haplotype under construction. Haplotypes that do not carry a position
// share their totals with their parent, so most extensions copy nothing.
struct BeamHaplotype
{
    // Bit j is set when this haplotype carries order[j].
    Mask Carried;
    // Per read, the sum of ReadScores over the carried positions; it is never changed once made,
    // which is what lets untouched haplotypes point at their parent's vector.
    Totals ReadTotals;
};

// One assignment of the positions searched so far to k haplotypes.
struct BeamEntry
{
    // Sum over reads of the largest ReadTotals entry among the haplotypes, so each read counts
    // only toward its best-fitting haplotype.
    float Score;
    std::vector<BeamHaplotype> Haplotypes;
};

// Lexicographic with bit 0 first, 0 before 1.
bool MaskLess(const Mask& a, const Mask& b)
{
    const Mask diff = a ^ b;
    if (diff.none()) return false;
    // The first differing bit decides: a is less when it lacks that bit, so a mask with bit 0
    // clear sorts before one with bit 0 set, whatever their higher bits.
    for (size_t j = 0; j < kMaxMutations; ++j)
        if (diff[j]) return !a[j];
    return false;
}

// Step 1 to 5: rank, space, cap, group and interleave the candidates.
std::vector<const MutationScores*> SearchOrder(std::vector<MutationScores>& scores, uint32_t seed,
                                               uint32_t separation)
{
    // Best total first; stable, so equal totals keep their input order and the result is
    // repeatable.
    std::stable_sort(scores.begin(), scores.end(),
                     [](const MutationScores& a, const MutationScores& b) {
                         return a.TotalScore > b.TotalScore;
                     });
    // Greedy spacing in score order: each kept candidate claims its span widened by separation on
    // both sides, and a later candidate is dropped when either end of its own widened span falls
    // in a claimed one. With separation 5, a kept mutation at 100 of length 1 claims 95 to 106;
    // one at 103 has its left end at 98, inside that span, and is dropped.
    if (separation > 0) {
        IntervalUnion taken;
        std::vector<MutationScores> kept;
        kept.reserve(scores.size());
        for (auto& record : scores) {
            const uint64_t s = record.Mutation.Start();
            // Clamped at 0 so the unsigned subtraction cannot wrap.
            const uint64_t left = s > separation ? s - separation : 0;
            const uint64_t right = s + record.Mutation.Length() + separation;
            if (taken.Contains(left) || taken.Contains(right)) continue;
            taken.Add({left, right});
            kept.push_back(std::move(record));
        }
        scores = std::move(kept);
    }
    // Keeps the best kMaxMutations, since each needs a Mask bit.
    if (scores.size() > kMaxMutations) scores.erase(scores.begin() + kMaxMutations, scores.end());

    // These pointers into scores stay valid because scores is not resized after this point.
    std::vector<const MutationScores*> points;
    points.reserve(scores.size());
    for (const auto& record : scores)
        points.push_back(&record);
    // Squared Euclidean distance between two candidates' per-read score vectors, taken over a's
    // length.
    const auto distance = [](const MutationScores* a, const MutationScores* b) {
        float sum = 0.0f;
        const size_t n = a->ReadScores.size();
        for (size_t r = 0; r < n; ++r) {
            const float d = a->ReadScores[r] - b->ReadScores[r];
            sum += d * d;
        }
        return sum;
    };
    const MedoidGroups groups = KMedoids(points, distance, 10, seed, 200);

    // Each group is sorted ascending by TotalScore so that its best member sits at back() and can
    // be popped; the groups are then ordered by that best member, best first.
    std::vector<std::vector<size_t>> lists;
    for (const auto& group : groups) {
        std::vector<size_t> members = group.second;
        std::stable_sort(members.begin(), members.end(), [&](size_t a, size_t b) {
            return points[a]->TotalScore < points[b]->TotalScore;
        });
        lists.push_back(std::move(members));
    }
    std::stable_sort(lists.begin(), lists.end(),
                     [&](const std::vector<size_t>& a, const std::vector<size_t>& b) {
                         return points[a.back()]->TotalScore > points[b.back()]->TotalScore;
                     });
    std::vector<const MutationScores*> order;
    order.reserve(points.size());
    // Round robin over the groups: take the best remaining member of group i, then move on. When a
    // group empties, erasing it shifts the next group into slot i, so i is not advanced. With
    // groups A = {9, 5} and B = {7}, the order is 9, 7, 5.
    size_t i = 0;
    while (!lists.empty()) {
        order.push_back(points[lists[i].back()]);
        lists[i].pop_back();
        if (lists[i].empty())
            lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
        if (lists.empty()) break;
        // Wraps i back to the first group after the last group is used or erased.
        i %= lists.size();
    }
    return order;
}

// A stable sort of the already sorted beam with the new entries appended,
// then the cut.
void MergeIntoBeam(std::vector<BeamEntry>& beam, std::vector<BeamEntry>& fresh, size_t cut)
{
    // Because beam is already sorted and inplace_merge is stable, an older entry stays ahead of a
    // new one with the same score, so ties at the cut go to the entry produced earliest.
    const auto byScore = [](const BeamEntry& a, const BeamEntry& b) { return a.Score > b.Score; };
    std::stable_sort(fresh.begin(), fresh.end(), byScore);
    const auto middle = static_cast<std::ptrdiff_t>(beam.size());
    beam.insert(beam.end(), std::make_move_iterator(fresh.begin()),
                std::make_move_iterator(fresh.end()));
    std::inplace_merge(beam.begin(), beam.begin() + middle, beam.end(), byScore);
    if (beam.size() > cut) beam.resize(cut);
}

// The best entry of a beam search with k haplotypes, if any survives.
std::optional<BeamEntry> SearchBeam(const std::vector<const MutationScores*>& order, size_t reads,
                                    size_t k, const std::vector<std::vector<float>>& bounds)
{
    const size_t n = order.size();
    // Equals min(n, kBoundedPrefix): the rows of bounds minus its closing zero row.
    const size_t bounded = bounds.size() - 1;
    // One zero vector is shared by every haplotype of the starting entry, which carries nothing.
    const Totals zeros = std::make_shared<const std::vector<float>>(reads, 0.0f);
    std::vector<BeamEntry> beam{BeamEntry{0.0f, std::vector<BeamHaplotype>(k, {Mask{}, zeros})}};
    // The first position needs only one assignment per count of carriers, since the k starting
    // haplotypes are identical.
    const std::vector<uint32_t> firstAssignments = detail::BeamAssignments(k, true);
    const std::vector<uint32_t> laterAssignments = detail::BeamAssignments(k, false);

    // Candidates of every entry are made in one region per position; the
    // sort and cut after each entry then run in entry order, which gives the
    // beam a region per entry would give, whatever the worker count.
    std::vector<std::vector<BeamEntry>> fresh;
    for (size_t d = 0; d < n; ++d) {
        const std::vector<float>& scores = order[d]->ReadScores;
        // bounds[d + 1] sums the positive scores of the bounded positions after d, so it applies
        // only while d + 1 is below bounded.
        const bool useBound = d + 1 < bounded;
        const std::vector<float>* boundRow = useBound ? &bounds[d + 1] : nullptr;
        const std::vector<uint32_t>& assignments = d == 0 ? firstAssignments : laterAssignments;
        // Positions in the bounded prefix keep the wide beam; after that the beam narrows.
        const size_t cut = d < bounded ? kWideBeam : kNarrowBeam;
        // One output list per entry, so each worker writes only its own vector.
        fresh.assign(beam.size(), {});
        ParallelForBlocks(beam.size(), [&](size_t e) {
            const BeamEntry& entry = beam[e];
            std::vector<BeamHaplotype> carrying(k);
            for (size_t h = 0; h < k; ++h) {
                const BeamHaplotype& parent = entry.Haplotypes[h];
                // Copies the parent's totals and adds this position's scores; only the carrying
                // variant allocates, while the non-carrying choice reuses the parent's pointer.
                auto totals = std::make_shared<std::vector<float>>(*parent.ReadTotals);
                for (size_t r = 0; r < reads; ++r)
                    (*totals)[r] += scores[r];
                carrying[h].Carried = parent.Carried;
                carrying[h].Carried.set(d);
                carrying[h].ReadTotals = std::move(totals);
            }
            std::vector<BeamEntry>& out = fresh[e];
            out.reserve(assignments.size());
            // Bit h of an assignment picks the carrying variant for haplotype h.
            for (const uint32_t bits : assignments) {
                std::vector<BeamHaplotype> haplotypes;
                haplotypes.reserve(k);
                for (size_t h = 0; h < k; ++h)
                    haplotypes.push_back((bits >> h) & 1u ? carrying[h] : entry.Haplotypes[h]);
                float score = 0.0f;
                float bound = 0.0f;
                for (size_t r = 0; r < reads; ++r) {
                    float best = (*haplotypes[0].ReadTotals)[r];
                    for (size_t h = 1; h < k; ++h) {
                        const float t = (*haplotypes[h].ReadTotals)[r];
                        if (t > best) best = t;
                    }
                    score += best;
                    // Every haplotype's bound adds the same row, so the best
                    // bound is the best total plus the row.
                    if (useBound) bound += best + (*boundRow)[r];
                }
                // Drops an entry whose score could not reach 0 even if every haplotype gained
                // every remaining positive score of the bounded prefix; the negated comparison
                // also drops a NaN bound.
                if (useBound && !(bound >= 0.0f)) continue;
                out.push_back(BeamEntry{score, std::move(haplotypes)});
            }
        });
        std::vector<BeamEntry> next;
        next.reserve(cut + assignments.size());
        for (auto& candidates : fresh)
            MergeIntoBeam(next, candidates, cut);
        // Every candidate was pruned, so this k has no partition.
        if (next.empty()) return std::nullopt;
        beam = std::move(next);
    }
    // The front has the highest score, with ties going to the entry produced earliest.
    return std::move(beam.front());
}

}  // namespace

namespace detail {

// With k = 3, the first position gives 0, 1, 3, 7 and later positions give 0, 4, 2, 1, 6, 5, 3, 7:
// the ones start at the high bits and next_permutation moves them down.
std::vector<uint32_t> BeamAssignments(size_t k, bool firstPosition)
{
    std::vector<uint32_t> assignments;
    if (firstPosition) {
        for (size_t ones = 0; ones <= k; ++ones)
            assignments.push_back(static_cast<uint32_t>((uint64_t{1} << ones) - 1));
        return assignments;
    }
    // Per count of ones, every arrangement in next-permutation order over
    // the bit sequence read from bit 0.
    for (size_t ones = 0; ones <= k; ++ones) {
        std::vector<int> bits(k, 0);
        // Starting with the ones at the end gives the smallest sequence, so the do-while visits
        // each arrangement once before next_permutation returns false.
        std::fill(bits.end() - static_cast<std::ptrdiff_t>(ones), bits.end(), 1);
        do {
            uint32_t mask = 0;
            for (size_t i = 0; i < k; ++i)
                if (bits[i]) mask |= 1u << i;
            assignments.push_back(mask);
        } while (std::next_permutation(bits.begin(), bits.end()));
    }
    return assignments;
}

}  // namespace detail

std::optional<HaplotypeSplit> SplitHaplotypes(std::vector<MutationScores>&& scores,
                                              size_t maxHaplotypes, uint32_t seed,
                                              size_t numPhases, size_t totalReads,
                                              uint32_t separation)
{
    // Owns the records for the whole call, since order holds pointers into them.
    std::vector<MutationScores> records = std::move(scores);
    const std::vector<const MutationScores*> order = SearchOrder(records, seed, separation);
    // SearchOrder runs first, so a list that spacing leaves empty also gives nothing.
    if (order.empty() || maxHaplotypes == 0) return std::nullopt;

    const size_t n = order.size();
    // Every record is taken to have as many read scores as the first.
    const size_t reads = order.front()->ReadScores.size();
    const size_t bounded = std::min(n, kBoundedPrefix);
    // bounds[j][r] is the sum over positions j to bounded - 1 of the positive part of read r's
    // score, with a last row of zeros. For scores 2, -1, 3 at positions 0 to 2 with bounded 3:
    // bounds[2] = 3, bounds[1] = 3, bounds[0] = 5.
    std::vector<std::vector<float>> bounds(bounded + 1, std::vector<float>(reads, 0.0f));
    for (size_t j = bounded; j-- > 0;)
        for (size_t r = 0; r < reads; ++r)
            bounds[j][r] = std::max(0.0f, order[j]->ReadScores[r]) + bounds[j + 1][r];

    // The penalty unit scales with totalReads rather than with the reads scored here.
    const float base = 0.35f * static_cast<float>(totalReads);
    std::optional<BeamEntry> winner;
    for (size_t k = 1; k <= maxHaplotypes; ++k) {
        std::optional<BeamEntry> best = SearchBeam(order, reads, k, bounds);
        if (!best) continue;
        // Compared with the current winner, not with k - 1, and the first surviving k wins
        // outright. With numPhases 1 and totalReads 100, base is 35: k = 2 must beat the winner by
        // 35 (factor 1) and k = 3 by 70 (factor 2).
        const int64_t factor =
            std::max<int64_t>(1, static_cast<int64_t>(numPhases) + static_cast<int64_t>(k) - 2);
        const float penalty = static_cast<float>(factor) * base;
        if (!winner || best->Score > winner->Score + penalty) winner = std::move(best);
    }
    if (!winner) return std::nullopt;

    std::vector<BeamHaplotype>& haplotypes = winner->Haplotypes;
    // Haplotype labels from the beam are arbitrary; sorting by carried mask makes their order
    // repeatable, with haplotypes lacking the first searched mutation first.
    std::stable_sort(haplotypes.begin(), haplotypes.end(),
                     [](const BeamHaplotype& a, const BeamHaplotype& b) {
                         return MaskLess(a.Carried, b.Carried);
                     });
    const size_t h = haplotypes.size();
    HaplotypeSplit split;
    split.Haplotypes.resize(h);
    split.Weights.assign(h, std::vector<float>(reads, 0.0f));
    // Mutations are listed in search order, not by position.
    for (size_t i = 0; i < h; ++i)
        for (size_t j = 0; j < n; ++j)
            if (haplotypes[i].Carried[j]) split.Haplotypes[i].push_back(order[j]->Mutation);

    constexpr float largest = std::numeric_limits<float>::max();
    std::vector<float> sums(h);
    float total = 0.0f;
    // Per read, each haplotype's sum of ReadDeltas over its carried positions is turned into
    // weights by a softmax.
    for (size_t r = 0; r < reads; ++r) {
        for (size_t i = 0; i < h; ++i) {
            float s = 0.0f;
            for (size_t j = 0; j < n; ++j) {
                if (!haplotypes[i].Carried[j]) continue;
                const float v = order[j]->ReadDeltas[r];
                // Catches infinite deltas, which are logged and left out of the sum.
                if (std::fabs(v) > largest) {
                    TARSEL_LOG_AS("SplitHaplotypes", DEBUG)
                        << "invalid score detected for mutation " << order[j]->Mutation.Start()
                        << order[j]->Mutation.Bases() << "and read #" << r << ", skipping...";
                    continue;
                }
                s += v;
            }
            sums[i] = s;
        }
        // Subtracting the maximum keeps exp from overflowing. For sums 0 and ln 3: m = ln 3,
        // expSum = 4/3, lse = ln 4, and the weights are 1/4 and 3/4.
        float m = sums[0];
        for (size_t i = 1; i < h; ++i)
            if (sums[i] > m) m = sums[i];
        float expSum = 0.0f;
        for (size_t i = 0; i < h; ++i)
            expSum += std::exp(sums[i] - m);
        const float lse = m + std::log(expSum);
        for (size_t i = 0; i < h; ++i)
            split.Weights[i][r] = std::exp(sums[i] - lse);
        // The split's score accumulates each read's log-sum-exp.
        total += lse;
    }
    split.Score = reads == 0 ? 0.0 : static_cast<double>(total);
    return split;
}

}  // namespace Tarsel
}  // namespace Quorin
