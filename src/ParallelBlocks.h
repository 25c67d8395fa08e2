#pragma once

// The one shape of every parallel region of clustering and phasing: the index
// range [0, n) cut into contiguous blocks by thread number, no dynamic
// scheduling. Each index is handled by exactly one thread, so per-index
// result slots need no lock and results combined in index order do not
// depend on the worker count.

#include <cstddef>
#include <exception>
#include <mutex>

#include <omp.h>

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

// Calls body(i) for every i in [0, n) inside one plain parallel region. No
// exception may leave a region: every index is still visited, so side effects
// do not depend on the worker count, and after the region the error of the
// lowest index is thrown again.
template <typename Body>
void ParallelForBlocks(size_t n, Body&& body)
{
    if (n == 0) return;
    std::mutex errorMutex;
    std::exception_ptr error;
    size_t errorIndex = n;
#pragma omp parallel
    {
        const size_t T = static_cast<size_t>(omp_get_num_threads());
        const size_t t = static_cast<size_t>(omp_get_thread_num());
        size_t begin;
        size_t end;
        BlockOfThread(n, t, T, begin, end);
        for (size_t i = begin; i < end; ++i) {
            try {
                body(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock{errorMutex};
                if (i < errorIndex) {
                    errorIndex = i;
                    error = std::current_exception();
                }
            }
        }
    }
    if (error) std::rethrow_exception(error);
}

}  // namespace Tarsel
}  // namespace Quorin
