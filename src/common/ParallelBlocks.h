#pragma once

// The one shape of every parallel region of clustering and phasing: the index
// range [0, n) handed out in small chunks of consecutive indices, which the
// team's threads take from a shared counter until none are left. A thread
// that meets cheap indices takes more chunks, so no thread waits long for the
// slowest. Each index is handled by exactly one thread, so per-index result
// slots need no lock, and results combined in index order do not depend on
// the worker count or on which thread took which chunk.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace Quorin {
namespace Tarsel {

// Indices per chunk for n indices over T threads: about 32 chunks per
// thread, so the last chunks even out the threads' finishing times (a
// phase of 500 reads on 8 threads gets chunks of 2 reads).
inline size_t ChunkSize(size_t n, size_t T) { return std::max<size_t>(1, n / (32 * std::max<size_t>(1, T))); }

namespace detail {

// Runs team(t, T) once for every thread number t of a team of T threads, the
// calling thread being thread 0, and returns when all are done. T is the
// OpenMP thread count in force (SetThreadCount), capped by `work`, and by the
// workers the system lets start (a WARN line the first time one cannot). Idle
// workers spin only briefly and then sleep, so a run that shares its machine
// with other work (another sample's run, say) does not lose its processors to
// workers waiting for the next region. A call from inside a region, or while
// another thread's region runs, is run by the calling thread alone. Should
// team throw, on any thread, the call still returns only once every thread is
// done, and then throws the calling thread's error, else a worker's.
void RunTeam(size_t work, const std::function<void(size_t t, size_t T)>& team);

// For tests: while on, starting a new worker fails as the system fails it
// when it has no thread left to give, and the next such failure warns again.
void FailWorkerStarts(bool fail);

}  // namespace detail

// While one lives on a thread, that thread's regions run on it alone until
// `urgent` is true: work done ahead of its turn, beside a running phase,
// leaves the team to that phase and only fills the processors it leaves idle.
// Once the phase waits for the work, the work takes the team again.
class AheadOfTurn
{
public:
    explicit AheadOfTurn(const std::atomic<bool>& urgent);
    ~AheadOfTurn();
    AheadOfTurn(const AheadOfTurn&) = delete;
    AheadOfTurn& operator=(const AheadOfTurn&) = delete;

private:
    const std::atomic<bool>* previous_;
};

// Calls body(i, state) for every i in [0, n) inside one parallel region,
// where every thread makes its own state with makeState() before its first
// chunk and drops it after its last: buffers that each index would otherwise
// allocate anew. No exception may leave a region: every index is still
// visited, so side effects do not depend on the worker count, and after the
// region, once every thread is done, the error of the lowest index is thrown
// again. A thread whose state cannot be made (memory running short, say)
// takes no chunk after its first, whose first index the error counts for;
// the other threads go on with the rest. With `order` (a permutation of
// [0, n)) the indices are handed out in that order.
template <typename MakeState, typename Body>
void ParallelForBlocksWithState(size_t n, MakeState&& makeState, Body&& body, const size_t* order = nullptr)
{
    if (n == 0) return;
    std::mutex errorMutex;
    std::exception_ptr error;
    size_t errorIndex = n;
    // Called while the error of index i is being handled.
    const auto fail = [&](size_t i) {
        std::lock_guard<std::mutex> lock{errorMutex};
        if (i < errorIndex) {
            errorIndex = i;
            error = std::current_exception();
        }
    };
    const auto indexAt = [order](size_t k) { return order != nullptr ? order[k] : k; };
    std::atomic<size_t> next{0};
    detail::RunTeam(n, [&](size_t, size_t T) {
        const size_t chunk = ChunkSize(n, T);
        const size_t first = next.fetch_add(chunk, std::memory_order_relaxed);
        if (first >= n) return;
        const auto chunks = [&] {
            auto state = makeState();
            for (size_t begin = first; begin < n; begin = next.fetch_add(chunk, std::memory_order_relaxed)) {
                const size_t end = std::min(n, begin + chunk);
                for (size_t k = begin; k < end; ++k) {
                    const size_t i = indexAt(k);
                    try {
                        body(i, state);
                    } catch (...) {
                        fail(i);
                    }
                }
            }
        };
        // What leaves chunks comes from making the state.
        try {
            chunks();
        } catch (...) {
            fail(indexAt(first));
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

// The same for the indices of `order` (a permutation of [0, order.size())),
// handed out in that order: indices known to take longest go first, so that
// few are left running at the region's end. The error thrown again is still
// that of the lowest index.
template <typename Body>
void ParallelForBlocksInOrder(const std::vector<size_t>& order, Body&& body)
{
    ParallelForBlocksWithState(
        order.size(), [] { return 0; }, [&](size_t i, int&) { body(i); }, order.data());
}

}  // namespace Tarsel
}  // namespace Quorin
