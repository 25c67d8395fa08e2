/*
 * Unit tests for the phasing pipeline. The areas covered are sparse seed mapping (checked against
 * a plain q-gram index), the beam search that splits scored mutations into haplotypes, and the
 * weighted likelihood phase WeightedMMI (release, kept scores, shelving, copying and donated
 * matrices). They also cover the multi-template integrator's reweighting, splitting and polishing,
 * the fine phaser, and cluster drafts and consensus. Many tests run the same work with 1 and with
 * 4 OpenMP workers and require results equal to the bit, not merely close. The anonymous-namespace
 * helpers build reads, score records, settings and a two-allele data set that several tests share.
 * Most tests hold a ThreadCountGuard while they change the worker count.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <omp.h>

#include <quorin/align/ChainSeeds.h>
#include <quorin/align/QGramIndex.h>
#include <quorin/consensus/Polish.h>
#include <quorin/exception/StateError.h>
#include <quorin/data/Sequence.h>

#include "phasing/BeamSearch.h"
#include "phasing/ClusterConsensus.h"
#include "phasing/FinePhaser.h"
#include "phasing/MultiTemplateIntegrator.h"
#include "phasing/PhasingSettings.h"
#include "support/PhasingTestSupport.h"
#include "phasing/SparseMapping.h"
#include "phasing/WeightedMMI.h"

using namespace Quorin::Tarsel;
using Quorin::Consensus::Mutation;
using Quorin::Data::StrandType;
using PhasingTest::RandomBases;
using PhasingTest::ThreadCountGuard;
using PhasingTest::ReadSetBuilder;
using PhasingTest::SimulatedReads;
using PhasingTest::Options;

namespace {

// The plain way: a q-gram index over the target and every chain.
Quorin::Consensus::SeedChain ReferenceBestChain(const std::string& query, const std::string& target)
{
    // A target shorter than the q-gram length of 10 has no q-grams, so the reference answers with
    // an empty chain; SparseAlignBestChain must give the same empty chain for such targets.
    if (target.size() < 10) return {};
    // The index holds the single target, so every hit refers to sequence 0.
    const Quorin::Consensus::QGramIndex index{10, {target}};
    Quorin::Consensus::SeedsBySequence seeds;
    // Seeds are grouped by target sequence; with one target there is at most one group, which is
    // why begin() below picks the only one.
    Quorin::Consensus::AddSeedsFromHits(seeds, index.Hits(query, false), 10);
    if (seeds.empty()) return {};
    // The first chain returned is taken as the best one; the parameter block is passed as it
    // stands and must match what the sparse mapper uses, or the comparison below diverges.
    const auto chains = Quorin::Consensus::ChainSeeds(
        seeds.begin()->second, Quorin::Consensus::ChainSeedsParams{10, 18, 5, 0, -4, -8, 200});
    return chains.empty() ? Quorin::Consensus::SeedChain{} : chains.front();
}

// Chains match when they hold the same seeds in the same order, judged only by the four
// coordinates of each seed; any other seed fields are not compared.
bool SameSeeds(const Quorin::Consensus::SeedChain& a, const Quorin::Consensus::SeedChain& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Begin1 != b[i].Begin1 || a[i].Begin2 != b[i].Begin2 || a[i].End1 != b[i].End1 ||
            a[i].End2 != b[i].End2)
            return false;
    return true;
}

// Builds reads whose IPD and pulse-width codes are all 10, with one fixed SNR and chemistry. Each
// id carries the index plus one and the span 0 to the read length, e.g. the second read of 150
// bases is "m1/2/0_150".
std::vector<Quorin::Data::Read> ReadsOf(const std::vector<std::string>& seqs)
{
    std::vector<Quorin::Data::Read> reads;
    for (size_t i = 0; i < seqs.size(); ++i) {
        const std::vector<uint8_t> codes(seqs[i].size(), 10);
        reads.emplace_back("m1/" + std::to_string(i + 1) + "/0_" + std::to_string(seqs[i].size()),
                           seqs[i], codes, codes, Quorin::Data::SNR(10, 10, 10, 10), "K1-R1");
    }
    return reads;
}

// The given scores serve as both the read deltas and the read scores; TotalScore sums only the
// positive ones, so {0.5, 0.25, -0.5} gives 0.75.
MutationScores Record(size_t start, char base, std::vector<float> scores)
{
    MutationScores record{Mutation::Substitution(start, base), scores, scores, 0.0f};
    for (float s : scores)
        if (s > 0) record.TotalScore += s;
    return record;
}

}  // namespace

// Compares the sparse best chain with the q-gram reference over 60 random target and query pairs,
// including empty, short and repetitive inputs.
TEST(SparseMapping, BestChainMatchesTheQGramIndexOnRandomInputs)
{
    ThreadCountGuard guard;
    std::mt19937 rng{17};
    // A fixed seed makes every trial repeatable, so a failure can be reproduced from the printed
    // trial number.
    for (int trial = 0; trial < 60; ++trial) {
        // A small alphabet now and then gives repeats and many seeds.
        const bool lowComplexity = trial % 3 == 0;
        const auto draw = [&](size_t n) {
            std::string s(n, 'A');
            for (auto& c : s)
                c = lowComplexity ? "AC"[rng() % 2] : "ACGTN"[rng() % 5 == 4 ? 4 : rng() % 4];
            return s;
        };
        // Target lengths run from 5 to 304, so some targets fall below the q-gram length of 10 and
        // exercise the empty-chain path.
        const std::string target = draw(5 + rng() % 300);
        // Odd trials draw an unrelated query of 0 to 199 bases; even trials use the target itself,
        // which gives one long chain.
        std::string query = trial % 2 ? draw(rng() % 200) : target;
        // Trials divisible by 4 are even, so the query is the target here. When it is longer than
        // 40, it becomes a piece of the target starting at offset 10 followed by 30 random bases.
        // For a 200-base target that is target[10..110) plus 30 bases.
        if (trial % 4 == 0 && query.size() > 40) query = target.substr(10, target.size() / 2) + draw(30);
        const auto fast = SparseAlignBestChain(query, target);
        EXPECT_TRUE(SameSeeds(fast, ReferenceBestChain(query, target))) << trial;
    }
}

// Row 0 is a forward piece, row 1 a reverse-complemented piece, row 2 is too short to seed, and
// row 3 is a 40-base piece used to probe the last argument as a minimum length.
TEST(SparseMapping, MapsBothStrandsInForwardCoordinates)
{
    ThreadCountGuard guard;
    const std::string tpl = RandomBases(300, 21);
    DataSet set{Options(), 10, std::nullopt};
    ReadSetBuilder builder{set};
    builder.Add(tpl.substr(50, 200));
    builder.Add(Quorin::Data::ReverseComplement(tpl.substr(0, 120)));
    builder.Add("ACGTACGTA");
    builder.Add(tpl.substr(100, 40));

    // The read covers template bases 50 to 250 (end exclusive), so it touches neither template end
    // and neither end is anchored.
    const auto fwd = MapReadWithSparse(set, 0, tpl, 2);
    ASSERT_TRUE(fwd);
    EXPECT_EQ(fwd->Strand, StrandType::FORWARD);
    EXPECT_EQ(fwd->TemplateStart, 50u);
    EXPECT_EQ(fwd->TemplateEnd, 250u);
    EXPECT_FALSE(fwd->AnchoredStart);
    // The mapped sequence and its per-base IPD values come out in forward orientation, one value
    // per base.
    EXPECT_EQ(fwd->Seq, tpl.substr(50, 200));
    EXPECT_EQ(fwd->IPD.size(), fwd->Seq.size());

    // The reverse-complement read is reported on the reverse strand but in forward template
    // coordinates. It starts at template base 0, so its start is anchored; its end at 120 lies
    // short of 300, so the end is not.
    const auto rev = MapReadWithSparse(set, 1, tpl, 2);
    ASSERT_TRUE(rev);
    EXPECT_EQ(rev->Strand, StrandType::REVERSE);
    EXPECT_EQ(rev->TemplateStart, 0u);
    EXPECT_EQ(rev->TemplateEnd, 120u);
    EXPECT_TRUE(rev->AnchoredStart);
    EXPECT_FALSE(rev->AnchoredEnd);

    EXPECT_FALSE(MapReadWithSparse(set, 2, tpl, 2));               // too short for a seed
    EXPECT_FALSE(MapReadWithSparse(set, 0, tpl.substr(0, 9), 2));  // template too short
    // The last argument acts as a minimum: the 40-base read maps when 40 is asked for and is
    // refused at 41.
    EXPECT_TRUE(MapReadWithSparse(set, 3, tpl, 40));
    EXPECT_FALSE(MapReadWithSparse(set, 3, tpl, 41));
}

// Assignments come ordered by the number of set bits, and within one count by falling value: 100,
// 010, 001 before 110, 101, 011.
TEST(BeamSearch, AssignmentOrder)
{
    ThreadCountGuard guard;
    EXPECT_EQ(detail::BeamAssignments(3, false),
              (std::vector<uint32_t>{0b000, 0b100, 0b010, 0b001, 0b110, 0b101, 0b011, 0b111}));
    // With the second argument true and two bits, 0b10 is left out and only 00, 01 and 11 remain.
    EXPECT_EQ(detail::BeamAssignments(2, true), (std::vector<uint32_t>{0b00, 0b01, 0b11}));
    EXPECT_EQ(detail::BeamAssignments(1, false), (std::vector<uint32_t>{0, 1}));
}

// Covers one mutation, a zero second argument, and a record without read scores.
TEST(BeamSearch, SingleMutationAndDegenerateCalls)
{
    ThreadCountGuard guard;
    std::vector<MutationScores> one{Record(5, 'A', {0.5f, 0.25f, -0.5f})};
    // A zero second argument gives no split at all.
    EXPECT_FALSE(SplitHaplotypes(std::vector<MutationScores>(one), 0, 42, 1, 10, 10));
    // The score is the sum over reads of the best haplotype's summed scores, negatives included:
    // 0.5 + 0.25 - 0.5 = 0.25. Every read's weight is 1 because there is only one haplotype to
    // share it.
    const auto split = SplitHaplotypes(std::move(one), 1, 42, 1, 10, 10);
    ASSERT_TRUE(split);
    ASSERT_EQ(split->Haplotypes.size(), 1u);
    ASSERT_EQ(split->Haplotypes[0].size(), 1u);  // carrying scores 0.25 > 0
    EXPECT_EQ(split->Haplotypes[0][0].Start(), 5u);
    EXPECT_EQ(split->Weights[0], (std::vector<float>{1, 1, 1}));
    EXPECT_NEAR(split->Score, 0.25, 1e-6);

    // A record with no read scores still yields a split, with score 0 and one empty weight vector
    // per haplotype, since there are no reads to weigh.
    const auto noReads = SplitHaplotypes({Record(5, 'A', {})}, 2, 42, 1, 10, 10);
    ASSERT_TRUE(noReads);
    EXPECT_EQ(noReads->Score, 0.0);
    for (const auto& w : noReads->Weights)
        EXPECT_TRUE(w.empty());
}

// Expects the same two haplotypes, the same score and the same weights to the bit with 1 and with
// 4 workers.
TEST(BeamSearch, SplitsTwoGroupsOfReadsWhateverTheWorkerCount)
{
    ThreadCountGuard guard;
    // Reads 0-9 carry mutations at 100 and 300, reads 10-19 the one at 200.
    // The one at 105 lies in the spacing window of 100 and is dropped.
    const auto scores = [](size_t group) {
        std::vector<float> s(20);
        for (size_t r = 0; r < 20; ++r)
            s[r] = (r / 10 == group) ? 0.9f : -0.9f;
        return s;
    };
    std::vector<MutationScores> records{Record(100, 'A', scores(0)), Record(105, 'C', scores(0)),
                                        Record(200, 'G', scores(1)), Record(300, 'T', scores(0))};
    // The record at 105 drops from a total of 9 to 8, below the other three.
    records[1].TotalScore -= 1;  // ranks last
    std::optional<HaplotypeSplit> first;
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        // SplitHaplotypes consumes its records, so each run gets a fresh copy.
        auto split = SplitHaplotypes(std::vector<MutationScores>(records), 4, 42, 1, 0, 10);
        ASSERT_TRUE(split);
        ASSERT_EQ(split->Haplotypes.size(), 2u);
        std::vector<std::vector<size_t>> starts;
        for (const auto& h : split->Haplotypes) {
            starts.emplace_back();
            for (const auto& m : h)
                starts.back().push_back(m.Start());
            // Sorting mutation starts inside each haplotype and then the haplotypes themselves
            // makes the comparison independent of the order in which the search emits them.
            std::sort(starts.back().begin(), starts.back().end());
        }
        std::sort(starts.begin(), starts.end());
        EXPECT_EQ(starts, (std::vector<std::vector<size_t>>{{100, 300}, {200}}));
        // Each read's weights over the two haplotypes sum to 1.
        for (size_t r = 0; r < 20; ++r)
            EXPECT_NEAR(split->Weights[0][r] + split->Weights[1][r], 1.0f, 1e-5f);
        if (!first) {
            first = std::move(split);
        } else {
            // Exact equality: the parallel search must reach the same floating-point score and
            // weights as the serial one.
            EXPECT_EQ(split->Score, first->Score);
            EXPECT_EQ(split->Weights, first->Weights);
        }
    }
    // A heavy penalty keeps one haplotype.
    const auto single = SplitHaplotypes(std::vector<MutationScores>(records), 4, 42, 1, 1000, 10);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->Haplotypes.size(), 1u);
}

// Checks that the beam reaches the best score an exhaustive search over all pairs of haplotypes
// finds.
TEST(BeamSearch, FindsTheExhaustiveOptimumOfSmallProblems)
{
    ThreadCountGuard guard;
    // With 5 mutations and 2 haplotypes every partition fits in the beam, so
    // the winner must reach the best score of an exhaustive search.
    std::mt19937 rng{99};
    std::uniform_real_distribution<float> unit{-1.0f, 1.0f};
    for (int trial = 0; trial < 20; ++trial) {
        const size_t n = 5;
        const size_t reads = 12;
        std::vector<MutationScores> records;
        for (size_t j = 0; j < n; ++j) {
            std::vector<float> s(reads);
            for (auto& v : s)
                v = unit(rng);
            // Starts are 100, 200, ..., 500, so mutation j maps to bit j through start / 100 - 1
            // (see the mask built below).
            records.push_back(Record(100 * (j + 1), 'A', s));
        }
        // Scores a set of haplotype masks as the split does: each read takes the haplotype whose
        // selected mutations sum highest, and the per-read maxima are added up.
        const auto beamScore = [&](const std::vector<uint32_t>& masks) {
            float total = 0.0f;
            for (size_t r = 0; r < reads; ++r) {
                float best = -std::numeric_limits<float>::infinity();
                for (uint32_t mask : masks) {
                    float t = 0.0f;
                    for (size_t j = 0; j < n; ++j)
                        if (mask >> j & 1u) t += records[j].ReadScores[r];
                    best = std::max(best, t);
                }
                total += best;
            }
            return total;
        };
        float best = -std::numeric_limits<float>::infinity();
        // All 32 x 32 = 1024 ordered pairs are tried, including the empty haplotype and two equal
        // haplotypes.
        for (uint32_t a = 0; a < (1u << n); ++a)
            for (uint32_t b = 0; b < (1u << n); ++b)
                best = std::max(best, beamScore({a, b}));

        // Up to two haplotypes with a zero fifth argument, so no haplotype is penalised.
        const auto split = SplitHaplotypes(std::vector<MutationScores>(records), 2, 1, 1, 0, 0);
        ASSERT_TRUE(split);
        std::vector<uint32_t> masks;
        for (const auto& h : split->Haplotypes) {
            uint32_t mask = 0;
            for (const auto& m : h)
                mask |= 1u << (m.Start() / 100 - 1);
            masks.push_back(mask);
        }
        // Only the score is compared, since tied partitions may differ in their masks.
        EXPECT_NEAR(beamScore(masks), best, 1e-4f) << trial;
    }
}

// Checks that a larger search, with more candidates than the small test, yields the same result
// with 1 and 4 workers.
TEST(BeamSearch, LargeSearchesDoNotDependOnTheWorkerCount)
{
    ThreadCountGuard guard;
    // 40 candidates spread over 3 groups of 60 reads: both beam widths and
    // every grouping step take part.
    std::mt19937 rng{7};
    std::uniform_real_distribution<float> noise{-0.3f, 0.3f};
    std::vector<MutationScores> records;
    for (size_t j = 0; j < 40; ++j) {
        std::vector<float> s(60);
        for (size_t r = 0; r < 60; ++r)
            s[r] = std::clamp((r / 20 == j % 3 ? 0.8f : -0.6f) + noise(rng), -0.99f, 0.99f);
        // Starts lie 30 bases apart and bases cycle through A, C, G and T.
        records.push_back(Record(30 * (j + 1), "ACGT"[j % 4], s));
    }
    std::optional<HaplotypeSplit> first;
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        auto split = SplitHaplotypes(std::vector<MutationScores>(records), 4, 42, 1, 0, 10);
        ASSERT_TRUE(split);
        // The three read groups should come out as three haplotypes, below the limit of 4.
        EXPECT_EQ(split->Haplotypes.size(), 3u);
        if (!first) {
            first = std::move(split);
            continue;
        }
        EXPECT_EQ(split->Score, first->Score);
        EXPECT_EQ(split->Weights, first->Weights);
        ASSERT_EQ(split->Haplotypes.size(), first->Haplotypes.size());
        // Haplotypes and their mutations are compared in order, so the parallel run must also emit
        // them in the same order.
        for (size_t h = 0; h < split->Haplotypes.size(); ++h) {
            ASSERT_EQ(split->Haplotypes[h].size(), first->Haplotypes[h].size());
            for (size_t m = 0; m < split->Haplotypes[h].size(); ++m)
                EXPECT_TRUE(split->Haplotypes[h][m].Equals(first->Haplotypes[h][m]));
        }
    }
}

namespace {

// Builds phasing settings from command-line style arguments; no arguments gives the defaults.
PhasingSettings Settings(const std::vector<std::string>& args = {})
{
    return PhasingSettings{Options(args)};
}

}  // namespace

// Covers read states and weights, the weighted likelihood, worker-count independence, weight
// division, the daughter built with zero weights, and release below a threshold.
TEST(WeightedMMI, WeightsLikelihoodsAndReleases)
{
    ThreadCountGuard guard;
    const std::string truth = RandomBases(300, 31);
    auto seqs = SimulatedReads(truth, 12, 7);
    // This read has index 12, the one checked just below.
    seqs.push_back("ACGTACG");  // cannot be placed
    const auto reads = ReadsOf(seqs);
    const PhasingSettings settings = Settings();

    WeightedMMI phase{truth, reads, settings, 0};
    EXPECT_EQ(phase.PhaseId(), 0u);
    // A read that cannot be placed gets a non-valid state and weight 0.
    EXPECT_EQ(phase.State(12), Quorin::Consensus::EvaluatorState::TEMPLATE_TOO_SMALL);
    EXPECT_EQ(phase.Weight(12), 0.0f);
    size_t valid = 0;
    for (size_t i = 0; i < reads.size(); ++i)
        if (phase.State(i) == Quorin::Consensus::EvaluatorState::VALID) ++valid;
    EXPECT_GE(valid, 10u);
    // Every valid read starts with weight 1, so the total weight equals the number of valid reads.
    EXPECT_EQ(phase.TotalWeight(), valid);

    // The log-likelihood counts every valid read by its weight.
    for (size_t i = 0; i < reads.size(); ++i)
        phase.Weight(i) *= 0.5f;
    // ReadLLs fills reads that are not valid with the value passed, here -1.
    const auto lls = phase.ReadLLs(-1.0);
    double expected = 0.0;
    for (size_t i = 0; i < reads.size(); ++i)
        if (phase.State(i) == Quorin::Consensus::EvaluatorState::VALID)
            expected += 0.5 * lls[i];
        else
            EXPECT_EQ(lls[i], -1.0);
    // The phase likelihood is the weight-scaled sum of the valid reads' likelihoods, here half of
    // each.
    EXPECT_DOUBLE_EQ(phase.LL(), expected);

    // The same mutated likelihood with 1 and 4 workers.
    const Mutation mut = Mutation::Substitution(150, truth[150] == 'A' ? 'C' : 'A');
    omp_set_num_threads(1);
    const double one = phase.MutatedLL(mut);
    omp_set_num_threads(4);
    EXPECT_EQ(phase.MutatedLL(mut), one);
    EXPECT_LT(one, phase.LL());

    // DividedWeights(2) gives each weight divided by 2.
    EXPECT_EQ(phase.DividedWeights(2)[0], phase.Weight(0) / 2);
    // Adding a read to a built WeightedMMI throws std::logic_error.
    EXPECT_THROW(phase.AddRead(Quorin::Data::MappedRead(reads[0], StrandType::FORWARD, 0, 10)),
                 std::logic_error);

    // A daughter with all weights 0 holds only released reads.
    WeightedMMI empty{phase, reads, settings, 1, std::vector<float>(reads.size(), 0.0f)};
    EXPECT_EQ(empty.TotalWeight(), 0u);
    EXPECT_EQ(empty.LL(), 0.0);
    for (size_t i = 0; i < reads.size(); ++i)
        EXPECT_EQ(empty.State(i), Quorin::Consensus::EvaluatorState::MANUALLY_RELEASED);

    // Release below a threshold; an equal weight stays.
    phase.Weight(0) = 0.25f;
    phase.Weight(1) = 0.1f;
    const size_t released = phase.ReleaseReadsBelow(0.25f);
    EXPECT_EQ(phase.State(0), Quorin::Consensus::EvaluatorState::VALID);
    EXPECT_GE(released, 1u);
    // Reads already released are not counted again, so a second call with the same threshold
    // releases none.
    EXPECT_EQ(phase.ReleaseReadsBelow(0.25f), 0u);
}

// A phase with no reads has zero total weight, zero likelihood and zero mutated likelihood, and
// produces an empty score table.
TEST(WeightedMMI, TotalWeightTruncates)
{
    ThreadCountGuard guard;
    const PhasingSettings settings = Settings();
    WeightedMMI none{"ACGTACGTACGT", {}, settings, 0};
    EXPECT_EQ(none.TotalWeight(), 0u);
    EXPECT_EQ(none.LL(), 0.0);
    EXPECT_EQ(none.MutatedLL(Mutation::Substitution(1, 'A')), 0.0);
    EXPECT_TRUE(none.MutationScoreTable({}).empty());
}

// The draft differs from the truth at 80; the table over nearby substitutions must contain the
// change back to the truth and must not depend on the worker count.
TEST(WeightedMMI, MutationScoreTableFindsTheFixAndIgnoresTheWorkerCount)
{
    ThreadCountGuard guard;
    const std::string truth = RandomBases(200, 41);
    std::string draft = truth;
    draft[80] = truth[80] == 'G' ? 'T' : 'G';
    const auto reads = ReadsOf(SimulatedReads(truth, 20, 9));
    const PhasingSettings settings = Settings({"--minQScore", "5", "--minPrevalence", "0.1"});
    WeightedMMI phase{draft, reads, settings, 0};

    std::vector<Mutation> candidates;
    // Three substitutions at each of 20 positions, 60 candidates in all.
    for (size_t p = 70; p < 90; ++p)
        for (char b : {'A', 'C', 'G', 'T'})
            if (b != draft[p]) candidates.push_back(Mutation::Substitution(p, b));
    std::vector<std::vector<MutationScores>> tables;
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        tables.push_back(phase.MutationScoreTable(candidates));
    }
    ASSERT_EQ(tables[0].size(), tables[1].size());
    bool fixFound = false;
    for (size_t i = 0; i < tables[0].size(); ++i) {
        const auto& a = tables[0][i];
        const auto& b = tables[1][i];
        EXPECT_TRUE(a.Mutation.Equals(b.Mutation));
        EXPECT_EQ(a.ReadDeltas, b.ReadDeltas);
        EXPECT_EQ(a.ReadScores, b.ReadScores);
        EXPECT_EQ(a.TotalScore, b.TotalScore);
        EXPECT_EQ(a.ReadScores.size(), reads.size());
        // Every row of this table has a total of at least 5.
        EXPECT_GE(a.TotalScore, 5.0f);
        for (size_t r = 0; r < reads.size(); ++r)
            EXPECT_FLOAT_EQ(a.ReadScores[r], 1.0f - 2.0f / (std::exp(a.ReadDeltas[r]) + 1.0f));
        // The candidate that puts the truth base back at 80.
        if (a.Mutation.Start() == 80 && a.Mutation.Bases() == std::string{truth[80]}) fixFound = true;
    }
    EXPECT_TRUE(fixFound);
}

// A read that no longer scores counts 0 in every row of the table, however
// the table's storage was used before.
TEST(WeightedMMI, AReleasedReadCountsZeroInTheScoreTable)
{
    const std::string truth = RandomBases(200, 43);
    std::string draft = truth;
    draft[80] = truth[80] == 'G' ? 'T' : 'G';
    const auto reads = ReadsOf(SimulatedReads(truth, 20, 11));
    // Thresholds of 0 let every candidate produce a row, so read 3 can be checked in each of them.
    WeightedMMI phase{draft, reads, Settings({"--minQScore", "0", "--minPrevalence", "0"}), 0};
    std::vector<Mutation> candidates;
    for (size_t p = 70; p < 90; ++p)
        for (char b : {'A', 'C', 'G', 'T'})
            if (b != draft[p]) candidates.push_back(Mutation::Substitution(p, b));
    // Pass 0 scores with read 3 valid; pass 1 releases it first, after pass 0 has already used the
    // table's storage.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            // Weight 0 falls below 1e-19, and read 3 is the only read released.
            phase.Weight(3) = 0.0f;
            ASSERT_EQ(phase.ReleaseReadsBelow(1e-19f), 1u);
        }
        const auto table = phase.MutationScoreTable(candidates);
        ASSERT_FALSE(table.empty());
        size_t nonzero = 0;
        for (const auto& row : table)
            nonzero += row.ReadDeltas[3] != 0.0f;
        if (pass == 0)
            EXPECT_GT(nonzero, 0u);
        else
            EXPECT_EQ(nonzero, 0u);
    }
}

// The batch, scored in one region with reads walking the candidates, against
// one MutatedLL call per candidate (the base integrator's way) on a twin
// phase: the same scores bit for bit, the same failures with the same
// reference likelihood after each, and the same reads left valid, with 1 and
// with 4 workers.
TEST(WeightedMMI, BatchScoresMatchOneCallPerCandidate)
{
    ThreadCountGuard guard;
    const std::string truth = RandomBases(240, 61);
    std::string draft = truth;
    // The draft carries one substitution at 100 and one deletion at 170, so candidates near both
    // positions span a real difference.
    draft[100] = truth[100] == 'C' ? 'T' : 'C';
    draft.erase(170, 1);
    const auto reads = ReadsOf(SimulatedReads(truth, 16, 21));
    const PhasingSettings settings = Settings();
    std::vector<float> weights(reads.size(), 1.0f);
    for (size_t i = 0; i < weights.size(); ++i)
        weights[i] = i % 3 == 0 ? 0.5f : (i == 4 ? 0.0f : 1.0f);

    WeightedMMI seed{draft, reads, settings, 0};
    std::vector<Mutation> candidates;
    for (size_t p = 90; p < 110; ++p)
        for (const auto& mut : Quorin::Consensus::CandidateMutations(seed, p, p + 1, false))
            candidates.push_back(mut);
    // A 30-base insertion and a 25-base deletion widen the region the batch must cover.
    candidates.push_back(Mutation::Insertion(120, RandomBases(30, 3)));
    candidates.push_back(Mutation::Deletion(60, 25));
    for (size_t p = 160; p < 175; ++p)
        for (const auto& mut : Quorin::Consensus::CandidateMutations(seed, p, p + 1, false))
            candidates.push_back(mut);

    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        // Two twins of the seed with the same weights: one scores through the batch override, the
        // other candidate by candidate.
        WeightedMMI batch{seed, reads, settings, 1, weights};
        WeightedMMI plain{seed, reads, settings, 2, weights};
        std::vector<Quorin::Consensus::CandidateScore> a;
        std::vector<Quorin::Consensus::CandidateScore> b;
        const size_t half = candidates.size() / 2;
        // The batch runs in two halves joined afterwards, so a split range must give the same
        // scores as one pass.
        batch.ScoreCandidates(candidates, 0, half, a);
        std::vector<Quorin::Consensus::CandidateScore> rest;
        batch.ScoreCandidates(candidates, half, candidates.size(), rest);
        a.insert(a.end(), rest.begin(), rest.end());
        // The qualified call bypasses WeightedMMI's override and runs the base Integrator's
        // scoring.
        plain.Integrator::ScoreCandidates(candidates, 0, candidates.size(), b);
        ASSERT_EQ(a.size(), candidates.size());
        ASSERT_EQ(b.size(), candidates.size());
        for (size_t k = 0; k < candidates.size(); ++k) {
            EXPECT_EQ(a[k].Failed, b[k].Failed) << "candidate " << k;
            EXPECT_EQ(a[k].Error, b[k].Error) << "candidate " << k;
            // A failed candidate is compared by the likelihood left after it, any other candidate
            // by its score.
            if (b[k].Failed)
                EXPECT_EQ(a[k].LLAfter, b[k].LLAfter) << "candidate " << k;
            else
                EXPECT_EQ(a[k].Score, b[k].Score) << "candidate " << k;
        }
        for (size_t i = 0; i < reads.size(); ++i)
            EXPECT_EQ(batch.State(i), plain.State(i)) << "read " << i;
        EXPECT_EQ(batch.LL(), plain.LL());

        // An error other than a failed read reaches the caller either way.
        const std::vector<Mutation> broken{candidates[0], Mutation::Deletion(3, draft.size() - 12)};
        EXPECT_THROW(batch.ScoreCandidates(broken, 0, 2, a), Quorin::Exception::AlphaBetaMismatch);
        EXPECT_THROW(plain.Integrator::ScoreCandidates(broken, 0, 2, b),
                     Quorin::Exception::AlphaBetaMismatch);
    }
    // A range whose begin lies past its end throws std::out_of_range.
    EXPECT_THROW(
        {
            std::vector<Quorin::Consensus::CandidateScore> out;
            seed.ScoreCandidates(candidates, 2, 1, out);
        },
        std::out_of_range);
}

// A copied phase against one built from the same template, reads and
// weights: the same states, likelihoods and candidate scores bit for bit,
// before and after the same edits, and the copy leaves its twin unchanged.
namespace {

// Two phases hold the same reads in the same states, weights and
// likelihoods, and score every candidate alike.
void ExpectSamePhases(WeightedMMI& a, WeightedMMI& b, const std::vector<Mutation>& candidates,
                      const std::string& when)
{
    // ASSERT inside a void helper returns from the helper only; the caller goes on.
    ASSERT_EQ(a.NumReads(), b.NumReads());
    for (size_t i = 0; i < a.NumReads(); ++i) {
        EXPECT_EQ(a.State(i), b.State(i)) << when << " read " << i;
        EXPECT_EQ(a.Weight(i), b.Weight(i)) << when << " read " << i;
    }
    // Per-read likelihoods must match exactly, with -1 standing in for every read that is not
    // valid.
    EXPECT_EQ(a.ReadLLs(-1.0), b.ReadLLs(-1.0)) << when;
    EXPECT_EQ(a.TemplateString(), b.TemplateString()) << when;
    std::vector<Quorin::Consensus::CandidateScore> x;
    std::vector<Quorin::Consensus::CandidateScore> y;
    a.ScoreCandidates(candidates, 0, candidates.size(), x);
    b.ScoreCandidates(candidates, 0, candidates.size(), y);
    // Only the scores are compared here, not the failure flags.
    for (size_t k = 0; k < candidates.size(); ++k)
        EXPECT_EQ(x[k].Score, y[k].Score) << when << " candidate " << k;
}

}  // namespace

// Scores kept from one scan sum again, with the weights and read states of
// their time, as a scan of a twin phase that keeps none: with room for all
// of them (a shelved phase then stays shelved) or for some, after reads are
// released and weights change, and after an edit, which drops them.
TEST(WeightedMMI, KeptScoresSumAsAScanDoes)
{
    ThreadCountGuard guard{4};
    const std::string truth = RandomBases(240, 61);
    std::string draft = truth;
    draft[100] = truth[100] == 'C' ? 'T' : 'C';
    const auto reads = ReadsOf(SimulatedReads(truth, 16, 21));
    PhasingSettings settings = Settings();
    settings.MinQScore = 1.0f;  // the score tables of so few reads have rows
    WeightedMMI seed{draft, reads, settings, 0};
    // Candidates over the whole draft, many more than one batch holds.
    const std::vector<Mutation> candidates = Quorin::Consensus::CandidateMutations(seed, false);
    // Scans go in slices of 100 candidates, as a polishing round would.
    constexpr size_t Batch = 100;
    // part is reused for every slice, so the scan relies on each call leaving in it only that
    // slice's scores.
    auto scan = [&](WeightedMMI& phase) {
        std::vector<Quorin::Consensus::CandidateScore> all, part;
        for (size_t begin = 0; begin < candidates.size(); begin += Batch) {
            phase.ScoreCandidates(candidates, begin, std::min(candidates.size(), begin + Batch), part);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    auto expectSame = [&](const std::vector<Quorin::Consensus::CandidateScore>& a,
                          const std::vector<Quorin::Consensus::CandidateScore>& b, const std::string& when) {
        ASSERT_EQ(a.size(), b.size()) << when;
        for (size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].Failed, b[k].Failed) << when << " candidate " << k;
            EXPECT_EQ(a[k].Error, b[k].Error) << when << " candidate " << k;
            // For a failed candidate the likelihood left after it is compared, for any other its
            // score.
            EXPECT_EQ(a[k].Failed ? a[k].LLAfter : a[k].Score, b[k].Failed ? b[k].LLAfter : b[k].Score)
                << when << " candidate " << k;
        }
    };

    for (const bool roomForAll : {true, false}) {
        const std::string name = roomForAll ? "room for all" : "room for some";
        // Both phases are copies of the seed; only keeping stores scores.
        WeightedMMI keeping{seed, 1}, plain{seed, 2};
        // A read released before the scores are kept has no row.
        for (WeightedMMI* phase : {&keeping, &plain}) {
            // Read 5 is released in both before any scores are kept.
            phase->Weight(5) = 0.0f;
            phase->ReleaseReadsBelow(1e-19f);
        }
        // A budget of 2^30 bytes holds every score; 60000 bytes holds only some.
        keeping.KeepScores(roomForAll ? size_t{1} << 30 : size_t{60000});
        expectSame(scan(keeping), scan(plain), name + ", first scan");
        const size_t kept = keeping.KeptScoreBytes();
        EXPECT_GT(kept, 0u) << name;
        if (!roomForAll) {
            EXPECT_LE(kept, 60000u) << name;
        }
        // With a budget of 0, later scans add nothing, while the scores already kept stay in use,
        // as the unchanged byte count after the next scan shows.
        keeping.KeepScores(0);

        for (WeightedMMI* phase : {&keeping, &plain}) {
            for (size_t i = 0; i < phase->NumReads(); ++i)
                phase->Weight(i) = i % 4 == 0 ? 1e-25f : 0.25f + 0.05f * static_cast<float>(i % 7);
            phase->ReleaseReadsBelow(1e-19f);
            // Both phases are shelved before the second scan; plain must refill its matrices to
            // score.
            phase->Shelve();
        }
        expectSame(scan(keeping), scan(plain), name + ", again");
        EXPECT_EQ(keeping.KeptScoreBytes(), kept) << name;
        // With room for all, no read is filled again.
        if (roomForAll) {
            EXPECT_TRUE(keeping.IsShelved()) << name;
        }
        EXPECT_FALSE(plain.IsShelved()) << name;

        // The scan's kept scores serve the score table too, with the weights
        // of its time.
        std::vector<Mutation> substitutions;
        for (const auto& mut : candidates)
            if (mut.IsSubstitution()) substitutions.push_back(mut);
        keeping.Shelve();
        const auto keptTable = keeping.MutationScoreTable(substitutions);
        const auto scoredTable = plain.MutationScoreTable(substitutions);
        ASSERT_EQ(keptTable.size(), scoredTable.size()) << name;
        EXPECT_FALSE(keptTable.empty()) << name;
        for (size_t c = 0; c < keptTable.size(); ++c) {
            EXPECT_EQ(keptTable[c].Mutation.Start(), scoredTable[c].Mutation.Start()) << name << " table row " << c;
            EXPECT_EQ(keptTable[c].Mutation.Bases(), scoredTable[c].Mutation.Bases()) << name << " table row " << c;
            EXPECT_EQ(keptTable[c].ReadDeltas, scoredTable[c].ReadDeltas) << name << " table row " << c;
            EXPECT_EQ(keptTable[c].ReadScores, scoredTable[c].ReadScores) << name << " table row " << c;
            EXPECT_EQ(keptTable[c].TotalScore, scoredTable[c].TotalScore) << name << " table row " << c;
        }
        // Serving the table from kept scores stores no new bytes.
        EXPECT_EQ(keeping.KeptScoreBytes(), kept) << name;
        if (roomForAll) {
            EXPECT_TRUE(keeping.IsShelved()) << name;
        }

        std::vector<Mutation> edit{Mutation::Substitution(100, truth[100])};
        // Each phase gets its own copy of the edit, since ApplyMutations takes a non-const vector.
        std::vector<Mutation> same = edit;
        keeping.ApplyMutations(edit);
        plain.ApplyMutations(same);
        // An edit to the template drops every kept score.
        EXPECT_EQ(keeping.KeptScoreBytes(), 0u) << name;
        expectSame(scan(keeping), scan(plain), name + ", edited");

        // The score table's scores serve a later scan of its candidates.
        keeping.DropKeptScores();
        // Scores kept while the table is built are there for the scan that follows; with the
        // 60000-byte budget none remain.
        keeping.KeepScores(roomForAll ? size_t{1} << 30 : size_t{60000});
        const auto table = keeping.MutationScoreTable(substitutions);
        keeping.KeepScores(0);
        const auto plainTable = plain.MutationScoreTable(substitutions);
        ASSERT_EQ(table.size(), plainTable.size()) << name;
        for (size_t c = 0; c < table.size(); ++c)
            EXPECT_EQ(table[c].ReadDeltas, plainTable[c].ReadDeltas) << name << " table row " << c;
        // Scores are left kept after the table only in the room-for-all round.
        EXPECT_EQ(keeping.KeptScoreBytes() > 0, roomForAll) << name;
        expectSame(scan(keeping), scan(plain), name + ", after the score table");
    }
}

// A copy must score, shelve, restore and edit exactly like a phase built fresh from the same
// template, reads and weights.
TEST(WeightedMMI, CopyScoresAndEditsLikeAFreshBuild)
{
    ThreadCountGuard guard{4};
    const std::string truth = RandomBases(260, 71);
    std::string draft = truth;
    draft[50] = truth[50] == 'A' ? 'G' : 'A';
    auto seqs = SimulatedReads(truth, 14, 23);
    seqs.push_back("ACGTACG");  // cannot be placed
    const auto reads = ReadsOf(seqs);
    const PhasingSettings settings = Settings();
    std::vector<float> weights(reads.size(), 0.5f);
    // Read 3 gets weight 0, so it shows up as released in the copy.
    weights[3] = 0.0f;

    WeightedMMI fresh{draft, reads, settings, 1, weights};
    std::vector<Mutation> candidates;
    for (size_t p = 40; p < 60; ++p)
        for (const auto& mut : Quorin::Consensus::CandidateMutations(fresh, p, p + 1, false))
            candidates.push_back(mut);
    std::vector<Quorin::Consensus::CandidateScore> before;
    // Scores taken before any copying, checked again at the end against the original.
    fresh.ScoreCandidates(candidates, 0, candidates.size(), before);

    auto expectSame = [&](WeightedMMI& a, WeightedMMI& b, const std::string& when) {
        ExpectSamePhases(a, b, candidates, when);
    };

    // A copy under a new phase id keeps the source's read states, including the read that could
    // not be placed.
    WeightedMMI copy{fresh, 2};
    EXPECT_EQ(copy.PhaseId(), 2u);
    EXPECT_EQ(copy.State(reads.size() - 1), Quorin::Consensus::EvaluatorState::TEMPLATE_TOO_SMALL);
    EXPECT_EQ(copy.State(3), Quorin::Consensus::EvaluatorState::MANUALLY_RELEASED);
    expectSame(copy, fresh, "copied");

    // A shelved copy holds no matrices but the likelihoods, and scores as
    // the phase it copies once its reads are filled again; so does a phase
    // shelved and restored.
    const size_t bytes = fresh.MatrixBytes();
    ASSERT_GT(bytes, 0u);
    // The third argument builds the copy shelved: no matrices, but the size to refill and the
    // likelihoods come from the source.
    WeightedMMI shelvedCopy{fresh, 4, true};
    EXPECT_TRUE(shelvedCopy.IsShelved());
    EXPECT_EQ(shelvedCopy.MatrixBytes(), 0u);
    EXPECT_EQ(shelvedCopy.FilledMatrixBytes(), bytes);
    EXPECT_EQ(shelvedCopy.ReadLLs(-1.0), fresh.ReadLLs(-1.0));
    expectSame(shelvedCopy, fresh, "shelved copy");
    // Scoring in the comparison above refilled the shelved copy, so it is no longer shelved.
    EXPECT_FALSE(shelvedCopy.IsShelved());
    WeightedMMI restored{fresh, 5};
    restored.Shelve();
    EXPECT_EQ(restored.MatrixBytes(), 0u);
    EXPECT_EQ(restored.ReadLLs(-1.0), fresh.ReadLLs(-1.0));
    restored.Restore();
    EXPECT_FALSE(restored.IsShelved());
    EXPECT_GT(restored.MatrixBytes(), 0u);
    expectSame(restored, fresh, "restored");

    // One substitution, one deletion and one insertion, spread over the template.
    std::vector<Mutation> edits{Mutation::Substitution(50, truth[50]), Mutation::Deletion(120, 2),
                                Mutation::Insertion(200, "T")};
    // A second phase built fresh from the draft, to receive the same edits as the copy.
    WeightedMMI edited{draft, reads, settings, 3, weights};
    std::vector<Mutation> forCopy = edits;
    std::vector<Mutation> forEdited = edits;
    copy.ApplyMutations(forCopy);
    edited.ApplyMutations(forEdited);
    expectSame(copy, edited, "edited");

    std::vector<Quorin::Consensus::CandidateScore> after;
    // Editing the copy must leave the original's scores as they were.
    fresh.ScoreCandidates(candidates, 0, candidates.size(), after);
    for (size_t k = 0; k < candidates.size(); ++k)
        EXPECT_EQ(after[k].Score, before[k].Score) << "twin, candidate " << k;
}

// A daughter built on its parent's edited template takes the parent's
// matrices for the reads that map as before, and scores and edits exactly as
// a daughter filled anew; reads it does not hold keep theirs in the parent.
TEST(WeightedMMI, DaughterTakingItsParentsMatricesIsAFreshBuild)
{
    ThreadCountGuard guard{4};
    const std::string truth = RandomBases(300, 81);
    std::string draft = truth;
    draft[60] = truth[60] == 'C' ? 'T' : 'C';
    // After this erase, position 150 of the draft holds truth[151], so inserting truth[150] at 150
    // restores the truth; the substitution at 60 lies before it and is not shifted.
    draft.erase(150, 1);
    auto seqs = SimulatedReads(truth, 16, 29);
    seqs.push_back(RandomBases(280, 82));  // maps nowhere, or poorly
    const auto reads = ReadsOf(seqs);
    const PhasingSettings settings = Settings();

    WeightedMMI parent{draft, reads, settings, 0};
    std::vector<Mutation> fixes{Mutation::Substitution(60, truth[60]), Mutation::Insertion(150, std::string(1, truth[150]))};
    parent.ApplyMutations(fixes);
    // The parent's edited template must equal the truth, since the daughter is built on that same
    // template.
    ASSERT_EQ(parent.TemplateString(), truth);

    std::vector<float> weights(reads.size(), 0.5f);
    // Read 2 gets weight 0 in the daughter, so it is not handed over.
    weights[2] = 0.0f;
    WeightedMMI fresh{truth, reads, settings, 1, weights};
    // The Donor lets the daughter take the parent's matrices for reads that map as before.
    WeightedMMI daughter{truth, reads, settings, 2, weights, WeightedMMI::Donor{parent}};

    std::vector<Mutation> candidates;
    for (size_t p = 50; p < 70; ++p)
        for (const auto& mut : Quorin::Consensus::CandidateMutations(fresh, p, p + 1, false))
            candidates.push_back(mut);
    ExpectSamePhases(daughter, fresh, candidates, "built");

    // Reads handed to the daughter show as released in the parent; at least half of them must be.
    size_t given = 0;
    for (size_t i = 0; i < reads.size(); ++i)
        if (parent.State(i) == Quorin::Consensus::EvaluatorState::MANUALLY_RELEASED) ++given;
    EXPECT_GE(given, reads.size() / 2);
    // Read 2 stays with the parent.
    EXPECT_TRUE(parent.State(2) != Quorin::Consensus::EvaluatorState::MANUALLY_RELEASED);

    std::vector<Mutation> edits{Mutation::Deletion(100, 1), Mutation::Substitution(220, 'A')};
    std::vector<Mutation> forFresh = edits;
    fresh.ApplyMutations(forFresh);
    // The daughter takes the edit list itself and the fresh phase a copy, so both see the same
    // edits.
    daughter.ApplyMutations(edits);
    ExpectSamePhases(daughter, fresh, candidates, "edited");
}

namespace {

// Two alleles of one locus, differing at six positions, 40 subreads each.
struct TwoAlleles
{
    // Builds the two-allele cluster shared by the fine phaser and integrator tests.
    TwoAlleles() : set{Options(), 1000, std::nullopt}
    {
        a = RandomBases(300, 51);
        b = a;
        // Six positions flip between A and G (any base other than A becomes A), so the alleles
        // differ by exactly six substitutions.
        for (size_t p : {40, 90, 140, 190, 230, 260})
            b[p] = a[p] == 'A' ? 'G' : 'A';
        const auto ra = SimulatedReads(a, 40, 13);
        const auto rb = SimulatedReads(b, 40, 14);
        ReadSetBuilder builder{set};
        // Rows alternate between the alleles: even rows come from a, odd rows from b.
        for (size_t i = 0; i < ra.size(); ++i) {
            builder.Add(ra[i]);
            builder.Add(rb[i]);
        }
        // The cluster holds every row, 80 in all.
        for (size_t i = 0; i < set.Size(); ++i)
            cluster.push_back(i);
    }

    std::string a;
    std::string b;
    DataSet set;
    ReadCluster cluster;
};

}  // namespace

// Fine phasing of the two-allele cluster must recover both alleles, with the same results from 1
// and 4 threads.
TEST(FinePhaser, SplitsTwoAllelesWhateverTheWorkerCount)
{
    ThreadCountGuard guard;
    TwoAlleles alleles;
    std::vector<std::vector<ConsensusResult>> runs;
    for (const char* threads : {"1", "4"}) {
        const PhasingSettings settings = Settings({"--numThreads", threads});
        // The cluster number 7 comes back as each result's coarse cluster.
        runs.push_back(FinePhaser(alleles.set, alleles.cluster, 7, settings));
    }
    ASSERT_EQ(runs[0].size(), 2u);
    // Sorting makes the check independent of the order in which phases are returned.
    std::vector<std::string> found{runs[0][0].Sequence, runs[0][1].Sequence};
    std::sort(found.begin(), found.end());
    std::vector<std::string> truths{alleles.a, alleles.b};
    std::sort(truths.begin(), truths.end());
    EXPECT_EQ(found, truths);
    for (const auto& r : runs[0]) {
        EXPECT_EQ(r.CoarseCluster, 7u);
        EXPECT_EQ(r.BarcodeName, "0");
        EXPECT_EQ(r.ReferenceGroup, "All");
        // Results of a split carry nonzero phase ids; the no-phasing run further down gives 0.
        EXPECT_NE(r.Phase, 0u);
        EXPECT_EQ(r.NumReads, r.TotalCoverage);
        EXPECT_GE(r.NumReads, 30u);
        ASSERT_TRUE(r.ReadWeights);
        // Each result carries a weight for each of the 80 reads, not only for its own reads.
        EXPECT_EQ(r.ReadWeights->size(), 80u);
        EXPECT_EQ(r.QualityValues.Qualities.size(), r.Sequence.size());
        EXPECT_GT(r.PredictedAccuracy, 0.99);
    }
    ASSERT_EQ(runs[1].size(), runs[0].size());
    for (size_t i = 0; i < runs[0].size(); ++i) {
        // Results are compared in order, so both runs must also return them in the same order.
        EXPECT_EQ(runs[1][i].Sequence, runs[0][i].Sequence);
        EXPECT_EQ(runs[1][i].Phase, runs[0][i].Phase);
        EXPECT_EQ(runs[1][i].ReadWeights, runs[0][i].ReadWeights);
        EXPECT_EQ(runs[1][i].QualityValues.Qualities, runs[0][i].QualityValues.Qualities);
    }
}

// With no room for more than one phase's matrices, every phase waiting for
// its turn is shelved and filled again when its turn comes: more fills, the
// same results to the bit.
TEST(MultiTemplateIntegrator, ShelvingPhasesChangesNoResult)
{
    ThreadCountGuard guard{4};
    TwoAlleles alleles;
    std::vector<Quorin::Data::Read> reads;
    // Copies each cluster row into a standalone read for the integrator.
    for (uint64_t row : alleles.cluster) {
        const auto read = alleles.set.GetRead(row);
        reads.emplace_back(read.Id.ToString(), read.Sequence, read.IpdCodes, read.PulseWidthCodes,
                           read.Snr, read.Chemistry);
    }
    const PhasingSettings roomy = Settings();
    const std::string draft = PhasingDraft(alleles.set, alleles.cluster, 7, roomy);
    ASSERT_FALSE(draft.empty());
    PhasingSettings tight = roomy;
    // A matrix budget of 0 leaves no room to keep more than one phase's matrices.
    tight.MatrixBudget = 0;

    struct Run
    {
        std::vector<std::string> templates;
        std::vector<std::vector<float>> weights;
        std::vector<bool> converged;
        std::vector<ConsensusResult> results;
    };
    auto run = [&](const PhasingSettings& settings) {
        MultiTemplateIntegrator integrator{draft, reads, settings};
        // No phase keeps its scoring buffers past its turn, and at most one
        // holds matrices between the steps of a tight run.
        auto checkHeld = [&](const char* when) {
            for (const auto& phase : integrator.Phases())
                EXPECT_EQ(0u, phase.ScratchBytes()) << when << ", phase #" << phase.PhaseId();
            // The roomy run may keep all matrices, so only the scratch check applies to it.
            if (settings.MatrixBudget != 0) return;
            size_t filled = 0;
            for (const auto& phase : integrator.Phases())
                if (phase.MatrixBytes() > 0) ++filled;
            EXPECT_LE(filled, 1u) << when;
        };
        integrator.Polish(Quorin::Consensus::PolishSettings{3, 10, 20, false});
        // Splitting must produce exactly two phases.
        EXPECT_EQ(integrator.SplitPhases(2), 2u);
        checkHeld("split");
        // The roomy run keeps the last polish's scores for the quality
        // values; the tight one has no room for any.
        const auto outcomes = integrator.Polish(Quorin::Consensus::PolishSettings{15, 10, 20, false}, true);
        checkHeld("polished");
        Run r;
        for (size_t k = 0; k < outcomes.size(); ++k)
            r.converged.push_back(outcomes[k].Converged);
        // The results take barcode "0", reference group "All" and cluster 7, with the outcomes of
        // the last polish.
        r.results = integrator.ConsensusResults("0", "All", 7, outcomes);
        checkHeld("results");
        for (const auto& phase : integrator.Phases()) {
            r.templates.push_back(phase.TemplateString());
            std::vector<float> w;
            for (size_t j = 0; j < phase.NumReads(); ++j)
                w.push_back(phase.Weight(j));
            r.weights.push_back(std::move(w));
        }
        return r;
    };
    const Run a = run(roomy);
    const Run b = run(tight);
    // Every template, weight, convergence flag and quality value must match exactly between the
    // roomy and tight runs.
    EXPECT_EQ(b.templates, a.templates);
    EXPECT_EQ(b.weights, a.weights);
    EXPECT_EQ(b.converged, a.converged);
    ASSERT_EQ(b.results.size(), a.results.size());
    for (size_t i = 0; i < a.results.size(); ++i) {
        EXPECT_EQ(b.results[i].Phase, a.results[i].Phase);
        EXPECT_EQ(b.results[i].QualityValues.Qualities, a.results[i].QualityValues.Qualities);
        EXPECT_EQ(b.results[i].QualityValues.DeletionQVs, a.results[i].QualityValues.DeletionQVs);
        EXPECT_EQ(b.results[i].PredictedAccuracy, a.results[i].PredictedAccuracy);
        EXPECT_EQ(b.results[i].ReadWeights, a.results[i].ReadWeights);
    }
}

// Covers a cluster too small to phase and a run with phasing switched off.
TEST(FinePhaser, SmallClustersAndPhasingSwitchedOff)
{
    ThreadCountGuard guard;
    TwoAlleles alleles;
    ReadSetTest::LogCapture log;
    // The first 19 rows are too few, so no result is produced and the abort is logged.
    const ReadCluster few(alleles.cluster.begin(), alleles.cluster.begin() + 19);
    EXPECT_TRUE(FinePhaser(alleles.set, few, 3, Settings({"--numThreads", "2"})).empty());

    const auto single =
        FinePhaser(alleles.set, alleles.cluster, 4, Settings({"--noPhasing", "--maxPhasingReads", "50", "--numThreads", "2"}));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].Phase, 0u);
    EXPECT_EQ(single[0].ReadWeights->size(), 50u);
    // The log must name each cluster with its read count and the reason.
    const std::string text = log.Text();
    EXPECT_NE(text.find("cluster #3, phasing/consensus aborted due to low (19) number of reads"),
              std::string::npos);
    EXPECT_NE(text.find("cluster #4, phasing/consensus of 50 reads"), std::string::npos);
    EXPECT_NE(text.find("cluster #4, skipping phasing by user request"), std::string::npos);
    EXPECT_NE(text.find("cluster #4, 1 of 1 models converged"), std::string::npos);
}

// With one phase, read weights are 1 for valid reads and 0 for the rest; end margins that cover
// the whole template leave nothing to split on.
TEST(MultiTemplateIntegrator, SinglePhaseWeightsAndCandidatesWithinTheEnds)
{
    ThreadCountGuard guard;
    const std::string truth = RandomBases(200, 61);
    auto seqs = SimulatedReads(truth, 25, 3);
    // A 5-base read cannot be placed, so its weight must come out 0.
    seqs.push_back("ACGTA");
    // 2 x 100 >= 200: no candidates. So for an ignore count whose doubling
    // wraps to 184 (2^63 + 92, given as the negative text the option reads
    // back as unsigned).
    for (const char* ignoreEnds : {"100", "-9223372036854775716"}) {
        MultiTemplateIntegrator integrator{truth, ReadsOf(seqs),
                                           Settings({"--ignoreEnds", ignoreEnds})};
        // With a single phase a valid read has no other phase to share its weight with.
        integrator.UpdateReadWeights();
        const WeightedMMI& phase = integrator.Phases().front();
        for (size_t i = 0; i < seqs.size(); ++i)
            EXPECT_EQ(phase.Weight(i),
                      phase.State(i) == Quorin::Consensus::EvaluatorState::VALID ? 1.0f : 0.0f);

        ReadSetTest::LogCapture log;
        // No candidate mutations lie between the ignored ends, so the phase stays single and the
        // reason is logged.
        EXPECT_EQ(integrator.SplitPhases(2), 1u) << ignoreEnds;
        EXPECT_NE(log.Text().find("no mutations found for splitting within phase #0"),
                  std::string::npos)
            << ignoreEnds;
        // Asking for 0 phases also leaves the one phase in place.
        EXPECT_EQ(integrator.SplitPhases(0), 1u);
    }
}

// Covers sharing reads between two equal phases and dropping a phase that loses its reads.
TEST(MultiTemplateIntegrator, ReweightingSharesReadsAndPolishDropsThinPhases)
{
    ThreadCountGuard guard;
    const std::string truth = RandomBases(200, 62);
    const auto reads = ReadsOf(SimulatedReads(truth, 40, 4));
    const PhasingSettings settings = Settings({"--minSplitReads", "10"});
    MultiTemplateIntegrator integrator{truth, reads, settings};
    auto& phases = integrator.Phases();
    // A twin of the first phase explains every read equally well (up to the
    // rounding of its log-likelihood to single precision).
    const std::vector<float> ones(reads.size(), 1.0f);
    // The twin is built from the first phase with all weights 1.
    phases.emplace_back(phases.front(), integrator.Reads(), settings, 1, ones);
    integrator.UpdateReadWeights();
    for (size_t j = 0; j < reads.size(); ++j) {
        const float w = phases.front().Weight(j);
        if (phases.front().State(j) == Quorin::Consensus::EvaluatorState::VALID) {
            // Two equally good phases split each valid read evenly, 0.5 each, within the rounding
            // noted above.
            EXPECT_NEAR(w, 0.5f, 1e-5f);
        }
        // Both phases must hold the same weight for every read, valid or not.
        EXPECT_EQ(phases.back().Weight(j), w);
    }

    // A phase far from the reads loses them all and is dropped when its
    // coverage falls below minSplitReads; the outcomes follow the phases.
    std::string far = truth;
    // Changes every ninth base from position 5 on, about 22 of 200, so the reads fit this template
    // badly.
    for (size_t p = 5; p < far.size(); p += 9)
        far[p] = far[p] == 'A' ? 'C' : 'A';
    // Built fresh with phase id 2, the id the drop must remove.
    phases.emplace_back(far, integrator.Reads(), settings, 2);
    ReadSetTest::LogCapture log;
    const auto outcomes = integrator.Polish(Quorin::Consensus::PolishSettings{1, 10, 20, false});
    // One outcome per remaining phase: the dropped phase takes its outcome with it.
    EXPECT_EQ(outcomes.size(), phases.size());
    EXPECT_EQ(phases.size(), 2u);
    for (const auto& phase : phases)
        EXPECT_NE(phase.PhaseId(), 2u);
    EXPECT_NE(log.Text().find("Releasing low-coverage phase #2"), std::string::npos);
}

TEST(MultiTemplateIntegrator, ReadWeightIsTheShareOfTheLikelihood)
{
    // A read's weight in phase i is exp(LL_i) / sum over the phases k that
    // can explain it of exp(LL_k), worked out here from the log-likelihoods
    // (one read, its LL in each phase); whatever weight the read had, except
    // 0, does not enter.
    const double lowest = std::numeric_limits<float>::lowest();
    struct Case
    {
        std::vector<double> lls;
        size_t phase;
        double share;
    };
    const std::vector<Case> cases{
        {{-10.0, -12.0}, 0, 1.0 / (1.0 + std::exp(-2.0))},  // 0.8807971
        {{-10.0, -12.0}, 1, 1.0 / (1.0 + std::exp(2.0))},   // 0.1192029
        {{-1.0, -2.0, -3.0}, 0, 0.6652409557748218},        // 1 / (1 + e^-1 + e^-2)
        {{-1.0, -2.0, -3.0}, 1, 0.24472847105479767},       // 1 / (e + 1 + e^-1)
        {{-1.0, -2.0, -3.0}, 2, 0.09003057317038046},       // 1 / (e^2 + e + 1)
        {{-5.0, -5.0, -5.0}, 1, 1.0 / 3.0},
        {{-10.0, -12.0, lowest}, 0, 0.8807970779778823},    // a phase that cannot evaluate it
        {{-10.0, -26.0}, 0, 0.9999998874648379},            // apart by 16 < ln 10^7: not yet 1
        {{-10.0, -26.0}, 1, 1.12535162055095e-07}};         // nor 0
    for (const auto& c : cases) {
        std::vector<std::vector<double>> lls;
        for (double ll : c.lls)
            lls.push_back({ll});
        // The result must not depend on the read's previous weight, 1 or 0.5.
        for (const float previous : {1.0f, 0.5f}) {
            // Arguments: previous weight, likelihoods indexed by phase and then read, the phase
            // asked about, and the read.
            const float w = detail::ReadWeight(previous, lls, c.phase, 0);
            // Tolerance relative to the expected share, so the 1.1e-7 case is checked as tightly
            // as the others.
            EXPECT_NEAR(w, c.share, c.share * 1e-6) << c.lls[0] << " " << c.phase;
            EXPECT_GT(w, 0.0f);
            EXPECT_LT(w, 1.0f);
        }
    }

    // Exactly 0 and 1: a weight of 0 stays 0, an unexplained read goes to
    // 0, a read no other phase explains goes to 1, and phases apart by more
    // than ln 10^7 (a little over 16.1) give 1 and 0.
    const std::vector<std::vector<double>> two{{-10.0, lowest, -5.0}, {-10.0, -3.0, lowest}};
    // A read with weight 0 stays at 0 whatever its likelihoods.
    EXPECT_EQ(detail::ReadWeight(0.0f, two, 0, 0), 0.0f);
    // Equal likelihoods of -10 share the read exactly, 0.5 each.
    EXPECT_EQ(detail::ReadWeight(1.0f, two, 0, 0), 0.5f);
    // Phase 0 cannot evaluate read 1, so it gets 0 there, and phase 1 alone gets 1.
    EXPECT_EQ(detail::ReadWeight(1.0f, two, 0, 1), 0.0f);
    EXPECT_EQ(detail::ReadWeight(1.0f, two, 1, 1), 1.0f);
    EXPECT_EQ(detail::ReadWeight(1.0f, two, 0, 2), 1.0f);
    // The phases are 17 apart, more than ln 10^7 (about 16.12), so the weights become exactly 1
    // and 0.
    const std::vector<std::vector<double>> apart{{-10.0}, {-27.0}};
    EXPECT_EQ(detail::ReadWeight(1.0f, apart, 0, 0), 1.0f);
    EXPECT_EQ(detail::ReadWeight(1.0f, apart, 1, 0), 0.0f);
}

namespace {

// Two subreads of ZMW 5 first (rows 0 and 1), then three single ZMWs (rows 2
// to 4), all copies of the truth.
void AddZmwFiveFirst(DataSet& set, const std::string& truth)
{
    ReadSetBuilder builder{set};
    // Both subreads carry ZMW 5, the last argument; the single ZMWs get 10, 11 and 12.
    builder.Add(truth, 0x3, 0.9f, "K1-R1", 5);
    builder.Add(truth, 0x3, 0.9f, "K1-R1", 5);
    for (int i = 0; i < 3; ++i)
        builder.Add(truth, 0x3, 0.9f, "K1-R1", 10 + i);
}

}  // namespace

// Clustering's draft serves phasing when phasing's cluster would offer the
// alignment the same reads in the same order: the same rows first, and no
// more rows where the draft took fewer than it could.
TEST(ClusterConsensus, ADraftIsTakenOnlyWhereTheSameReadsComeInTheSameOrder)
{
    ThreadCountGuard guard;
    const std::string truth = RandomBases(150, 73);
    DataSet set{Options(), 100, std::nullopt};
    AddZmwFiveFirst(set, truth);

    // Records of two draft runs: one that reached the read limit and one short of it.
    std::vector<MadeDraft> filled(1), partial(1);
    // Offered 0, 2, 3 (ZMW 5's second subread waits): three taken.
    const std::string full = DraftConsensus(set, ReadCluster{0, 1, 2, 3, 4}, 0, 3, 0.7f, &filled[0]);
    EXPECT_EQ(filled[0].Offered, (std::vector<uint64_t>{0, 2, 3}));
    EXPECT_TRUE(filled[0].Filled);
    // Only two rows exist to offer against a limit of 3, so this draft is not filled.
    DraftConsensus(set, ReadCluster{0, 2}, 0, 3, 0.7f, &partial[0]);
    EXPECT_FALSE(partial[0].Filled);

    struct Case
    {
        const char* what;
        const std::vector<MadeDraft>& made;
        ReadCluster cluster;
        size_t maxReads;
        float fraction;
        bool taken;
    };
    // Each case lists a cluster, read limit and score fraction, and whether a recorded draft must
    // be reused.
    const Case cases[] = {
        {"the same cluster", filled, {0, 1, 2, 3, 4}, 3, 0.7f, true},
        {"the rows offered and no more", filled, {0, 2, 3}, 3, 0.7f, true},
        {"more rows after those offered", filled, {0, 2, 3, 4, 1}, 3, 0.7f, true},
        {"another order", filled, {2, 0, 3, 4}, 3, 0.7f, false},
        {"another read", filled, {0, 2, 4}, 3, 0.7f, false},
        {"more reads allowed", filled, {0, 1, 2, 3, 4}, 4, 0.7f, false},
        {"another score fraction", filled, {0, 1, 2, 3, 4}, 3, 0.6f, false},
        {"a draft short of reads, the same rows", partial, {0, 2}, 3, 0.7f, true},
        {"a draft short of reads, one more row", partial, {0, 2, 3}, 3, 0.7f, false},
        {"no drafts", {}, {0, 1, 2, 3, 4}, 3, 0.7f, false},
    };
    for (const Case& c : cases) {
        // Returns a pointer to a recorded consensus, or nullptr when none fits.
        const std::string* taken = ReusableDraft(c.made, set, c.cluster, c.maxReads, c.fraction);
        EXPECT_EQ(taken != nullptr, c.taken) << c.what;
        if (taken == nullptr) continue;
        // The pointer must point into the record itself, not at a copy.
        EXPECT_EQ(taken, &c.made.front().Consensus) << c.what;
        // A reused draft must equal the draft the cluster would get if built anew.
        EXPECT_EQ(*taken, DraftConsensus(set, c.cluster, 0, c.maxReads, c.fraction)) << c.what;
    }
    // Three identical copies of the truth give the truth as the draft.
    EXPECT_EQ(full, truth);
}

TEST(ClusterConsensus, ZmwFirstDraftAndUnrefinedResult)
{
    ThreadCountGuard guard;
    const std::string truth = RandomBases(150, 71);
    DataSet set{Options(), 100, std::nullopt};
    AddZmwFiveFirst(set, truth);
    const ReadCluster cluster{0, 1, 2, 3, 4};

    std::vector<int32_t> keys;
    std::vector<Quorin::Poa::PoaReadExtent> extents;
    size_t added = 0;
    // Asks for at most 3 reads at a score fraction of 0.7.
    const std::string draft = PoaConsensus(set, cluster, 0, keys, extents, 0.7f, added, 3);
    EXPECT_EQ(draft, truth);
    // Three rows, one from each of three ZMWs, are added to the graph.
    EXPECT_EQ(added, 3u);
    // The second subread of ZMW 5 waits for the other ZMWs and finds no room.
    EXPECT_EQ(keys, (std::vector<int32_t>{0, -1, 1, 2, -1}));
    // One extent per added read.
    EXPECT_EQ(extents.size(), 3u);

    // Unrefined consensus, so the result does not report convergence.
    const auto result = SingleClusterConsensus(set, cluster, 2, 10, false, -10.0f);
    EXPECT_EQ(result.Sequence, truth);
    // Every base gets the same quality of 24, as all reads are identical copies.
    EXPECT_EQ(result.QualityValues.Qualities, std::vector<int32_t>(truth.size(), 24));
    EXPECT_DOUBLE_EQ(result.PredictedAccuracy, 0.996018928294465);
    EXPECT_EQ(result.TotalCoverage, 5u);
    EXPECT_EQ(result.NumReads, 5u);
    EXPECT_FALSE(result.Converged);

    Quorin::Poa::PoaReadExtent extent;
    extent.ReadBegin = 10;
    extent.ReadEnd = 50;
    extent.ConsensusBegin = 0;
    extent.ConsensusEnd = 40;
    // Maps read bases 10 to 50 onto consensus 0 to 40 of a 150-base consensus, with a minimum
    // length of 40.
    const auto mapped = MapReadWithPOA(set, 2, extent, 150, 40);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->Seq, truth.substr(10, 40));
    // The mapped piece begins at consensus 0, so its start is anchored; it ends at 40, short of
    // 150, so its end is not.
    EXPECT_TRUE(mapped->AnchoredStart);
    EXPECT_FALSE(mapped->AnchoredEnd);
    // A minimum of 41 exceeds the 40 mapped bases, so the read is refused.
    EXPECT_FALSE(MapReadWithPOA(set, 2, extent, 150, 41));
    extent.ReadEnd = 400;  // past the read: refused, not read out of bounds
    // Even a minimum of 1 is refused, since the extent runs past the read's 150 bases.
    EXPECT_FALSE(MapReadWithPOA(set, 2, extent, 150, 1));
}

// Refined consensus over 30 simulated reads must recover the truth exactly, with one quality value
// per base.
TEST(ClusterConsensus, RefinedSingleClusterConsensusRecoversTheTruth)
{
    ThreadCountGuard guard;
    const std::string truth = RandomBases(200, 81);
    DataSet set{Options(), 100, std::nullopt};
    ReadSetBuilder builder{set};
    for (const auto& s : SimulatedReads(truth, 30, 17))
        builder.Add(s);
    ReadCluster cluster;
    for (size_t i = 0; i < set.Size(); ++i)
        cluster.push_back(i);
    // The refine flag is set, unlike in the unrefined test above.
    const auto result = SingleClusterConsensus(set, cluster, 0, 50, true, -10.0f);
    EXPECT_EQ(result.Sequence, truth);
    EXPECT_GE(result.TotalCoverage, 20u);
    EXPECT_EQ(result.QualityValues.Qualities.size(), truth.size());
}
