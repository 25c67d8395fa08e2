#include "ThreadCount.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <omp.h>

namespace Quorin {
namespace Tarsel {

namespace detail {
int32_t ThreadCountFor(int32_t requested, int32_t maximum)
{
    // 64-bit so that a very negative request cannot overflow.
    int64_t n = requested;
    if (n < 1) {
        n += maximum;
        if (n < 1) return 1;
    }
    return static_cast<int32_t>(std::min<int64_t>(n, maximum));
}
}  // namespace detail

int32_t EffectiveThreadCount(int32_t requested)
{
    // Read once, so a count set later with SetThreadCount does not feed back.
    static const int32_t maximum = omp_get_max_threads();
    return detail::ThreadCountFor(requested, maximum);
}

void SetThreadCount(int32_t count)
{
    if (count < 1)
        throw std::invalid_argument("worker thread count " + std::to_string(count) +
                                    " is below 1");
    omp_set_num_threads(count);
}

}  // namespace Tarsel
}  // namespace Quorin
