// The floating-point environment the kernels take for granted: round to
// nearest (ties to even), subnormal results kept (no flush-to-zero) and
// subnormal inputs read as they are (no denormals-are-zero). The tiny
// products, the scaling and the sums give the same bits in every path only
// there; a library that changed the mode while loaded (one built with fast
// math, say) would change the results without any other sign. This binary
// links every library the programs link, and the checks run on the main
// thread, on the workers of a parallel region and on a thread of its own, as
// a sample prepared ahead of its turn runs.

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <omp.h>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "common/ParallelBlocks.h"
#include "common/ThreadCount.h"

using namespace Quorin::Tarsel;

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What differs from the environment the kernels assume on the calling
// thread, or "" when nothing does.
std::string FloatEnvironmentFaults()
{
    std::string faults;
    const auto fault = [&faults](const char* what) { faults += std::string{faults.empty() ? "" : "; "} + what; };

    if (std::fegetround() != FE_TONEAREST) fault("rounding mode is not to nearest");
#if defined(__SSE2__)
    // The SSE unit has its own control register; the kernels' arithmetic
    // runs there, not on the x87 unit whose mode fegetround reports.
    const unsigned csr = _mm_getcsr();
    if ((csr & 0x6000u) != 0) fault("SSE rounding mode is not to nearest");
    if ((csr & 0x8000u) != 0) fault("SSE flush-to-zero is set");
    if ((csr & 0x0040u) != 0) fault("SSE denormals-are-zero is set");
#elif defined(__aarch64__)
    uint64_t fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    if ((fpcr & (uint64_t{3} << 22)) != 0) fault("FPCR rounding mode is not to nearest");
    if ((fpcr & (uint64_t{1} << 24)) != 0) fault("FPCR flush-to-zero is set");
#endif

    // The same by arithmetic, whatever the processor: volatile keeps the
    // compiler from working the values out itself, and the results are
    // compared as bits (with denormals-are-zero a comparison would take a
    // subnormal for 0 as well).
    volatile double one = 1.0, least = 0x1p-1074, smallestNormal = 0x1p-1022;
    volatile double halfUlp = 0x1p-53, threeQuarterUlp = 0x1.8p-53;
    if (!SameBits(one + halfUlp, 1.0)) fault("a tie does not round to even");
    if (!SameBits(one + threeQuarterUlp, 1.0 + 0x1p-52)) fault("a sum does not round to nearest");
    if (!SameBits(-one - threeQuarterUlp, -(1.0 + 0x1p-52))) fault("a negative sum does not round to nearest");
    if (!SameBits(smallestNormal / 2.0, 0x1p-1023)) fault("a subnormal result is flushed to 0");
    if (!SameBits(least * 2.0, 0x1p-1073)) fault("a subnormal input is read as 0");
    return faults;
}

TEST(FloatEnvironment, IsRoundToNearestWithSubnormalsOnEveryThread)
{
    EXPECT_EQ(FloatEnvironmentFaults(), "") << "main thread";

    const int before = omp_get_max_threads();
    SetThreadCount(4);
    std::mutex mutex;
    std::vector<std::pair<size_t, std::string>> workers;  // thread number, faults
    detail::RunTeam(4, [&](size_t t, size_t) {
        std::string faults = FloatEnvironmentFaults();
        std::lock_guard<std::mutex> lock{mutex};
        workers.emplace_back(t, std::move(faults));
    });
    SetThreadCount(before);
    ASSERT_FALSE(workers.empty());
    for (const auto& [t, faults] : workers)
        EXPECT_EQ(faults, "") << "worker " << t;

    std::string ownThread;
    std::thread{[&ownThread] { ownThread = FloatEnvironmentFaults(); }}.join();
    EXPECT_EQ(ownThread, "") << "thread of its own";
}

}  // namespace
