#pragma once

// The one shape of every parallel region of clustering and phasing: the index
// range [0, n) cut into contiguous blocks by thread number, no dynamic
// scheduling. Each index is handled by exactly one thread, so per-index
// result slots need no lock and results combined in index order do not
// depend on the worker count.

#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>

namespace Quorin {
namespace Tarsel {

// Block [begin, end) of thread t of T over n indices: the first n mod T
// threads take one index more.
inline void BlockOfThread(size_t n, size_t t, size_t T, size_t& begin, size_t& end)
{
    const size_t q = n / T;
    const size_t r = n % T;
    begin = t * q + (t < r ? t : r);
    end = begin + q + (t < r ? 1 : 0);
}

namespace detail {

// Runs team(t, T) once for every thread number t of a team of T threads, the
// calling thread being thread 0, and returns when all are done. T is the
// OpenMP thread count in force (SetThreadCount), capped by `work`. Idle
// workers spin only briefly and then sleep, so a run that shares its machine
// with other work (another sample's run, say) does not lose its processors to
// workers waiting for the next region. A call from inside a region, or while
// another thread's region runs, is run by the calling thread alone.
void RunTeam(size_t work, const std::function<void(size_t t, size_t T)>& team);

}  // namespace detail

// Calls body(i, state) for every i in [0, n) inside one parallel region,
// where every thread makes its own state with makeState() before its block and
// drops it after: buffers that each index would otherwise allocate anew. No
// exception may leave a region: every index is still visited, so side effects
// do not depend on the worker count, and after the region the error of the
// lowest index is thrown again.
template <typename MakeState, typename Body>
void ParallelForBlocksWithState(size_t n, MakeState&& makeState, Body&& body)
{
    if (n == 0) return;
    std::mutex errorMutex;
    std::exception_ptr error;
    size_t errorIndex = n;
    detail::RunTeam(n, [&](size_t t, size_t T) {
        size_t begin;
        size_t end;
        BlockOfThread(n, t, T, begin, end);
        if (begin == end) return;
        auto state = makeState();
        for (size_t i = begin; i < end; ++i) {
            try {
                body(i, state);
            } catch (...) {
                std::lock_guard<std::mutex> lock{errorMutex};
                if (i < errorIndex) {
                    errorIndex = i;
                    error = std::current_exception();
                }
            }
        }
    });
    if (error) std::rethrow_exception(error);
}

// Calls body(i) for every i in [0, n) inside one parallel region, with the
// error rule above.
template <typename Body>
void ParallelForBlocks(size_t n, Body&& body)
{
    ParallelForBlocksWithState(
        n, [] { return 0; }, [&](size_t i, int&) { body(i); });
}

}  // namespace Tarsel
}  // namespace Quorin
