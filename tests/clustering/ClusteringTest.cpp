#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <Eigen/Core>

#include <omp.h>

#include <quorin/data/Sequence.h>
#include <quorin/logging/LogLine.h>
#include <quorin/logging/Logger.h>

#include "clustering/GeneCluster.h"
#include "phasing/IntervalUnion.h"
#include "phasing/KMedoids.h"
#include "clustering/MarkovCluster.h"
#include "common/ParallelBlocks.h"
#include "support/PhasingTestSupport.h"
#include "clustering/PoaCluster.h"
#include "clustering/SeedCollection.h"
#include "common/ThreadCount.h"

using namespace Quorin::Tarsel;
using PhasingTest::RandomBases;
using PhasingTest::ThreadCountGuard;
using PhasingTest::ReadSetBuilder;
using PhasingTest::Options;

namespace {

FloatMatrix Matrix(size_t n, const std::vector<float>& values)
{
    FloatMatrix m{n, n};
    m.Values = values;
    return m;
}

// Waits until `flag` is set, for at most 10 s.
void WaitFor(const std::atomic<bool>& flag)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

// Whether any of a region's 64 indices ran on a thread other than the
// caller's; with `wait`, index 0, when the caller runs it, waits for a worker
// to take one.
bool Helped(bool wait)
{
    std::atomic<bool> other{false};
    const std::thread::id caller = std::this_thread::get_id();
    ParallelForBlocks(64, [&](size_t i) {
        if (std::this_thread::get_id() != caller) other = true;
        if (wait && i == 0) WaitFor(other);
    });
    return other.load();
}

}  // namespace

// Chunks taken from a shared counter: every index exactly once, each
// thread's state made at most once, and index-order sums of per-index slots
// the same whatever the thread count, even when the indices' costs differ
// widely (so that threads take different numbers of chunks).
TEST(ParallelBlocks, ChunksCoverTheRangeOnceAndIndexOrderSumsIgnoreTheThreadCount)
{
    ThreadCountGuard guard;
    for (size_t n : {0u, 1u, 7u, 8u, 13u, 1000u}) {
        double reference = 0.0;
        for (int threads : {1, 3, 4, 16}) {
            omp_set_num_threads(threads);
            std::vector<std::atomic<int>> visits(n);
            std::atomic<int> states{0};
            std::vector<double> slots(n, 0.0);
            ParallelForBlocksWithState(
                n, [&] { return ++states; },
                [&](size_t i, int&) {
                    ++visits[i];
                    double x = 1.0 / static_cast<double>(i + 3);
                    for (size_t k = 0; k < (i % 7) * 200; ++k)
                        x = x * 0.999 + 1e-9;
                    slots[i] = x;
                });
            for (size_t i = 0; i < n; ++i)
                EXPECT_EQ(visits[i].load(), 1) << "n " << n << " index " << i;
            EXPECT_LE(states.load(), threads);
            double sum = 0.0;
            for (double v : slots)
                sum += v;
            if (threads == 1) reference = sum;
            EXPECT_EQ(sum, reference) << "n " << n << " threads " << threads;
        }
    }
}

// Also where the indices are handed out in another order (7 before 3): the
// error is the lowest index's, not the first one met, and one thread meets
// the indices in the order given.
TEST(ParallelBlocks, LowestFailingIndexIsThrownAndEveryIndexIsVisited)
{
    ThreadCountGuard guard;
    const std::vector<size_t> backwards{9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    for (const bool ordered : {false, true}) {
        for (int threads : {1, 4}) {
            omp_set_num_threads(threads);
            std::vector<int> visited(10, 0);
            std::vector<size_t> met;
            std::mutex metMutex;
            const auto body = [&](size_t i) {
                visited[i] = 1;
                {
                    std::lock_guard<std::mutex> lock{metMutex};
                    met.push_back(i);
                }
                if (i == 3 || i == 7) throw std::runtime_error("read " + std::to_string(i));
            };
            try {
                if (ordered)
                    ParallelForBlocksInOrder(backwards, body);
                else
                    ParallelForBlocks(10, body);
                FAIL() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "read 3");
            }
            EXPECT_EQ(visited, std::vector<int>(10, 1));
            if (ordered && threads == 1) {
                EXPECT_EQ(met, backwards);
            }
        }
    }
}

// Thousands of back-to-back small regions (as polishing issues them), from
// two threads at once and with a region inside a region: every index is
// visited exactly once and no region waits for ever.
TEST(ParallelBlocks, ManySmallRegionsFromTwoThreadsAndNestedRegionsVisitEveryIndexOnce)
{
    ThreadCountGuard guard{4};
    auto regions = [](int threads, std::atomic<long>& total) {
        omp_set_num_threads(threads);
        for (int r = 0; r < 3000; ++r) {
            std::vector<int> hits(9, 0);
            ParallelForBlocks(hits.size(), [&](size_t i) {
                ++hits[i];
                if (r % 500 == 0) {
                    std::atomic<int> inner{0};
                    ParallelForBlocks(5, [&](size_t) { ++inner; });
                    hits[i] += inner.load() - 5;
                }
            });
            for (int h : hits)
                total += h;
        }
    };
    std::atomic<long> first{0};
    std::atomic<long> second{0};
    std::thread other{regions, 3, std::ref(second)};
    regions(4, first);
    other.join();
    EXPECT_EQ(first.load(), 3000 * 9);
    EXPECT_EQ(second.load(), 3000 * 9);
}

// Work done ahead of its turn runs its regions alone, leaving the team to
// the phase beside it, until it is needed; then it takes the team, and the
// lines its workers log go where its own go.
TEST(ParallelBlocks, AheadOfTurnRegionsRunAloneUntilUrgentAndWorkersHoldTheCallersLines)
{
    ThreadCountGuard guard{4};

    std::ostringstream out;
    {
        Quorin::Logging::Logger logger{out, Quorin::Logging::LogSeverity::INFO};
        std::atomic<bool> urgent{false};
        Quorin::Logging::LineHold hold;
        std::thread ahead([&] {
            const AheadOfTurn scope{urgent};
            EXPECT_FALSE(Helped(false));
            urgent = true;
            const Quorin::Logging::HoldLines held{hold};
            EXPECT_TRUE(Helped(true));
            ParallelForBlocks(32, [&](size_t i) {
                Quorin::Logging::LogLine(__FILE__, __func__, __LINE__, Quorin::Logging::LogSeverity::INFO, logger)
                    << "index " << i;
            });
        });
        ahead.join();
        // Outside the scope the team is shared as before.
        EXPECT_TRUE(Helped(true));
        Quorin::Logging::LogLine(__FILE__, __func__, __LINE__, Quorin::Logging::LogSeverity::INFO, logger)
            << "before the held lines";
        hold.Release();
    }
    std::istringstream lines{out.str()};
    std::vector<std::string> messages;
    for (std::string line; std::getline(lines, line);)
        messages.push_back(line.substr(line.rfind(" -|- ") + 5));
    ASSERT_EQ(33u, messages.size());
    EXPECT_EQ("before the held lines", messages[0]);
    std::sort(messages.begin() + 1, messages.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a.substr(6)) < std::stoi(b.substr(6));
    });
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ("index " + std::to_string(i), messages[i + 1]);
}

// A region ends cleanly whatever throws, and wherever: a state made on a
// worker or on the caller, every state, or the body. Round after round at 8
// threads the same error comes back, only after no thread is busy any more,
// every state made is gone (each holds memory of its own, for the leak
// check), and the next region has the team again.
TEST(ParallelBlocks, ErrorsOfStatesAndBodiesOnAnyThreadEndTheRegionCleanly)
{
    ThreadCountGuard guard{8};
    enum class Thrower { WorkerState, CallerState, EveryState, Body };
    struct Case
    {
        Thrower thrower;
        const char* error;
    };
    const Case cases[] = {{Thrower::WorkerState, "state on a worker"},
                          {Thrower::CallerState, "state on the caller"},
                          {Thrower::EveryState, "no state"},
                          {Thrower::Body, "index 17"}};
    struct State
    {
        explicit State(std::atomic<int>& live) : live_{live}, buffer(64, 0) { ++live_; }
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        ~State() { --live_; }
        std::atomic<int>& live_;
        std::vector<int> buffer;
    };
    constexpr size_t n = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        for (int round = 0; round < 100; ++round) {
            std::atomic<int> live{0}, busy{0};
            std::atomic<bool> workerMade{false}, callerTried{false};
            std::vector<std::atomic<int>> visits(n);
            const std::thread::id caller = std::this_thread::get_id();
            const auto makeState = [&] {
                const bool onCaller = std::this_thread::get_id() == caller;
                if (!onCaller) workerMade = true;
                if (onCaller) callerTried = true;
                if (c.thrower == Thrower::EveryState) throw std::runtime_error(c.error);
                if (c.thrower == Thrower::WorkerState && !onCaller) throw std::runtime_error(c.error);
                if (c.thrower == Thrower::CallerState && onCaller) throw std::runtime_error(c.error);
                return State{live};
            };
            const auto body = [&](size_t i, State& state) {
                ++busy;
                ++visits[i];
                ++state.buffer[i % state.buffer.size()];
                // A worker's state is made before the caller goes on, and
                // the caller's before the workers do: on a busy machine one
                // side could otherwise take every chunk.
                if (c.thrower == Thrower::WorkerState) WaitFor(workerMade);
                if (c.thrower == Thrower::CallerState) WaitFor(callerTried);
                // Some indices take a while, so that a region that ended
                // before its threads had would find them busy.
                if (i % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
                --busy;
                if (c.thrower == Thrower::Body && (i == 17 || i == 600))
                    throw std::runtime_error("index " + std::to_string(i));
            };
            try {
                ParallelForBlocksWithState(n, makeState, body);
                ADD_FAILURE() << "no error in round " << round;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(c.error, e.what()) << "round " << round;
            }
            EXPECT_EQ(0, busy.load());
            EXPECT_EQ(0, live.load());
            size_t visited = 0;
            for (size_t i = 0; i < n; ++i) {
                const int v = visits[i].load();
                ASSERT_TRUE(c.thrower == Thrower::Body ? v == 1 : v <= 1) << "index " << i << ": " << v;
                visited += static_cast<size_t>(v);
            }
            // The caller's first chunk is all the others do not visit.
            if (c.thrower == Thrower::CallerState) {
                EXPECT_EQ(n - ChunkSize(n, 8), visited);
            }
        }
        EXPECT_TRUE(Helped(true));
    }
    // The team beneath, given a function that throws on a worker: its error
    // comes back once all eight threads are done.
    std::atomic<int> done{0};
    try {
        detail::RunTeam(8, [&](size_t t, size_t) {
            ++done;
            if (t == 1) throw std::runtime_error("worker 1");
        });
        ADD_FAILURE() << "no error from the team";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("worker 1", e.what());
    }
    EXPECT_EQ(8, done.load());
}

// A worker the system cannot start leaves the region to the threads there
// are: every index is still visited once, and one WARN line says so however
// many regions meet it.
TEST(ParallelBlocks, AWorkerThatCannotStartLeavesTheRegionToTheThreadsThereAre)
{
    ThreadCountGuard guard{64};  // more workers than any other test starts
    ReadSetTest::LogCapture log;
    struct FailingStarts
    {
        FailingStarts() { detail::FailWorkerStarts(true); }
        ~FailingStarts() { detail::FailWorkerStarts(false); }
    };
    {
        const FailingStarts failing;
        for (int round = 0; round < 3; ++round) {
            std::vector<std::atomic<int>> visits(1000);
            ParallelForBlocks(visits.size(), [&](size_t i) { ++visits[i]; });
            for (size_t i = 0; i < visits.size(); ++i)
                ASSERT_EQ(1, visits[i].load()) << "round " << round << " index " << i;
        }
    }
    EXPECT_EQ(1u, log.Lines("could not start worker thread").size());
}

TEST(IntervalUnion, MergesTouchingIntervalsAndExcludesRightEnds)
{
    ThreadCountGuard guard;
    IntervalUnion u;
    u.Add({90, 111});
    EXPECT_TRUE(u.Contains(90));
    EXPECT_FALSE(u.Contains(111));
    u.Add({111, 132});
    ASSERT_EQ(u.Intervals().size(), 1u);
    EXPECT_EQ(u.Intervals()[0], (IntervalUnion::Interval{90, 132}));
    EXPECT_TRUE(u.Contains(111));
    EXPECT_FALSE(u.Contains(132));
    EXPECT_FALSE(u.Contains(89));

    IntervalUnion several;
    for (const auto& iv : std::vector<IntervalUnion::Interval>{{10, 12}, {20, 22}, {30, 32}, {50, 60}})
        several.Add(iv);
    several.Add({5, 40});
    EXPECT_EQ(several.Intervals(),
              (std::vector<IntervalUnion::Interval>{{5, 40}, {50, 60}}));
    several.Add({0, 3});
    several.Add({41, 45});
    EXPECT_EQ(several.Intervals(),
              (std::vector<IntervalUnion::Interval>{{0, 3}, {5, 40}, {41, 45}, {50, 60}}));
    for (uint64_t x = 0; x < 70; ++x) {
        bool expected = false;
        for (const auto& iv : several.Intervals())
            expected = expected || (iv.first <= x && x < iv.second);
        EXPECT_EQ(several.Contains(x), expected) << x;
    }
}

TEST(KMedoids, GroupsAroundMedoidsReproducibly)
{
    ThreadCountGuard guard;
    const auto distance = [](double a, double b) { return static_cast<float>((a - b) * (a - b)); };
    EXPECT_TRUE(KMedoids(std::vector<double>{}, distance, 3, 1, 10).empty());

    const auto one = KMedoids(std::vector<double>{5.0}, distance, 10, 7, 200);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.at(0), std::vector<size_t>{0});

    const std::vector<double> points{0.0, 0.1, 10.0, 10.2, 0.2, 20.0, 19.9, 10.1};
    const auto single = KMedoids(points, distance, 1, 3, 200);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single.begin()->second.size(), points.size());

    const auto groups = KMedoids(points, distance, 3, 42, 200);
    EXPECT_EQ(groups, KMedoids(points, distance, 3, 42, 200));
    ASSERT_EQ(groups.size(), 3u);
    // Each list starts with its medoid (the middle point of each cluster).
    std::vector<std::vector<size_t>> lists;
    for (const auto& g : groups) {
        EXPECT_EQ(g.first, g.second.front());
        lists.push_back(g.second);
    }
    EXPECT_EQ(lists, (std::vector<std::vector<size_t>>{{1, 0, 4}, {5, 6}, {7, 2, 3}}));

    // All points at distance 0 from each other: one group.
    const auto same = KMedoids(std::vector<double>(5, 1.0), distance, 4, 9, 200);
    ASSERT_EQ(same.size(), 1u);

    // Equal distance to two centres: the smaller centre index wins.
    const auto tie = AssignToMedoids(std::vector<double>{0.0, 1.0, 2.0}, distance,
                                     std::set<size_t>{0, 2});
    EXPECT_EQ(tie.at(0), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(tie.at(2), (std::vector<size_t>{2}));
}

TEST(KMedoids, MedoidsStillMovingAtTheLimitThrow)
{
    ThreadCountGuard guard;
    const auto distance = [](double a, double b) { return static_cast<float>(std::fabs(a - b)); };
    // Seeded with 4, the medoids of these points move in the first two
    // rounds and settle in the third.
    const std::vector<double> points{0.0, 1.0, 5.0, 6.0, 7.0, 30.0, 2.0, 13.0, 14.0, 21.0};
    for (const uint32_t rounds : {1u, 2u}) {
        try {
            KMedoids(points, distance, 3, 4, rounds);
            ADD_FAILURE() << "converged in " << rounds << " rounds";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "failed to converge!");
        }
    }
    const auto settled = KMedoids(points, distance, 3, 4, 3);
    EXPECT_EQ(settled.size(), 3u);
    EXPECT_EQ(settled, KMedoids(points, distance, 3, 4, 200));
}

TEST(MarkovCluster, ClustersOfTheSpecifiedShapes)
{
    ThreadCountGuard guard;
    EXPECT_TRUE(MarkovCluster(FloatMatrix{}, 16, 2.0f, 0.001f, 1e-5f, 1e-4f).empty());
    EXPECT_EQ(MarkovCluster(Matrix(1, {0.0f}), 16, 2.0f, 0.5f, 1e-5f, 1e-4f),
              (std::vector<ReadCluster>{{0}}));

    // Two reads similar only to each other end apart.
    EXPECT_EQ(MarkovCluster(Matrix(2, {0, 1, 1, 0}), 16, 2.0f, 0.001f, 1e-5f, 1e-4f),
              (std::vector<ReadCluster>{{0}, {1}}));
    // Three reads all similar end together.
    EXPECT_EQ(MarkovCluster(Matrix(3, {0, 1, 1, 1, 0, 1, 1, 1, 0}), 16, 2.0f, 0.001f, 1e-5f, 1e-4f),
              (std::vector<ReadCluster>{{0, 1, 2}}));

    FloatMatrix groups{6, 6};
    for (size_t i = 0; i < 6; ++i)
        for (size_t j = 0; j < 6; ++j)
            if (i != j && i / 3 == j / 3) groups(i, j) = 0.9f;
    const std::vector<ReadCluster> expected{{0, 1, 2}, {3, 4, 5}};
    EXPECT_EQ(MarkovCluster(groups, 16, 2.0f, 0.001f, 1e-5f, 1e-4f), expected);
    groups(2, 3) = groups(3, 2) = 0.05f;
    EXPECT_EQ(MarkovCluster(groups, 16, 2.0f, 0.001f, 1e-5f, 1e-4f), expected);

    // Links are transitive, and a read without any similarity (a zero
    // column with loop weight 0) stays a cluster of its own.
    FloatMatrix chain{4, 4};
    chain(0, 1) = chain(1, 0) = 1.0f;
    chain(1, 2) = chain(2, 1) = 1.0f;
    EXPECT_EQ(MarkovCluster(chain, 0, 2.0f, 0.0f, 1e-5f, 1e-4f),
              (std::vector<ReadCluster>{{0, 1, 2}, {3}}));

    EXPECT_THROW(MarkovCluster(FloatMatrix{2, 3}, 16, 2.0f, 0.001f, 1e-5f, 1e-4f),
                 std::invalid_argument);
}

TEST(MarkovCluster, ColumnBlocksOfAStepGiveTheBitsOfTheWholeStep)
{
    // Sizes around the product kernel's panels (4 columns, 8 rows) and the
    // step's blocks of 16 columns, with the exact zeros a similarity matrix
    // is mostly made of.
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (const size_t n : {63u, 64u, 65u, 66u, 67u, 79u, 100u, 131u, 257u, 402u}) {
        FloatMatrix m{n, n};
        for (float& v : m.Values)
            v = value(generator) < 0.6f ? 0.0f : value(generator);
        // A column without weight stays zero.
        for (size_t i = 0; i < n; ++i)
            m(i, n / 2) = 0.0f;
        const FloatMatrix whole = detail::MarkovStep(m, 2.0f, false);
        for (const int threads : {1, 3, 8}) {
            ThreadCountGuard guard{threads};
            const FloatMatrix blocks = detail::MarkovStep(m, 2.0f, true);
            ASSERT_EQ(blocks.Values.size(), whole.Values.size());
            EXPECT_EQ(0, std::memcmp(blocks.Values.data(), whole.Values.data(),
                                     whole.Values.size() * sizeof(float)))
                << n << " reads, " << threads << " threads";
        }
        EXPECT_EQ(whole(0, n / 2), 0.0f);
    }
}

// Eigen sizes the pieces in which it sums a product's inner dimension from
// the processor's first-level cache: a processor with another cache must
// still give the same bits. Told of a 32 KiB cache, where 800 reads are
// summed in two pieces, the step stays the step of a 48 KiB one.
TEST(MarkovCluster, StepDoesNotDependOnTheProcessorsCache)
{
    const size_t n = 800;
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    FloatMatrix m{n, n};
    for (float& v : m.Values)
        v = value(generator) < 0.6f ? 0.0f : value(generator);
    const FloatMatrix here = detail::MarkovStep(m, 2.0f, false);
    const std::ptrdiff_t l1 = Eigen::l1CacheSize();
    Eigen::setCpuCacheSizes(32 * 1024, Eigen::l2CacheSize(), Eigen::l3CacheSize());
    const FloatMatrix there = detail::MarkovStep(m, 2.0f, false);
    Eigen::setCpuCacheSizes(l1, Eigen::l2CacheSize(), Eigen::l3CacheSize());
    EXPECT_EQ(0, std::memcmp(there.Values.data(), here.Values.data(), here.Values.size() * sizeof(float)));
}

TEST(MarkovCluster, RankReadsTakesFiveDampedSteps)
{
    ThreadCountGuard guard;
    const auto ranks = RankReads(Matrix(2, {0, 1, 1, 0}), {1.0f, 3.0f}, 0.9f);
    ASSERT_EQ(ranks.size(), 2u);
    EXPECT_NEAR(ranks[0], 0.6267f, 1e-4f);
    EXPECT_NEAR(ranks[1], 0.3733f, 1e-4f);

    // An isolated read and a start vector of zeros still give finite ranks.
    for (const auto& r : RankReads(Matrix(3, {0, 1, 0, 1, 0, 0, 0, 0, 0}), {1, 1, 1}, 0.9f))
        EXPECT_TRUE(std::isfinite(r));
    for (const auto& r : RankReads(Matrix(2, {0, 1, 1, 0}), {0, 0}, 0.9f))
        EXPECT_EQ(r, 0.0f);

    try {
        RankReads(Matrix(2, {0, 1, 1, 0}), {1, 1, 1}, 0.9f);
        FAIL() << "no exception";
    } catch (const BadInitialVectorException& e) {
        EXPECT_STREQ(e.what(), "initial vector has an incompatible shape");
    }
}

TEST(MarkovCluster, ReadWeightLowersReadsHoldingBothStrands)
{
    ThreadCountGuard guard;
    DataSet set{Options(), 10, std::nullopt};
    ReadSetBuilder builder{set};
    const std::string half = RandomBases(200, 3);
    builder.Add("ACGTA", 0x3, 0.5f);
    builder.Add(half, 0x3, 0.5f);
    builder.Add(half + Quorin::Data::ReverseComplement(half), 0x3, 0.5f);
    EXPECT_FLOAT_EQ(ReadWeight(set, 0), 2.5f);
    const float plain = ReadWeight(set, 1);
    EXPECT_LE(plain, 100.0f);
    EXPECT_GT(plain, 95.0f);
    const float hairpin = ReadWeight(set, 2);
    EXPECT_LT(hairpin, 100.0f);
    EXPECT_GE(hairpin, 0.0f);
}

namespace {

// Two loci of 400 bases, 25 simulated subreads each, interleaved.
struct TwoLoci
{
    TwoLoci(const std::vector<std::string>& args = {}, size_t extra = 0)
        : results{Options(args)}, set{results, 1000, std::nullopt}
    {
        const auto a = PhasingTest::NoisyCopies(RandomBases(400, 11), 25 + extra, 0.04, 5);
        const auto b = PhasingTest::NoisyCopies(RandomBases(400, 12), 25 + extra, 0.04, 6);
        ReadSetBuilder builder{set};
        for (size_t i = 0; i < a.size(); ++i) {
            builder.Add(a[i]);
            builder.Add(b[i]);
        }
    }

    Quorin::CLI::Results results;
    DataSet set;
};

}  // namespace

namespace {

// Noisy copies of two loci of 400 bases (seeds `seed` and `seed` + 1),
// interleaved; only every third read has both barcode flanks (context flags
// 0xC), the others one flank.
void AddTwoLociEveryThirdFullLength(DataSet& set, uint64_t seed, size_t copies,
                                    uint64_t noiseSeed)
{
    const auto a = PhasingTest::NoisyCopies(RandomBases(400, seed), copies, 0.04, noiseSeed);
    const auto b =
        PhasingTest::NoisyCopies(RandomBases(400, seed + 1), copies, 0.04, noiseSeed + 1);
    ReadSetBuilder builder{set};
    for (size_t i = 0; i < a.size(); ++i) {
        builder.Add(a[i], set.Size() % 3 == 0 ? 0xC : 0x4);
        builder.Add(b[i], set.Size() % 3 == 0 ? 0xC : 0x4);
    }
}

}  // namespace

TEST(SeedCollection, SameSeedSetsAsInsertingHitByHit)
{
    ThreadCountGuard guard;
    std::mt19937 rng{23};
    SeedScratch scratch;  // reused from query to query, as the clustering threads do
    for (int trial = 0; trial < 20; ++trial) {
        // A two-letter alphabet now and then gives many seeds per diagonal.
        const char* alphabet = trial % 3 == 0 ? "AC" : "ACGT";
        const size_t letters = trial % 3 == 0 ? 2 : 4;
        std::vector<std::string> sequences;
        for (int k = 0; k < 5; ++k) {
            std::string s(10 + rng() % 120, 'A');
            for (auto& c : s)
                c = alphabet[rng() % letters];
            sequences.push_back(s);
        }
        const Quorin::Consensus::QGramIndex index{10, sequences};
        const std::string query = trial % 2 ? sequences[trial % 5] : sequences[0] + sequences[3];
        for (bool skip : {false, true}) {
            const uint64_t excluded = trial % 4 == 0 ? kNoExcludedSequence : trial % 5;
            const auto plain = [&](const std::string& q) {
                Quorin::Consensus::SeedsBySequence map;
                for (const auto& range : index.Hits(q, skip))
                    for (const auto& hit : range)
                        if (hit.SequenceIndex != excluded)
                            map[hit.SequenceIndex].insert(
                                Quorin::Consensus::SeedFromHit(range.QueryPosition, hit.Position, 10));
                return map;
            };
            Quorin::Consensus::SeedsBySequence expected = plain(query);

            // The aligner on sets built on request, against the same on the
            // complete maps.
            const std::string rc = Quorin::Data::ReverseComplement(query);
            CollectedSeeds forward;
            CollectedSeeds reverse;
            CollectSeeds(index, query, skip, excluded, forward, scratch);
            CollectSeeds(index, rc, skip, excluded, reverse, scratch);
            const auto settings = [&](Quorin::Consensus::SparseAligner& a) {
                a.MinSeeds = 2;
                a.MaxResults = 1 + trial % 3;
                a.SkipRate = trial % 2 ? 0.3f : 0.0f;
                a.ChainFactor = 1.5f;
            };
            Quorin::Consensus::SparseAligner onMaps;
            Quorin::Consensus::SparseAligner onRequest;
            settings(onMaps);
            settings(onRequest);
            onMaps.Align(expected, plain(rc), index.Sequences, query);
            onRequest.Align(forward, reverse, index.Sequences, query);
            ASSERT_EQ(onRequest.Results.size(), onMaps.Results.size()) << trial;
            for (size_t r = 0; r < onMaps.Results.size(); ++r) {
                EXPECT_EQ(onRequest.Results[r].Index, onMaps.Results[r].Index) << trial;
                const auto& x = onRequest.Results[r].Chain;
                const auto& y = onMaps.Results[r].Chain;
                ASSERT_EQ(x.size(), y.size()) << trial;
                for (size_t k = 0; k < x.size(); ++k)
                    EXPECT_TRUE(x[k].Begin1 == y[k].Begin1 && x[k].Begin2 == y[k].Begin2) << trial;
            }

            Quorin::Consensus::SeedsBySequence seeds;
            CollectSeeds(index, query, skip, excluded, seeds, scratch);
            ASSERT_EQ(seeds.size(), expected.size());
            for (auto a = seeds.begin(), b = expected.begin(); a != seeds.end(); ++a, ++b) {
                ASSERT_EQ(a->first, b->first);
                ASSERT_EQ(a->second.size(), b->second.size());
                for (auto x = a->second.begin(), y = b->second.begin(); x != a->second.end(); ++x, ++y)
                    EXPECT_TRUE(x->Begin1 == y->Begin1 && x->Begin2 == y->Begin2 && x->End1 == y->End1 &&
                                x->End2 == y->End2)
                        << trial;
            }
        }
    }
}

TEST(GeneCluster, SeparatesTwoLociWhateverTheWorkerCount)
{
    ThreadCountGuard guard;
    std::vector<ReadCluster> first;
    for (const char* threads : {"1", "4"}) {
        TwoLoci loci{{"--numThreads", threads}};
        const GeneCluster clustering{loci.results, loci.set};
        ASSERT_EQ(clustering.Clusters.size(), 2u);
        for (const auto& cluster : clustering.Clusters) {
            EXPECT_EQ(cluster.size(), 25u);
            for (uint64_t r : cluster)
                EXPECT_EQ(r % 2, cluster.front() % 2);  // one locus per cluster
        }
        if (first.empty())
            first = clustering.Clusters;
        else
            EXPECT_EQ(clustering.Clusters, first);
    }
}

TEST(GeneCluster, DisabledClusteringAndTheReadLimit)
{
    ThreadCountGuard guard;
    TwoLoci off{{"--noClustering"}};
    const GeneCluster disabled{off.results, off.set};
    ASSERT_EQ(disabled.Clusters.size(), 1u);
    EXPECT_EQ(disabled.Clusters[0].size(), 50u);
    EXPECT_FALSE(disabled.ClusteringOn);

    TwoLoci limited{{"--maxClusteringReads", "30", "--minClusterSize", "5"}};
    const GeneCluster clustering{limited.results, limited.set};
    ASSERT_EQ(clustering.Clusters.size(), 2u);
    for (const auto& cluster : clustering.Clusters)
        for (uint64_t r : cluster)
            EXPECT_LT(r, 30u);

    const auto ids = ClusterReadIds({{3, 1}, {0}}, off.set);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0][0].ToString(), off.set.ReadId(3).ToString());
    EXPECT_EQ(ids[0][1].ToString(), off.set.ReadId(1).ToString());
    const auto byName = ClusterIndexByReadName({{3, 1}, {0, 1}}, off.set);
    EXPECT_EQ(byName.size(), 3u);
    EXPECT_EQ(byName.at(off.set.ReadId(3).ToString()), 0u);
    EXPECT_EQ(byName.at(off.set.ReadId(1).ToString()), 1u);  // the last cluster listing it

    DataSet empty{Options(), 10, std::nullopt};
    EXPECT_TRUE(GeneCluster(Options(), empty).Clusters.empty());
    const GeneCluster emptyOff{Options({"--noClustering"}), empty};
    EXPECT_EQ(emptyOff.Clusters, (std::vector<ReadCluster>{{}}));
}

TEST(GeneCluster, FullLengthOptionsKeepReadSetIndices)
{
    ThreadCountGuard guard;
    const auto results = Options({"--fullLengthClustering", "--minClusterSize", "5"});
    DataSet set{results, 1000, std::nullopt};
    AddTwoLociEveryThirdFullLength(set, 21, 45, 1);
    const GeneCluster fullLength{results, set};
    size_t clustered = 0;
    for (const auto& cluster : fullLength.Clusters) {
        clustered += cluster.size();
        for (uint64_t r : cluster) {
            EXPECT_TRUE(set.HasBothBarcodes(r)) << r;
            EXPECT_EQ(r % 2, cluster.front() % 2);
        }
    }
    EXPECT_EQ(clustered, 30u);

    // Preferred full-length reads fill the clustering limit first.
    const auto preferring = Options({"--fullLengthPreference", "--maxClusteringReads", "40",
                                     "--minClusterSize", "5"});
    const GeneCluster preferred{preferring, set};
    size_t withBoth = 0;
    size_t total = 0;
    for (const auto& cluster : preferred.Clusters)
        for (uint64_t r : cluster) {
            EXPECT_LT(r, set.Size());
            withBoth += set.HasBothBarcodes(r) ? 1 : 0;
            ++total;
        }
    EXPECT_EQ(withBoth, 30u);
    EXPECT_LE(total, 40u);
}

TEST(GeneCluster, SetsTheWorkerCountOfAResolvedContractUnchanged)
{
    ThreadCountGuard guard;
    DataSet set{Options(), 10, std::nullopt};
    ReadSetBuilder builder{set};
    for (uint64_t seed : {1, 2, 3})
        builder.Add(RandomBases(60, seed));
    // The machine's count: what the command line's 0 asks for.
    const int32_t all = EffectiveThreadCount(0);
    for (const int32_t nproc : {1, all + 3}) {
        auto results = Options({"--numThreads", "2"});
        results.IsFromRTC(true).NumProcessors(static_cast<uint16_t>(nproc));
        omp_set_num_threads(2);
        const GeneCluster coarse{results, set};
        EXPECT_EQ(omp_get_max_threads(), nproc);
    }
    // From the command line the rule applies: 0 is the machine's count.
    omp_set_num_threads(1);
    const GeneCluster coarse{Options({"--numThreads", "0"}), set};
    EXPECT_EQ(omp_get_max_threads(), all);
}

TEST(PoaCluster, WidensClustersWithTheReadsBeyondTheClusteringLimit)
{
    ThreadCountGuard guard;
    // 80 reads; the first 40 are clustered, the other 40 are aligned to the
    // drafts and must join the cluster of their locus.
    TwoLoci loci{{"--maxClusteringReads", "40", "--minClusterSize", "5"}, 15};
    const GeneCluster coarse{loci.results, loci.set};
    ASSERT_EQ(coarse.Clusters.size(), 2u);
    std::vector<ReadCluster> first;
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        const PoaCluster widened{loci.results, loci.set, coarse.Clusters, 0};
        ASSERT_EQ(widened.Clusters.size(), 2u);
        EXPECT_EQ(widened.MaxClusteringReads, 40u);
        for (const auto& cluster : widened.Clusters) {
            EXPECT_EQ(cluster.size(), 40u);
            for (uint64_t r : cluster)
                EXPECT_EQ(r % 2, cluster.front() % 2);
        }
        if (first.empty())
            first = widened.Clusters;
        else
            EXPECT_EQ(widened.Clusters, first);
    }

    // Without widening only the ranking happens: largest first, full-length
    // reads first inside.
    DataSet set{Options(), 10, std::nullopt};
    ReadSetBuilder builder{set};
    for (uint8_t flags : {0x0, 0x3, 0x0, 0x3})
        builder.Add(RandomBases(50, flags + 1), flags);
    const PoaCluster ranked{Options({"--maxClusteringReads", "3000"}), set,
                            {{2}, {0, 1, 2, 3}}, 0};
    EXPECT_EQ(ranked.Clusters, (std::vector<ReadCluster>{{1, 3, 0, 2}, {2}}));
    EXPECT_TRUE(PoaCluster(Options(), set, {}, 0).Clusters.empty());
}

TEST(PoaCluster, EveryReadJoinsAtMostOneClusterOnce)
{
    ThreadCountGuard guard;
    // Under the full-length options coarse clustering takes the full-length
    // reads first, so many of its members stand beyond the clustering limit;
    // widening must not add them a second time.
    for (const char* option : {"--fullLengthClustering", "--fullLengthPreference"}) {
        const auto results =
            Options({option, "--maxClusteringReads", "30", "--minClusterSize", "5"});
        DataSet set{results, 1000, std::nullopt};
        AddTwoLociEveryThirdFullLength(set, 31, 40, 3);
        const GeneCluster coarse{results, set};
        ASSERT_FALSE(coarse.Clusters.empty()) << option;
        const PoaCluster widened{results, set, coarse.Clusters, 0};
        std::vector<size_t> seen(set.Size(), 0);
        for (const auto& cluster : widened.Clusters)
            for (uint64_t r : cluster)
                ++seen.at(r);
        for (size_t r = 0; r < seen.size(); ++r)
            EXPECT_LE(seen[r], 1u) << option << " read " << r;
        // The widening still reaches the reads coarse clustering left out.
        EXPECT_GT(std::count(seen.begin(), seen.end(), 1u), 60) << option;
    }
}

TEST(PoaCluster, ClustersWithDraftsTooShortToSeedStayAsTheyAre)
{
    ThreadCountGuard guard;
    // Coarse clustering switched off over a sub-set without reads leaves one
    // empty cluster, whose draft is empty; a cluster of one 6-base read has a
    // 6-base draft. Neither can be seeded: both stay as they are, and the
    // other clusters widen as before.
    DataSet empty{Options(), 10, std::nullopt};
    const auto off = Options({"--noClustering"});
    const GeneCluster none{off, empty};
    EXPECT_EQ(PoaCluster(off, empty, none.Clusters, 0).Clusters, none.Clusters);

    TwoLoci loci{{"--maxClusteringReads", "40", "--minClusterSize", "5"}, 15};
    const GeneCluster coarse{loci.results, loci.set};
    ASSERT_EQ(coarse.Clusters.size(), 2u);
    ReadSetBuilder{loci.set}.Add("ACGTAC");
    const uint64_t shortRead = loci.set.Size() - 1;
    std::vector<ReadCluster> clusters = coarse.Clusters;
    clusters.push_back({});
    clusters.push_back({shortRead});
    const PoaCluster widened{loci.results, loci.set, clusters, 0};
    ASSERT_EQ(widened.Clusters.size(), 4u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(widened.Clusters[k].size(), 40u);
        for (uint64_t r : widened.Clusters[k])
            EXPECT_EQ(r % 2, widened.Clusters[k].front() % 2);
    }
    EXPECT_EQ(widened.Clusters[2], ReadCluster{shortRead});
    EXPECT_TRUE(widened.Clusters[3].empty());
}
