#pragma once

// Row helpers of the fills: the small per-column tables of emissions, the
// clearing of a column's rows and the scans over runs of zero cells. Each
// takes two or four rows at a time where SSE2 is there and sits beside its
// scalar twin (the same name with Scalar after it), which takes one row at
// a time, gives the same bits and finishes the rows the wide loop leaves.

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Quorin {
namespace Consensus {
namespace detail {

// Per read symbol k < n, the small tables every column builds from the
// model's emissions, two symbols to an instruction where SSE2 is there:
// each value gets the same operations as one at a time, so the same bits.

// to[k] = x[k] from k on, one at a time: the scalar twin of CopyRow.
inline void CopyRowScalar(const double* x, size_t n, double* to, size_t k = 0)
{
    for (; k < n; ++k)
        to[k] = x[k];
}

// to[k] = x[k]
inline void CopyRow(const double* x, size_t n, double* to)
{
    size_t k = 0;
#if defined(__SSE2__)
    for (; k + 2 <= n; k += 2)
        _mm_storeu_pd(to + k, _mm_loadu_pd(x + k));
#endif
    CopyRowScalar(x, n, to, k);
}

// to[k] = x[k] * w from k on, one at a time: the scalar twin of ScaledRow.
inline void ScaledRowScalar(const double* x, double w, size_t n, double* to, size_t k = 0)
{
    for (; k < n; ++k)
        to[k] = x[k] * w;
}

// to[k] = x[k] * w
inline void ScaledRow(const double* x, double w, size_t n, double* to)
{
    size_t k = 0;
#if defined(__SSE2__)
    const __m128d by = _mm_set1_pd(w);
    for (; k + 2 <= n; k += 2)
        _mm_storeu_pd(to + k, _mm_mul_pd(_mm_loadu_pd(x + k), by));
#endif
    ScaledRowScalar(x, w, n, to, k);
}

// to[k] = a * x[k] + b * y[k] from k on, one at a time: the scalar twin of
// WeightedRowSum.
inline void WeightedRowSumScalar(double a, const double* x, double b, const double* y, size_t n, double* to,
                                 size_t k = 0)
{
    for (; k < n; ++k)
        to[k] = a * x[k] + b * y[k];
}

// to[k] = a * x[k] + b * y[k]
inline void WeightedRowSum(double a, const double* x, double b, const double* y, size_t n, double* to)
{
    size_t k = 0;
#if defined(__SSE2__)
    const __m128d va = _mm_set1_pd(a), vb = _mm_set1_pd(b);
    for (; k + 2 <= n; k += 2)
        _mm_storeu_pd(to + k, _mm_add_pd(_mm_mul_pd(va, _mm_loadu_pd(x + k)), _mm_mul_pd(vb, _mm_loadu_pd(y + k))));
#endif
    WeightedRowSumScalar(a, x, b, y, n, to, k);
}

// Sets v[lo .. hi) to 0 one row at a time: the scalar twin of ZeroRows.
inline void ZeroRowsScalar(double* v, size_t lo, const size_t hi)
{
    for (; lo < hi; ++lo)
        v[lo] = 0.0;
}

// Sets v[lo .. hi) to 0: the rows a fill's column wrote, cleared for the
// column after the next. Inline, two rows a store: the columns are short,
// and a call of memset for each cost as much as the clearing itself.
inline void ZeroRows(double* v, size_t lo, const size_t hi)
{
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    for (; lo + 2 <= hi; lo += 2)
        _mm_storeu_pd(v + lo, zero);
#endif
    ZeroRowsScalar(v, lo, hi);
}

// ZerosUpFrom one row at a time: its scalar twin.
inline size_t ZerosUpFromScalar(const double* v, size_t k, const size_t last)
{
    while (k < last && v[k + 1] == 0.0)
        ++k;
    return k;
}

// The last k' in [k, last] with v[k + 1 .. k'] all 0: `last`, or the first
// k' after which comes a value that is not 0 (a NaN is not). Four rows to a
// step where SSE2 is there: a wide fill's columns run hundreds of rows of 0.
inline size_t ZerosUpFrom(const double* v, size_t k, const size_t last)
{
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    for (; k + 4 <= last; k += 4) {
        const int low = _mm_movemask_pd(_mm_cmpneq_pd(_mm_loadu_pd(v + k + 1), zero));
        const int high = _mm_movemask_pd(_mm_cmpneq_pd(_mm_loadu_pd(v + k + 3), zero));
        if ((low | high) != 0) break;
    }
#endif
    return ZerosUpFromScalar(v, k, last);
}

// ZerosDownFrom one row at a time: its scalar twin.
inline size_t ZerosDownFromScalar(const double* v, size_t k, const size_t last)
{
    while (k > last && v[k - 1] == 0.0)
        --k;
    return k;
}

// The first k' in [last, k] with v[k' .. k - 1] all 0, as ZerosUpFrom in
// the other direction.
inline size_t ZerosDownFrom(const double* v, size_t k, const size_t last)
{
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    for (; k >= last + 4; k -= 4) {
        const int low = _mm_movemask_pd(_mm_cmpneq_pd(_mm_loadu_pd(v + k - 4), zero));
        const int high = _mm_movemask_pd(_mm_cmpneq_pd(_mm_loadu_pd(v + k - 2), zero));
        if ((low | high) != 0) break;
    }
#endif
    return ZerosDownFromScalar(v, k, last);
}

}  // namespace detail
}  // namespace Consensus
}  // namespace Quorin
