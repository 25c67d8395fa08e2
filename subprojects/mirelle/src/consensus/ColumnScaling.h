#pragma once

// Column scaling and band kernels: a fill's column divided by its maximum
// and stored, with the band the next fill covers noted on the way, and the
// first row of the next column's hint. Each kernel that takes two rows at
// a time with SSE2, or four with AVX2 where the processor has it (and the
// switch allows), sits beside its scalar twin, which takes one row at a
// time, gives the same bits and finishes the rows the wide loops leave.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "RecursorSwitches.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(QUORIN_WIDE_SCALING)
#include <immintrin.h>
#endif

#include <quorin/consensus/ScaledMatrix.h>
#include <quorin/consensus/SparseMatrix.h>
#include <quorin/consensus/TinyProducts.h>

namespace Quorin {
namespace Consensus {
namespace detail {

// The `slow` floor of TinyQuotient for divisions by d: QuotientFloor(d), or
// 0 (the hardware alone) where a test has turned integers off.
inline double TinyQuotientFloor(double d) { return TinyProductsInIntegers() ? QuotientFloor(d) : 0.0; }

// The band of a column whose rows [lo, hi) read at(i): from the first row
// that is within a factor `factor` of the column's (first) maximum to the
// last such row, as [begin, end). The next fill covers at least these rows.
template <typename At>
SparseMatrix::Range RowBand(At&& at, size_t lo, size_t hi, double factor)
{
    if (lo >= hi) return {lo, lo};
    size_t top = lo;
    double best = at(lo);
    for (size_t i = lo + 1; i < hi; ++i) {
        const double v = at(i);
        if (v > best) {
            best = v;
            top = i;
        }
    }
    const double t = best / factor;
    size_t first = lo;
    while (first < top && at(first) < t)
        ++first;
    size_t end = hi;  // one past the last row at or above t
    while (end > top && at(end - 1) < t)
        --end;
    return {first, end};
}

// RowBand of n >= 1 values stored at v, given `best`, the largest of them
// that is not a NaN; the same range, as offsets from v.
inline SparseMatrix::Range ContiguousRowBand(const double* v, size_t n, double best, double factor)
{
    size_t top = 0;
    if (std::isnan(v[0]))
        best = v[0];  // RowBand keeps a leading NaN as the maximum
    else
        while (!(v[top] == best))  // the first maximum
            ++top;
    const double t = best / factor;
    size_t first = 0;
    while (first < top && v[first] < t)
        ++first;
    size_t end = n;
    while (end > top && v[end - 1] < t)
        --end;
    return {first, end};
}

// Where a column's scaled values meet what ContiguousRowBand looks for,
// noted while they are written: the first value equal to `expect`, the
// first and last that are not below t (NaNs are not), and whether any is a
// NaN. Indices are n where there is none.
struct BandMarks
{
    double expect, t;
    size_t top, first, last;
    bool nan;
};

#if defined(__SSE2__)
// x[0] / d and x[1] / d through ExactQuotient; out of line, as it is rare.
[[gnu::noinline]] inline __m128d ExactQuotients(const double* x, double d)
{
    return _mm_set_pd(ExactQuotient(x[1], d), ExactQuotient(x[0], d));
}
#endif

// What ScaleAndCopy has found so far, from row 0 up to row k.
struct ScaleScan
{
    size_t k;
    double best;
    size_t top, first, last;
    bool nan;
};

// Notes a block of values from row k on, given masks of those not below
// the band's threshold and of those equal to the expected peak (bit l for
// row k + l): the first and last rows not below it and the first peak.
inline void NoteBlock(int notBelow, int equal, size_t k, size_t n, size_t& first, size_t& last, size_t& top)
{
    if (notBelow != 0) {
        if (first == n) first = k + static_cast<size_t>(__builtin_ctz(notBelow));
        last = k + static_cast<size_t>(31 - __builtin_clz(notBelow));
    }
    if (equal != 0 && top == n) top = k + static_cast<size_t>(__builtin_ctz(equal));
}

#if defined(QUORIN_WIDE_SCALING)
// The lanes of x (as a movemask) whose magnitude is below `slowFloor` and
// that are not 0 (a NaN is neither): those that are divided exactly.
[[gnu::target("avx2")]] inline int TinyLanes(__m256d x, __m256d slowFloor)
{
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    return _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(magnitude, slowFloor, _CMP_LT_OQ),
                                            _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_NEQ_UQ)));
}

// ScaleAndCopy's loop with marks, four rows at a time, from scan.k while
// four rows are left: each value gets the same division or exact quotient,
// so the same bits as two rows at a time, and the marks are the same first
// and last rows. `slow` is the floor below which quotients are exact ones.
[[gnu::target("avx2")]] inline void ScaleAndCopyByFour(double* from, double* to, size_t n, double d, bool divide,
                                                double slow, double expect, double t, ScaleScan& scan)
{
    size_t k = scan.k;
    __m256d high = _mm256_set1_pd(scan.best);
    const __m256d by = _mm256_set1_pd(d);
    const __m256d expected = _mm256_set1_pd(expect), below = _mm256_set1_pd(t);
    const __m256d slowFloor = _mm256_set1_pd(slow);
    int unordered = 0;
    for (; k + 4 <= n; k += 4) {
        __m256d x = _mm256_loadu_pd(from + k);
        if (divide) {
            if (TinyLanes(x, slowFloor) != 0) {
                double q[4];
                for (size_t l = 0; l < 4; ++l)
                    q[l] = TinyQuotient(from[k + l], d, slow);
                x = _mm256_loadu_pd(q);
            } else {
                x = _mm256_div_pd(x, by);
            }
        }
        _mm256_storeu_pd(from + k, x);
        _mm256_storeu_pd(to + k, x);
        high = _mm256_max_pd(x, high);  // a NaN in x keeps high
        NoteBlock(_mm256_movemask_pd(_mm256_cmp_pd(x, below, _CMP_NLT_UQ)),
                  _mm256_movemask_pd(_mm256_cmp_pd(x, expected, _CMP_EQ_OQ)), k, n, scan.first, scan.last, scan.top);
        unordered |= _mm256_movemask_pd(_mm256_cmp_pd(x, x, _CMP_UNORD_Q));
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, high);
    for (const double v : lanes)
        if (v > scan.best) scan.best = v;
    scan.nan = scan.nan || unordered != 0;
    scan.k = k;
}
#endif


// Writes n values of `from`, divided by d when `divide` is set, back to
// `from` and to `to` (which may be `from`), and returns the largest result
// that is not a NaN (-inf for none); with `marks`, also notes them. Two
// rows at a time where SSE2 is there: the same division per value, so the
// same results. Values whose quotient the hardware would reach through
// its slow path (a subnormal dividend or quotient) are divided by
// ExactQuotient. Without Lanes, one row at a time: ScaleAndCopyScalar.
template <bool Mark, bool Lanes = true>
inline double ScaleAndCopy(double* from, double* to, size_t n, double d, bool divide, BandMarks* marks = nullptr)
{
    ScaleScan scan{0, -std::numeric_limits<double>::infinity(), n, n, n, false};
    const double expect = Mark ? marks->expect : 0.0, t = Mark ? marks->t : 0.0;
    // Magnitudes below this that are not 0 are divided in integers.
    const double slow = divide ? TinyQuotientFloor(d) : 0.0;
#if defined(QUORIN_WIDE_SCALING)
    // Only the fills' columns, long ones mostly: the extensions' short
    // columns gain nothing from it.
    if (Lanes && Mark && n >= 8 && WideScaling()) ScaleAndCopyByFour(from, to, n, d, divide, slow, expect, t, scan);
#endif
    size_t k = scan.k;
    double best = scan.best;
    size_t top = scan.top, first = scan.first, last = scan.last;
    bool nan = scan.nan;
#if defined(__SSE2__)
    if constexpr (Lanes) {
        __m128d high = _mm_set1_pd(best);
        const __m128d by = _mm_set1_pd(d);
        const __m128d expected = _mm_set1_pd(expect), below = _mm_set1_pd(t);
        const __m128d slowFloor = _mm_set1_pd(slow), zero = _mm_setzero_pd(), signBit = _mm_set1_pd(-0.0);
        int unordered = 0;
        for (; k + 2 <= n; k += 2) {
            __m128d x = _mm_loadu_pd(from + k);
            if (divide) {
                // |x| < slow and x != 0; a NaN is neither.
                const __m128d tiny =
                    _mm_and_pd(_mm_cmplt_pd(_mm_andnot_pd(signBit, x), slowFloor), _mm_cmpneq_pd(x, zero));
                if (_mm_movemask_pd(tiny) != 0)
                    x = ExactQuotients(from + k, d);
                else
                    x = _mm_div_pd(x, by);
            }
            _mm_storeu_pd(from + k, x);
            _mm_storeu_pd(to + k, x);
            high = _mm_max_pd(x, high);  // a NaN in x keeps high
            if (Mark) {
                NoteBlock(_mm_movemask_pd(_mm_cmpnlt_pd(x, below)), _mm_movemask_pd(_mm_cmpeq_pd(x, expected)), k,
                          n, first, last, top);
                unordered |= _mm_movemask_pd(_mm_cmpunord_pd(x, x));
            }
        }
        double lanes[2];
        _mm_storeu_pd(lanes, high);
        best = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
        nan = nan || unordered != 0;
    }
#endif
    // One row at a time: the scalar twin of the loops above, and the end of
    // a column they leave.
    for (; k < n; ++k) {
        const double x = divide ? TinyQuotient(from[k], d, slow) : from[k];
        from[k] = x;
        to[k] = x;
        if (x > best) best = x;
        if (Mark) {
            if (!(x < t)) {
                if (first == n) first = k;
                last = k;
            }
            if (x == expect && top == n) top = k;
            nan = nan || x != x;
        }
    }
    if (Mark) {
        marks->top = top;
        marks->first = first;
        marks->last = last;
        marks->nan = nan;
    }
    return best;
}

// ScaleAndCopy one row at a time: its scalar twin.
template <bool Mark>
inline double ScaleAndCopyScalar(double* from, double* to, size_t n, double d, bool divide,
                                 BandMarks* marks = nullptr)
{
    return ScaleAndCopy<Mark, false>(from, to, n, d, divide, marks);
}

// Divides n values at v by their maximum mx (as std::max from 0 finds it,
// NaNs left out) when that is neither 0 nor 1, writing them back and to
// `to`; returns the log scale that follows prev, and the largest scaled
// value that is not a NaN as best.
inline double ScaleRows(double* v, double* to, size_t n, double mx, double prev, double& best)
{
    const bool divide = mx != 0.0 && mx != 1.0;
    best = ScaleAndCopy<false>(v, to, n, mx, divide);
    return divide ? std::log(mx) + prev : prev;
}

#if defined(QUORIN_WIDE_SCALING)
// The n values at v divided by d in place, four at a time while four are
// left; returns how many were. Each value gets TinyQuotient's division or
// exact quotient, so the same bits as ScaleAndCopy.
[[gnu::target("avx2")]] inline size_t DivideByFour(double* v, size_t n, double d, double slow)
{
    const __m256d by = _mm256_set1_pd(d), slowFloor = _mm256_set1_pd(slow);
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d x = _mm256_loadu_pd(v + k);
        if (TinyLanes(x, slowFloor) != 0) {
            for (size_t l = 0; l < 4; ++l)
                v[k + l] = TinyQuotient(v[k + l], d, slow);
        } else {
            _mm256_storeu_pd(v + k, _mm256_div_pd(x, by));
        }
    }
    return k;
}
#endif

// v[k .. n) divided by d in place as TinyQuotient divides, one at a time:
// the scalar twin of DivideByFour, and the end of a column it leaves.
inline void DivideByOne(double* v, size_t n, double d, double slow, size_t k = 0)
{
    for (; k < n; ++k)
        v[k] = TinyQuotient(v[k], d, slow);
}

// ScaleRows for a column scaled where it lies and whose largest scaled
// value nobody asks for: the scoring's short columns, where the copy and
// the running maximum cost as much as the divisions.
inline double ScaleRowsInPlace(double* v, size_t n, double mx, double prev)
{
#if defined(QUORIN_WIDE_SCALING)
    if (mx != 0.0 && mx != 1.0 && n >= 4 && WideScaling()) {
        const double slow = TinyQuotientFloor(mx);
        DivideByOne(v, n, mx, slow, DivideByFour(v, n, mx, slow));
        return std::log(mx) + prev;
    }
#endif
    double best;
    return ScaleRows(v, v, n, mx, prev, best);
}


// Divides the values of rows [lo, hi) of buf by their maximum (when that is
// neither 0 nor 1), stores them as column j and records the column's log
// scale, used range and band. prev is the log scale of the column filled
// before. Without `keepValues` the column gets no storage (it reads 0):
// only its scale, used range and band are recorded, which is all that a
// fill to be replaced leaves to the fills after it. Either way buf holds
// the scaled values afterwards.
inline void StoreScaledColumn(ScaledMatrix& m, size_t j, double* buf, size_t lo, size_t hi, double mx,
                              double prev, double factor, bool keepValues = true)
{
    double* out = buf + lo;
    if (keepValues)
        out = m.BeginWrittenColumn(j, lo, hi);  // every row is written below
    else
        m.BeginColumn(j, lo, lo);
    // Scaled by their maximum, the values peak at 1 (or at mx itself, 0 or
    // 1, unscaled): the band's threshold is known before they are written,
    // and its ends are noted as they are. Where the peak turns out otherwise
    // or a NaN is met, the band is looked for afterwards.
    const size_t n = hi - lo;
    const bool divide = mx != 0.0 && mx != 1.0;
    BandMarks marks{divide ? 1.0 : mx, (divide ? 1.0 : mx) / factor, n, n, n, false};
    const double best = ScaleAndCopy<true>(buf + lo, out, n, mx, divide, &marks);
    m.SetLogScale(j, divide ? std::log(mx) + prev : prev);
    SparseMatrix::Range band{lo, lo};
    if (n > 0) {
        if (marks.nan || !(best == marks.expect)) {
            band = ContiguousRowBand(out, n, best, factor);
        } else {
            // As ContiguousRowBand: from the first row not below t up to the
            // first maximum, and on from there to the last such row.
            band.first = std::min(marks.first, marks.top);
            band.second = (marks.last == n ? marks.top : std::max(marks.last, marks.top)) + 1;
        }
        band.first += lo;
        band.second += lo;
    }
    m.FinishColumn(lo, hi, band);
}

// Log scale of the column filled before column j in the matrix's direction.
inline double PreviousLogScale(const ScaledMatrix& m, size_t j)
{
    if (m.GetDirection() == ScaledMatrix::FORWARD) return j > 0 ? m.LogScale(j - 1) : 0.0;
    return j + 1 < m.Columns() ? m.LogScale(j + 1) : 0.0;
}


// The scaling step for column j, whose rows [lo, hi) are stored at v, with
// their maximum mx as std::max from 0 finds it (NaNs left out): the rows are
// divided by mx (when that is neither 0 nor 1) and the column's log scale is
// recorded. Returns the largest scaled value that is not a NaN.
inline double ScaleInPlace(ScaledMatrix& m, size_t j, double* v, size_t lo, size_t hi, double mx)
{
    const double prev = PreviousLogScale(m, j);
    if (lo >= hi) {
        m.SetLogScale(j, prev);
        return -std::numeric_limits<double>::infinity();
    }
    double best;
    m.SetLogScale(j, ScaleRows(v, v, hi - lo, mx, prev, best));
    return best;
}

// The scaling step for the current column j, whose values are already
// stored: rows [lo, hi) are divided by their maximum. Rows of the range the
// column does not store yet are stored first (as the 0 they read).
inline void ScaleStoredColumn(ScaledMatrix& m, size_t j, size_t lo, size_t hi, double factor)
{
    if (lo >= hi) {
        ScaleInPlace(m, j, nullptr, lo, hi, 0.0);
        m.FinishColumn(lo, hi, {lo, lo});
        return;
    }
    const auto stored = m.StoredRowRange(j);
    if (lo < stored.first || stored.first >= stored.second) m.Set(lo, j, m.Get(lo, j));
    if (hi > stored.second) m.Set(hi - 1, j, m.Get(hi - 1, j));
    double* const v = m.StoredRows(j) + (lo - m.StoredRowRange(j).first);
    const size_t n = hi - lo;
    double mx = 0.0;
    for (size_t k = 0; k < n; ++k)
        mx = std::max(mx, v[k]);
    const double best = ScaleInPlace(m, j, v, lo, hi, mx);
    const SparseMatrix::Range band = ContiguousRowBand(v, n, best, factor);
    m.FinishColumn(lo, hi, {band.first + lo, band.second + lo});
}

// Ends the fill of extension column j, rows [lo, hi) stored at v with
// maximum mx: scaled as a fill's column is. No band: no fill is banded by an
// extension.
inline void FinishExtensionColumn(ScaledMatrix& m, size_t j, double* v, size_t lo, size_t hi, double mx)
{
    ScaleInPlace(m, j, v, lo, hi, mx);
    m.FinishColumn(lo, hi);
}

// The first k in [begin, end) where v[k] is not below t (end for none),
// one row at a time: the scalar twin of FirstNotBelow, and its end.
inline size_t FirstNotBelowScalar(const double* v, size_t begin, const size_t end, const double t)
{
    while (begin < end && v[begin] < t)
        ++begin;
    return begin;
}

// The first k in [begin, end) where v[k] is not below t (end for none):
// two rows to a comparison where SSE2 is there, a fill's column can run
// far below its threshold before its band.
inline size_t FirstNotBelow(const double* v, size_t begin, const size_t end, const double t)
{
#if defined(__SSE2__)
    const __m128d below = _mm_set1_pd(t);
    for (; begin + 4 <= end; begin += 4) {
        const int low = _mm_movemask_pd(_mm_cmpnlt_pd(_mm_loadu_pd(v + begin), below));
        const int high = _mm_movemask_pd(_mm_cmpnlt_pd(_mm_loadu_pd(v + begin + 2), below));
        if ((low | high) != 0) break;
    }
#endif
    return FirstNotBelowScalar(v, begin, end, t);
}

}  // namespace detail

// Finishes column 0 of a matrix that holds only the cell (0, 0); the band
// of a single row is that row, whatever the factor.
inline void FinishFirstColumn(ScaledMatrix& m) { detail::ScaleStoredColumn(m, 0, 0, 1, 1.0); }

}  // namespace Consensus
}  // namespace Quorin
