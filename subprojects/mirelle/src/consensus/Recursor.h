#pragma once

// The banded, column-scaled forward-backward recursion shared by every
// consensus model. A model's recursor T derives from Recursor<T> and supplies
//
//   static constexpr size_t NumReadSymbols;   // one more than the largest code
//                                             // that EncodedRead may hold
//   double CounterWeight;                     // applied to every emission
//   double EmissionPr(MoveType move, uint8_t symbol,
//                     uint8_t prevCode, uint8_t curCode) const;
//   double CounterWeightSum(size_t n) const override;
//
// and fills EncodedRead. Emission probabilities are looked up once per column
// for every read symbol, so the row loops below are plain arithmetic on
// contiguous doubles: no virtual call and no allocation per cell.

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define QUORIN_WIDE_SCALING 1
#endif
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include <quorin/consensus/AbstractRecursor.h>
#include <quorin/consensus/TinyProducts.h>
#include <quorin/consensus/AbstractTemplate.h>
#include <quorin/consensus/MoveType.h>
#include <quorin/consensus/MutatedTemplate.h>
#include <quorin/consensus/ScaledMatrix.h>
#include <quorin/consensus/TemplateSite.h>
#include <quorin/exception/StateError.h>

namespace Quorin {
namespace Consensus {

namespace detail {

// NCBI4na code of A: the base assumed before a template's first position.
constexpr uint8_t CodeOfA = 1;

// Whether the fills pass over runs of zero cells without computing them;
// turned off only by tests that compare with the full computation.
inline bool& ZeroRunSkipping()
{
    static bool on = true;
    return on;
}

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

// Whether columns are scaled four rows at a time, where the processor has
// AVX2; tests turn it off to compare with the two-row way.
inline bool& WideScaling()
{
#if defined(QUORIN_WIDE_SCALING)
    static bool on = __builtin_cpu_supports("avx2");
#else
    static bool on = false;
#endif
    return on;
}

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
// ExactQuotient.
template <bool Mark>
inline double ScaleAndCopy(double* from, double* to, size_t n, double d, bool divide, BandMarks* marks = nullptr)
{
    ScaleScan scan{0, -std::numeric_limits<double>::infinity(), n, n, n, false};
    const double expect = Mark ? marks->expect : 0.0, t = Mark ? marks->t : 0.0;
    // Magnitudes below this that are not 0 are divided in integers.
    const double slow = divide ? TinyQuotientFloor(d) : 0.0;
#if defined(QUORIN_WIDE_SCALING)
    // Only the fills' columns, long ones mostly: the extensions' short
    // columns gain nothing from it.
    if (Mark && n >= 8 && WideScaling()) ScaleAndCopyByFour(from, to, n, d, divide, slow, expect, t, scan);
#endif
    size_t k = scan.k;
    double best = scan.best;
    size_t top = scan.top, first = scan.first, last = scan.last;
    bool nan = scan.nan;
#if defined(__SSE2__)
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
            NoteBlock(_mm_movemask_pd(_mm_cmpnlt_pd(x, below)), _mm_movemask_pd(_mm_cmpeq_pd(x, expected)), k, n,
                      first, last, top);
            unordered |= _mm_movemask_pd(_mm_cmpunord_pd(x, x));
        }
    }
    double lanes[2];
    _mm_storeu_pd(lanes, high);
    best = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
    nan = nan || unordered != 0;
#endif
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

// ScaleRows for a column scaled where it lies and whose largest scaled
// value nobody asks for: the scoring's short columns, where the copy and
// the running maximum cost as much as the divisions.
inline double ScaleRowsInPlace(double* v, size_t n, double mx, double prev)
{
#if defined(QUORIN_WIDE_SCALING)
    if (mx != 0.0 && mx != 1.0 && n >= 4 && WideScaling()) {
        const double slow = TinyQuotientFloor(mx);
        for (size_t k = DivideByFour(v, n, mx, slow); k < n; ++k)
            v[k] = TinyQuotient(v[k], mx, slow);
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

// Column j of a matrix as its stored rows, which stay put while it is read:
// At(i) is Get(i, j) without the lookup of the column. A column beyond the
// matrix reads as empty.
struct StoredColumn
{
    StoredColumn(const SparseMatrix& m, size_t j)
    {
        if (j >= m.Columns()) return;
        const SparseMatrix::Range range = m.StoredRowRange(j);
        if (range.first >= range.second) return;
        begin = range.first;
        end = range.second;
        v = m.StoredRows(j);
    }
    StoredColumn() = default;
    StoredColumn(const double* rows, size_t first, size_t last) : v(rows), begin(first), end(last) {}
    double At(size_t i) const { return i - begin < end - begin ? v[i - begin] : 0.0; }

    const double* v = nullptr;
    size_t begin = 0, end = 0;
};

// Lends the calling thread's fill pools to a forward-backward pair of
// matrices for the fills of an agreement loop. Return (or, failing that,
// the destructor) gives each matrix back its own pool holding its values.
class LentFillPools
{
public:
    LentFillPools(SparseMatrix& alpha, SparseMatrix& beta) : alpha_(alpha), beta_(beta)
    {
        alpha_.BorrowPool(ThreadFillPool(0));
        beta_.BorrowPool(ThreadFillPool(1));
    }
    LentFillPools(const LentFillPools&) = delete;
    LentFillPools& operator=(const LentFillPools&) = delete;
    ~LentFillPools()
    {
        if (returned_) return;
        // Unwinding from a failed fill: a matrix that cannot get its own pool
        // back keeps the lent one, which is as good a pool for it.
        try {
            Return();
        } catch (...) {
        }
    }
    void Return()
    {
        alpha_.ReturnPool(ThreadFillPool(0));
        beta_.ReturnPool(ThreadFillPool(1));
        returned_ = true;
    }

private:
    SparseMatrix& alpha_;
    SparseMatrix& beta_;
    bool returned_ = false;
};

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
    while (begin < end && v[begin] < t)
        ++begin;
    return begin;
}

// Per read symbol k < n, the small tables every column builds from the
// model's emissions, two symbols to an instruction where SSE2 is there:
// each value gets the same operations as one at a time, so the same bits.
// to[k] = x[k]
inline void CopyRow(const double* x, size_t n, double* to)
{
    size_t k = 0;
#if defined(__SSE2__)
    for (; k + 2 <= n; k += 2)
        _mm_storeu_pd(to + k, _mm_loadu_pd(x + k));
#endif
    for (; k < n; ++k)
        to[k] = x[k];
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
    for (; k < n; ++k)
        to[k] = x[k] * w;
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
    for (; k < n; ++k)
        to[k] = a * x[k] + b * y[k];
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
    for (; lo < hi; ++lo)
        v[lo] = 0.0;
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
    while (k < last && v[k + 1] == 0.0)
        ++k;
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
    while (k > last && v[k - 1] == 0.0)
        --k;
    return k;
}

// Sets how many values of a fill's states a note may keep for a short
// template: perColumn x StateFloor() / (J + 1) for J + 1 columns, where that
// is more than perColumn a column (see Recursor::StateCap). Tests lower it
// to thin the states of short templates as those of long ones are.
inline size_t& StateFloor()
{
    static size_t floor = 25'000'000;
    return floor;
}

// Template sites the scoring of views reads without a virtual call.
inline const TemplateSite& SiteOf(const AbstractTemplate& tpl, size_t i) { return tpl.Position(i); }
inline const TemplateSite& SiteOf(const MutatedTemplate& tpl, size_t i) { return tpl.SiteAt(i); }

// The sites a forward column j reads: the one before it (null for j < 2),
// its own, and the next one's code for the insertion emissions.
struct ColumnSites
{
    const TemplateSite* before;
    const TemplateSite* site;
    uint8_t nextCode;

    // Whether a column reads the same as another one in every bit it reads:
    // from one left column over the same rows, the two then give the same
    // values.
    bool Same(const ColumnSites& o) const
    {
        const TemplateSite &a = *site, &b = *o.site;
        if (nextCode != o.nextCode || a.Code != b.Code || BitsOf(a.Repeat) != BitsOf(b.Repeat) ||
            BitsOf(a.Stray) != BitsOf(b.Stray) || (before == nullptr) != (o.before == nullptr))
            return false;
        if (before == nullptr || before == o.before) return true;
        return before->Code == o.before->Code && BitsOf(before->Match) == BitsOf(o.before->Match) &&
               BitsOf(before->Skip) == BitsOf(o.before->Skip);
    }
};

// Room for N objects of T that are made one by one as they are needed
// (with placement new), where making all N up front, default values and
// all, would cost more than the few a call uses.
template <typename T, size_t N>
union Unmade
{
    static_assert(std::is_trivially_destructible<T>::value, "nothing made here is destroyed");
    Unmade() {}
    T at[N];
};

}  // namespace detail

// Finishes column 0 of a matrix that holds only the cell (0, 0); the band
// of a single row is that row, whatever the factor.
inline void FinishFirstColumn(ScaledMatrix& m) { detail::ScaleStoredColumn(m, 0, 0, 1, 1.0); }

template <typename T>
class Recursor : public AbstractRecursor
{
public:
    Recursor(Data::MappedRead read, double scoreDiff) : AbstractRecursor(std::move(read), scoreDiff)
    {
    }

    int ComputeForwardBackward(const AbstractTemplate& tpl, ScaledMatrix& alpha, ScaledMatrix& beta,
                               double tolerance) const override
    {
        return FillAndAgree(tpl, alpha, beta, tolerance, nullptr, nullptr, nullptr);
    }

    int ComputeForwardBackwardAndNote(const AbstractTemplate& tpl, ScaledMatrix& alpha, ScaledMatrix& beta,
                                      double tolerance, FillNote& record, const EditedTemplate* edited) const override
    {
        record.clear();
        return FillAndAgree(tpl, alpha, beta, tolerance, &record, nullptr, edited);
    }

    int FillFromRecord(const AbstractTemplate& tpl, ScaledMatrix& alpha, ScaledMatrix& beta, double tolerance,
                       const FillNote& record) const override
    {
        return FillAndAgree(tpl, alpha, beta, tolerance, nullptr, &record.bands, nullptr);
    }

    void ComputeForward(const AbstractTemplate& tpl, const ScaledMatrix& guide,
                        ScaledMatrix& alpha) const override
    {
        Forward(tpl, guide, alpha, KeepAll);
        alpha.TrimPool();
    }

    void ComputeBackward(const AbstractTemplate& tpl, const ScaledMatrix& guide,
                         ScaledMatrix& beta) const override
    {
        Backward(tpl, guide, beta, KeepAll);
        beta.TrimPool();
    }

private:
    static constexpr size_t KeepAll = std::numeric_limits<size_t>::max();

    // Where a fill goes on from: the state after its column `column`, whose
    // used rows and bands, and those of the columns filled before it, the
    // matrix holds already. Such a fill is one to be replaced: its columns'
    // scales are its own from there on (nothing reads a replaced fill's).
    struct ColumnStart
    {
        size_t column;
        const double* values;  // rows [lo, hi) of that column
        size_t lo, hi, hintBegin, hintEnd;

        // The state `state` of `trail`, as the state after this fill's
        // column `at`.
        static ColumnStart Of(const FillNote::Trail& trail, const FillNote::ColumnState& state, size_t at)
        {
            return {at, trail.values.data() + state.offset, state.lo, state.hi, state.hintBegin, state.hintEnd};
        }

        // Puts the column into a fill's zeroed column buffer and gives its
        // rows and the rows it hints the next column.
        void Into(double* buffer, size_t& rowsLo, size_t& rowsHi, size_t& nextBegin, size_t& nextEnd) const
        {
            std::copy(values, values + (hi - lo), buffer + lo);
            rowsLo = lo;
            rowsHi = hi;
            nextBegin = hintBegin;
            nextEnd = hintEnd;
        }
    };

    // Where a refill after an edit finds itself back on the fill the edit
    // replaced: once its state after column j is the earlier fill's after
    // column j - shift (values, rows and hints to the bit), and every column
    // still to fill reads what it read then, those columns are the earlier
    // fill's again and are taken from its note. [first, last] are the j
    // where every column still to fill reads what it read then; `bands` the
    // earlier fill's used rows and bands (as SparseMatrix::NoteBands),
    // `states` its states.
    struct Rejoin
    {
        const FillNote::Trail* states;
        const uint16_t* bands;
        std::ptrdiff_t shift;
        size_t first, last;  // j in [first, last]
        // Per column j of this fill, the earlier fill's state at j - shift.
        std::vector<const FillNote::ColumnState*> at;

        // Sets up a rejoin of the fill of J + 1 columns of a read of I bases
        // with `states`; false where no column can rejoin.
        bool Set(const FillNote::Trail& earlier, const uint16_t* earlierBands, std::ptrdiff_t by, size_t from,
                 size_t to, size_t J, size_t I)
        {
            states = &earlier;
            bands = earlierBands;
            shift = by;
            first = from;
            last = to;
            at.assign(J + 1, nullptr);
            bool any = false;
            for (const auto& state : earlier.states) {
                const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(state.column) + by;
                if (j < static_cast<std::ptrdiff_t>(from) || j > static_cast<std::ptrdiff_t>(to) ||
                    !Whole(earlier, state, I))
                    continue;
                at[static_cast<size_t>(j)] = &state;
                any = true;
            }
            return any;
        }
    };

    // Whether `trail` holds the values of `state`, for a read of I bases.
    static bool Whole(const FillNote::Trail& trail, const FillNote::ColumnState& state, size_t I)
    {
        return state.lo <= state.hi && state.hi <= I + 1 && state.offset + (state.hi - state.lo) <= trail.values.size();
    }

    // Whether column j of noted bands has a known band.
    static bool KnownBand(const uint16_t* noted, size_t j) { return noted[4 * j + 2] != SparseMatrix::NotedUnknown; }
    // Whether column j of the noted bands `now` has a known band and reads
    // as column o of `then`.
    static bool SameNotedColumn(const uint16_t* now, size_t j, const uint16_t* then, size_t o)
    {
        return KnownBand(now, j) && std::equal(now + 4 * j, now + 4 * j + 4, then + 4 * o);
    }

    // The last column of the template that `edited.before` was noted on,
    // where that note holds the bands of both fills of its first pair and of
    // its first forward fill and states of `states` (its backward or
    // forward ones), and this fill's note `now` the first forward fill's
    // bands and `bandsNow` numbers of the pair's, for J + 1 columns; else -1.
    static std::ptrdiff_t EarlierLastColumn(const EditedTemplate& edited, FillNote::Trail FillNote::*states,
                                            const FillNote& now, size_t bandsNow, size_t J)
    {
        const FillNote& before = *edited.before;
        const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(J) - edited.shift;
        if (J < 2 || last < 1 || (before.*states).states.empty() ||
            before.bands.size() != 8 * static_cast<size_t>(last + 1) ||
            before.firstForward.size() != 4 * static_cast<size_t>(last + 1) ||
            now.firstForward.size() != 4 * (J + 1) || now.bands.size() != bandsNow)
            return -1;
        return last;
    }

    // The noted bands of the forward fill after the first pair, in a note
    // (as EarlierLastColumn has checked) for lastBefore + 1 columns: after
    // those of the pair's backward fill.
    static const uint16_t* ReplacingBands(const FillNote& note, std::ptrdiff_t lastBefore)
    {
        return note.bands.data() + 4 * static_cast<size_t>(lastBefore + 1);
    }

    // Whether the earlier fill's state at column j - shift is the one after
    // this fill's column j.
    static bool Rejoins(const Rejoin& rejoin, size_t j, const double* values, size_t lo, size_t hi,
                        size_t hintBegin, size_t hintEnd)
    {
        if (j < rejoin.first || j > rejoin.last) return false;
        const FillNote::ColumnState* state = rejoin.at[j];
        if (state == nullptr || state->lo != lo || state->hi != hi || state->hintBegin != hintBegin ||
            state->hintEnd != hintEnd)
            return false;
        const double* v = rejoin.states->values.data() + state->offset;
        return std::memcmp(v, values + lo, (hi - lo) * sizeof(double)) == 0;
    }

    // Keeps in `trail` the state after column j (rows [lo, hi) of `column`)
    // every StateSpacing columns.
    static void NoteState(FillNote::Trail* trail, size_t j, const double* column, size_t lo, size_t hi,
                          size_t hintBegin, size_t hintEnd)
    {
        if (trail == nullptr || j % StateSpacing != 0) return;
        trail->states.push_back({j, lo, hi, hintBegin, hintEnd, trail->values.size()});
        trail->values.insert(trail->values.end(), column + lo, column + hi);
    }

    // Appends to `trail` the states of `earlier` at the columns, moved by
    // `shift` into this fill's, that `taken(column)` holds of.
    template <typename Taken>
    static void TakeStates(const FillNote::Trail& earlier, std::ptrdiff_t shift, FillNote::Trail& trail,
                           Taken&& taken)
    {
        for (const auto& state : earlier.states) {
            const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(state.column) + shift;
            if (j < 0 || !taken(static_cast<size_t>(j))) continue;
            trail.states.push_back(state);
            trail.states.back().column = static_cast<size_t>(j);
            trail.states.back().offset = trail.values.size();
            const double* v = earlier.values.data() + state.offset;
            trail.values.insert(trail.values.end(), v, v + (state.hi - state.lo));
        }
    }

    // Keeps in `trail` the earlier fill's states of the columns taken after
    // a rejoin, those `taken(column)` holds of.
    template <typename Taken>
    static void KeepStates(const Rejoin& rejoin, FillNote::Trail* trail, Taken&& taken)
    {
        if (trail == nullptr) return;
        trail->rejoined = true;
        TakeStates(*rejoin.states, rejoin.shift, *trail, taken);
    }

    // Columns between the states a fill keeps for a refill after an edit:
    // a refill goes on from the nearest state among the columns it takes,
    // so it fills about half this many more.
    static constexpr size_t StateSpacing = 32;
    // The values a note keeps of those states, at most, per template column:
    // of the first backward fill and of the forward fill after it (a phase
    // keeps the notes of all its reads, whose wide fills would keep hundreds
    // of rows a state).
    static constexpr size_t StateValuesPerColumn = 2;
    static constexpr size_t ForwardStateValuesPerColumn = 1;

    // The values a note keeps of a fill's states, at most, for a template of
    // J + 1 columns: `perColumn` a column, or for a short template a floor
    // that falls as the template grows. A refill goes on from the nearest
    // state before its edit and rejoins only at a state after it, and at one
    // or two values a column the states of a wide fill (hundreds of rows
    // each) lie hundreds of columns apart. The floor keeps them about four
    // times as close at 2.5 kb; from 5 kb on, where the phases' matrices
    // leave no room for more, the per-column cap is the larger.
    static size_t StateCap(size_t perColumn, size_t J)
    {
        return std::max(perColumn * (J + 1), perColumn * detail::StateFloor() / (J + 1));
    }

    // The agreement loop, on matrices just reset. With `note`, a first pair
    // that goes over the limit notes its backward fill's bands and those of
    // the forward fill after it; with `from` (such a note for this read and
    // these sites), the loop starts from them instead, as they are all that
    // the fills after them read of those three. With `edited` as well as
    // `note`, the first backward fill and the forward fill after it take the
    // columns they would make the same again from the note of the fill
    // before the edit.
    int FillAndAgree(const AbstractTemplate& tpl, ScaledMatrix& alpha, ScaledMatrix& beta, double tolerance,
                     FillNote* note, const std::vector<uint16_t>* from, const EditedTemplate* edited) const
    {
        const FillInputs in = FullFillInputs(tpl);
        const size_t I = in.I, J = in.J;

        const auto cells = static_cast<size_t>(static_cast<double>(I + 1) * 0.04 * static_cast<double>(J + 1) + 0.5);
        const size_t limit = std::max<size_t>(100, cells);

        const size_t noted = 4 * (J + 1);
        const bool resume = from != nullptr && from->size() == 2 * noted && alpha.Columns() == J + 1 &&
                            beta.Columns() == J + 1;
        if (resume) {
            beta.TakeBands(from->data());
            alpha.TakeBands(from->data() + noted);
        }

        // A first pair of fills that reaches the limit is replaced by three
        // more, which read only its bands: from the column where a fill
        // reaches the limit on, its values need no storage. All fills write
        // into pools of this thread's, which keep their size from read to
        // read; the matrices keep only what the last fills store.
        detail::LentFillPools lent(alpha, beta);
        bool replaced = resume;
        if (!resume) {
            // The first backward fill reads of beta only what the first
            // forward fill leaves in alpha when beta holds no bands: only
            // then can a refill take its columns, or this one be taken.
            const bool traced = note != nullptr && beta.FilledEntries() == 0;
            Forward(tpl, ScaledMatrix::Empty(), alpha, limit);
            // A matrix of too many rows notes nothing (and no refill takes from it).
            if (traced) alpha.NoteBands(note->firstForward);
            FillNote* const trail = traced && !note->firstForward.empty() ? note : nullptr;
            thread_local Rejoin backRejoin, forthRejoin;
            const Rejoin* const back =
                trail != nullptr && edited != nullptr ? BackwardRejoin(I, J, *edited, *trail, backRejoin) : nullptr;
            const bool taken = trail != nullptr && edited != nullptr &&
                               BackwardAfterEdit(tpl, alpha, beta, *edited, *trail, limit, back);
            if (!taken) {
                if (trail != nullptr) trail->backward.clear();
                Backward(tpl, alpha, beta, alpha.FilledEntries() >= limit ? 0 : limit,
                         trail != nullptr ? &trail->backward : nullptr, nullptr, back);
            }
            if (trail != nullptr) ThinStates(trail->backward, StateCap(StateValuesPerColumn, J));
            replaced = alpha.FilledEntries() >= limit || beta.FilledEntries() >= limit;
            if (replaced) {
                if (note != nullptr) note->bands.reserve(2 * noted);
                if (note != nullptr && !beta.NoteBands(note->bands)) note = nullptr;
                // Replaced by the third.
                const Rejoin* const forth =
                    note != nullptr && edited != nullptr ? ForwardRejoin(I, J, *edited, *note, forthRejoin) : nullptr;
                if (note == nullptr || edited == nullptr ||
                    !ForwardAfterEdit(tpl, beta, alpha, *edited, *note, forth))
                    Forward(tpl, beta, alpha, 0, note != nullptr ? &note->forward : nullptr, nullptr, forth);
                if (note != nullptr) {
                    ThinStates(note->forward, StateCap(ForwardStateValuesPerColumn, J));
                    alpha.NoteBands(note->bands);
                }
            }
        }
        int flipflops = 0;
        if (replaced) {
            Backward(tpl, alpha, beta, KeepAll);
            Forward(tpl, beta, alpha, KeepAll);
            flipflops = 3;
        }

        const double logMean = CounterWeightSum(I);
        double betaLL = 0.0;
        double diff = 0.0;
        while (true) {
            const double alphaLL = std::log(alpha.Get(I, J)) + alpha.TotalLogScale() + logMean;
            betaLL = std::log(beta.Get(0, 0)) + beta.TotalLogScale() + logMean;
            diff = std::abs(1.0 - alphaLL / betaLL);
            if (diff <= tolerance) break;
            if (flipflops % 2 == 0)
                Forward(tpl, beta, alpha, KeepAll);
            else
                Backward(tpl, alpha, beta, KeepAll);
            if (++flipflops == 6) break;
        }
        lent.Return();
        // A difference that is not a number never counts as agreement, but only
        // an infinite or undefined likelihood makes it a mismatch.
        if (diff > tolerance || !std::isfinite(betaLL)) throw Exception::AlphaBetaMismatch();
        return flipflops;
    }

    // The forward fill. Columns keep their values until the columns already
    // finished hold `keepUntil` entries in all; the later ones record only
    // their scales, used ranges and bands.
    // With `trail`, the state after every StateSpacing-th column goes into
    // it; with `start`, the fill goes on from there instead of from column 0,
    // keeping no values.
    void Forward(const AbstractTemplate& tpl, const ScaledMatrix& guide, ScaledMatrix& alpha, size_t keepUntil,
                 FillNote::Trail* trail = nullptr, const ColumnStart* start = nullptr,
                 const Rejoin* rejoin = nullptr) const
    {
        const auto [I, J, r, w] = FullFillInputs(tpl);

        // Column j-1 and column j of the fill.
        ColumnBuffers buffers(I);
        double* prev = buffers.Done();
        double* cur = buffers.Filling();
        size_t prevLo = 0, prevHi = 1;
        size_t hintBegin = 1, hintEnd = 1;
        double P = 1.0, D = 0.0;
        uint8_t prevCode = detail::CodeOfA;
        size_t first = 1;  // the first column of the loop

        // Every column is stored anew; the old ones' bands stay for banding.
        alpha.ClearEntries();
        if (start != nullptr) {
            start->Into(prev, prevLo, prevHi, hintBegin, hintEnd);
            const TemplateSite& site = tpl.Position(start->column - 1);
            P = site.Match;
            D = site.Skip;
            prevCode = site.Code;
            first = start->column + 1;
            keepUntil = 0;
        } else {
            prev[0] = 1.0;
            detail::StoreScaledColumn(alpha, 0, prev, 0, 1, 1.0, 0.0, ExpScoreDiff, 0 < keepUntil);
        }
        size_t filled = 1;  // entries of the columns finished

        double em[T::NumReadSymbols], ei[T::NumReadSymbols];
        const bool hardware = !detail::TinyProductsInIntegers();
        const double slow = ThresholdFloor();

        for (size_t j = first; j < J; ++j) {
            WidenByBand(guide, j, hintBegin, hintEnd);
            WidenByBand(alpha, j, hintBegin, hintEnd);

            const TemplateSite& site = tpl.Position(j - 1);
            const uint8_t curCode = tpl.Position(j).Code;
            const double R = site.Repeat, S = site.Stray;
            EmissionTables(prevCode, site.Code, site.Code, curCode, R, S, em, ei);
            const QuickInputs quick(hardware);

            double mx = 0.0;
            size_t end = hintBegin;
            if (hintBegin < I) {
                // The cell above and the diagonal one ride in registers from
                // row to row, so no row waits for the store of the one before.
                size_t i = hintBegin;
                bool more = true;
                double above = 0.0, diagonal = 0.0;  // cur[i - 1], prev[i - 1]
                if (i == 0) {
                    const double v = prev[0] * D;
                    cur[0] = v;
                    if (v > mx) mx = v;
                    more = 1 < I && (1 < hintEnd || v >= Threshold(mx, slow));
                    if (more) {
                        i = 1;
                        above = v;
                        diagonal = prev[0];
                    }
                } else {
                    above = cur[i - 1];
                    diagonal = prev[i - 1];
                }
                ZeroRuns zeros;
                while (more) {
                    const uint8_t c = r[i - 1];
                    const double left = prev[i];
                    const detail::CellInputs in(diagonal, above, left);
                    if (in.AllZero() && zeros.Allowed(P, D, w, em, ei)) {
                        // Rows i, i+1, ... are 0 while the previous column is;
                        // cur holds 0 there already.
                        const bool pass = 0.0 >= Threshold(mx, slow);
                        const size_t stop = std::min(I, hintEnd);
                        const size_t last = pass ? I - 1 : (stop > i + 1 ? stop - 1 : i);
                        const size_t k = detail::ZerosUpFrom(prev, i, last);
                        if (k == last) {
                            i = k;
                            more = false;
                        } else {
                            i = k + 1;
                            above = 0.0;
                            diagonal = 0.0;
                        }
                        continue;
                    }
                    double v;
                    if (quick.All(in)) {
                        v = diagonal * P * em[c] * w + above * ei[c] * w + left * D;
                    } else {
                        using detail::Product;
                        quick.Prepare(P, em, ei, w, D);
                        v = Product(quick.Diagonal(diagonal), diagonal, P, em[c], w) +
                            Product(quick.Read(above), above, ei[c], w) + Product(quick.Tpl(left), left, D);
                    }
                    cur[i] = v;
                    if (v > mx) mx = v;
                    if (i + 1 < I && (i + 1 < hintEnd || v >= Threshold(mx, slow))) {
                        ++i;
                        above = v;
                        diagonal = left;
                    } else {
                        more = false;
                    }
                }
                end = i + 1;
            }
            const size_t nextBegin = detail::FirstNotBelow(cur, hintBegin, end, Threshold(mx, slow));

            detail::StoreScaledColumn(alpha, j, cur, hintBegin, end, mx, alpha.LogScale(j - 1), ExpScoreDiff,
                                      filled < keepUntil);
            filled += end - hintBegin;

            // The buffer of column j-1 becomes that of column j+1: clear it.
            detail::ZeroRows(prev, prevLo, prevHi);
            std::swap(prev, cur);
            prevLo = hintBegin;
            prevHi = end;
            hintBegin = nextBegin;
            hintEnd = end;
            P = site.Match;
            D = site.Skip;
            prevCode = site.Code;
            NoteState(trail, j, prev, prevLo, prevHi, hintBegin, hintEnd);
            // Columns after j are the earlier fill's once they keep no values.
            if (rejoin != nullptr && filled >= keepUntil &&
                Rejoins(*rejoin, j, prev, prevLo, prevHi, hintBegin, hintEnd)) {
                const size_t o = static_cast<size_t>(static_cast<std::ptrdiff_t>(j) - rejoin->shift);
                alpha.TakeBands(rejoin->bands + 4 * (o + 1), j + 1, J - j);
                KeepStates(*rejoin, trail, [j](size_t c) { return c > j; });
                return;
            }
        }

        // The last read base is matched to the last template position.
        double v = 0.0;
        if (I > 0) {
            const uint8_t lastCode = tpl.Position(J - 1).Code;
            v = prev[I - 1] * Self().EmissionPr(MoveType::MATCH, r[I - 1], prevCode, lastCode) * w;
        }
        cur[I] = v;
        detail::StoreScaledColumn(alpha, J, cur, I, I + 1, std::max(v, 0.0), alpha.LogScale(J - 1), ExpScoreDiff,
                                  filled < keepUntil);
    }

    // The first backward fill of a refill after an edit, on a beta that
    // holds no bands, banded by the first forward fill in alpha (noted in
    // `trail`). Column j of that fill reads sites j - 1 and j, column j of
    // alpha and its own column j + 1: from the top down, the columns that
    // read sites the edit left as they were and the same of alpha as the
    // fill that noted `edited.before` are that fill's columns again. The fill
    // takes them from the note and goes on from the lowest state kept among
    // them, keeping no values. False where it cannot, or where it stays under
    // the agreement loop's limit (where the values count): beta is then as
    // good as reset.
    bool BackwardAfterEdit(const AbstractTemplate& tpl, const ScaledMatrix& alpha, ScaledMatrix& beta,
                           const EditedTemplate& edited, FillNote& trail, size_t limit, const Rejoin* rejoin) const
    {
        const size_t I = EncodedRead.size(), J = tpl.Length();
        const std::ptrdiff_t lastBefore = EarlierLastColumn(edited, &FillNote::backward, trail, 0, J);
        if (lastBefore < 0) return false;
        const FillNote& before = *edited.before;
        const std::ptrdiff_t shift = edited.shift;
        const auto old = [shift](size_t j) { return static_cast<std::ptrdiff_t>(j) - shift; };
        // Columns [c, J] are the earlier fill's [c - shift, J - shift].
        size_t c = J + 1;
        while (c > 1) {
            const size_t j = c - 1;
            const std::ptrdiff_t o = old(j);
            if (o < 0 || o > lastBefore || !KnownBand(before.bands.data(), static_cast<size_t>(o))) break;
            if (j < J && (j < edited.from + 1 || !SameNotedColumn(trail.firstForward.data(), j,
                                                                  before.firstForward.data(), static_cast<size_t>(o))))
                break;
            c = j;
        }
        const FillNote::ColumnState* from = nullptr;
        for (const auto& state : before.backward.states) {
            const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(state.column) + shift;
            if (k >= static_cast<std::ptrdiff_t>(c) && k < static_cast<std::ptrdiff_t>(J) &&
                (from == nullptr || state.column < from->column))
                from = &state;
        }
        if (from == nullptr || !Whole(before.backward, *from, I)) return false;
        const size_t k = from->column + static_cast<size_t>(shift);

        beta.TakeBands(before.bands.data() + 4 * static_cast<size_t>(old(k)), k, J + 1 - k);
        FillNote::Trail& kept = trail.backward;
        kept.clear();
        TakeStates(before.backward, shift, kept, [k](size_t c) { return c >= k; });
        const ColumnStart start = ColumnStart::Of(before.backward, *from, k);
        Backward(tpl, alpha, beta, 0, &kept, &start, rejoin);
        trail.takenColumns = J + 1 - k;
        if (alpha.FilledEntries() >= limit || beta.FilledEntries() >= limit) return true;
        trail.takenColumns = 0;
        beta.Reset(beta.Rows(), beta.Columns());
        return false;
    }

    // Where the first backward fill of a refill after an edit may rejoin the
    // fill before the edit below the edit: column j's state rejoins when
    // every column below it reads unchanged sites (j <= prefix) and the same
    // first forward bands as then. Null where none can.
    static const Rejoin* BackwardRejoin(size_t I, size_t J, const EditedTemplate& edited, const FillNote& note,
                                        Rejoin& out)
    {
        const std::ptrdiff_t lastBefore = EarlierLastColumn(edited, &FillNote::backward, note, 0, J);
        if (lastBefore < 0) return nullptr;
        const FillNote& before = *edited.before;
        const size_t top = std::min({edited.prefix, J - 1, static_cast<size_t>(lastBefore)});
        size_t c = 0;  // columns [0, c) read as they did
        for (; c < top; ++c) {
            if (!KnownBand(before.bands.data(), c)) break;
            if (c >= 1 && !SameNotedColumn(note.firstForward.data(), c, before.firstForward.data(), c)) break;
        }
        if (c < 1 || !out.Set(before.backward, before.bands.data(), 0, 1, c, J, I)) return nullptr;
        return &out;
    }

    // Where the forward fill that replaces the first pair, in a refill after
    // an edit, may rejoin the fill before the edit after the edit: column j's
    // state rejoins when every column after it reads unchanged sites
    // (j > from) and the same bands of the first pair as then. Null where
    // none can.
    static const Rejoin* ForwardRejoin(size_t I, size_t J, const EditedTemplate& edited, const FillNote& note,
                                       Rejoin& out)
    {
        const std::ptrdiff_t lastBefore = EarlierLastColumn(edited, &FillNote::forward, note, 4 * (J + 1), J);
        if (lastBefore < 0) return nullptr;
        const FillNote& before = *edited.before;
        const std::ptrdiff_t shift = edited.shift;
        const uint16_t* const replaced = ReplacingBands(before, lastBefore);
        if (!KnownBand(replaced, static_cast<size_t>(lastBefore))) return nullptr;
        size_t c = J;  // columns [c, J] read as they did
        while (c > 1) {
            const size_t x = c - 1;
            const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(x) - shift;
            if (x < edited.from + 2 || o < 1 || o >= lastBefore) break;
            const auto b = static_cast<size_t>(o);
            if (!KnownBand(replaced, b) || !SameNotedColumn(note.bands.data(), x, before.bands.data(), b) ||
                !SameNotedColumn(note.firstForward.data(), x, before.firstForward.data(), b))
                break;
            c = x;
        }
        const size_t first = std::max({c - 1, edited.from + 1, size_t{1}});
        if (first > J - 1 || !out.Set(before.forward, replaced, shift, first, J - 1, J, I)) return nullptr;
        return &out;
    }

    // The forward fill that replaces the first pair, in a refill after an
    // edit, banded by the first backward fill in `guide` and the first
    // forward one in alpha (both noted in `note`). Column j of that fill
    // reads sites j - 2 to j, column j of each of those two fills and its
    // own column j - 1: up to the first edit, the columns that read the same
    // as in the fill that noted `edited.before` are that fill's columns
    // again. The fill takes them from the note and goes on from the highest
    // state kept among them; false where it cannot.
    bool ForwardAfterEdit(const AbstractTemplate& tpl, const ScaledMatrix& guide, ScaledMatrix& alpha,
                          const EditedTemplate& edited, FillNote& note, const Rejoin* rejoin) const
    {
        const size_t I = EncodedRead.size(), J = tpl.Length();
        const std::ptrdiff_t lastBefore = EarlierLastColumn(edited, &FillNote::forward, note, 4 * (J + 1), J);
        if (lastBefore < 0) return false;
        const FillNote& before = *edited.before;
        const uint16_t* const replaced = ReplacingBands(before, lastBefore);
        // Columns [0, c) are the earlier fill's, with known bands.
        const size_t last = std::min({J, static_cast<size_t>(lastBefore) + 1, edited.prefix});
        size_t c = 0;
        for (; c < last; ++c) {
            if (!KnownBand(replaced, c)) break;
            if (c >= 1 && (!SameNotedColumn(note.bands.data(), c, before.bands.data(), c) ||
                           !SameNotedColumn(note.firstForward.data(), c, before.firstForward.data(), c)))
                break;
        }
        const FillNote::ColumnState* from = nullptr;
        for (const auto& state : before.forward.states)
            if (state.column >= 1 && state.column < c && (from == nullptr || state.column > from->column))
                from = &state;
        if (from == nullptr || !Whole(before.forward, *from, I)) return false;
        const size_t k = from->column;

        alpha.TakeBands(replaced, 0, k + 1);
        FillNote::Trail& kept = note.forward;
        kept.clear();
        TakeStates(before.forward, 0, kept, [k](size_t c) { return c <= k; });
        const ColumnStart start = ColumnStart::Of(before.forward, *from, k);
        Forward(tpl, guide, alpha, 0, &kept, &start, rejoin);
        note.takenForwardColumns = k + 1;
        return true;
    }

    // Keeps the states of `note`, from the top column down, at least
    // StateSpacing x 2^m columns apart for the least m that leaves them at
    // most `cap` values: a phase keeps the notes of all its reads, and the
    // wide fills would keep hundreds of rows a state.
    static void ThinStates(FillNote::Trail& note, size_t cap)
    {
        if (note.values.size() <= cap) return;
        std::vector<FillNote::ColumnState> states;
        std::sort(note.states.begin(), note.states.end(),
                  [](const auto& a, const auto& b) { return a.column > b.column; });
        for (size_t spacing = 2 * StateSpacing;; spacing *= 2) {
            states.clear();
            size_t kept = 0;
            for (const auto& state : note.states) {
                if (!states.empty() && states.back().column < state.column + spacing) continue;
                states.push_back(state);
                kept += state.hi - state.lo;
            }
            if (kept <= cap || states.size() <= 1) break;
        }
        std::vector<double> values;
        values.reserve(cap);
        for (auto& state : states) {
            const double* v = note.values.data() + state.offset;
            state.offset = values.size();
            values.insert(values.end(), v, v + (state.hi - state.lo));
        }
        note.states = std::move(states);
        note.values = std::move(values);
    }


    // The backward fill, keeping values as Forward does. With `trail`, the
    // state after every StateSpacing-th column goes into it; with `start`,
    // the fill goes on from there instead of from column J, keeping no
    // values.
    void Backward(const AbstractTemplate& tpl, const ScaledMatrix& guide, ScaledMatrix& beta, size_t keepUntil,
                  FillNote::Trail* trail = nullptr, const ColumnStart* start = nullptr,
                  const Rejoin* rejoin = nullptr) const
    {
        const auto [I, J, r, w] = FullFillInputs(tpl);

        // Column j+1 ("next") and column j of the fill.
        ColumnBuffers buffers(I);
        double* next = buffers.Done();
        double* cur = buffers.Filling();
        size_t nextLo = I, nextHi = I + 1;
        size_t hintBegin = I, hintEnd = I;
        size_t top = J - 1;  // the first column of the loop

        beta.ClearEntries();
        if (start != nullptr) {
            start->Into(next, nextLo, nextHi, hintBegin, hintEnd);
            top = start->column - 1;
            keepUntil = 0;
        } else {
            next[I] = 1.0;
            detail::StoreScaledColumn(beta, J, next, I, I + 1, 1.0, detail::PreviousLogScale(beta, J), ExpScoreDiff,
                                      0 < keepUntil);
        }
        size_t filled = 1;  // entries of the columns finished

        double em[T::NumReadSymbols], ei[T::NumReadSymbols];
        uint8_t nextCode = tpl.Position(top).Code;
        const bool hardware = !detail::TinyProductsInIntegers();
        const double slow = ThresholdFloor();

        for (size_t j = top; j >= 1; --j) {
            WidenByBand(guide, j, hintBegin, hintEnd);
            WidenByBand(beta, j, hintBegin, hintEnd);
            // Row I exists only in the last column.
            const size_t bandEnd = std::min(hintEnd, I);

            const TemplateSite& site = tpl.Position(j - 1);
            const uint8_t curCode = nextCode;
            const double M = site.Match, R = site.Repeat, S = site.Stray, D = site.Skip;
            EmissionTables(site.Code, curCode, site.Code, curCode, R, S, em, ei);
            const QuickInputs quick(hardware);

            double mx = 0.0;
            size_t first = 1;
            bool computed = false;
            if (bandEnd >= 2) {
                size_t i = bandEnd - 1;
                // As in the forward fill: neighbours in registers.
                double below = cur[i + 1], diagonal = next[i + 1];
                ZeroRuns zeros;
                while (true) {
                    const uint8_t c = r[i];
                    const detail::CellInputs in(diagonal, below, next[i]);
                    if (in.AllZero() && zeros.Allowed(M, D, w, em, ei)) {
                        // Rows i, i-1, ... are 0 while the next column is;
                        // cur holds 0 there already.
                        const bool pass = 0.0 >= Threshold(mx, slow);
                        const size_t last = pass ? 1 : std::min(i, std::max<size_t>(1, hintBegin));
                        const size_t k = detail::ZerosDownFrom(next, i, last);
                        if (k == last) {
                            i = k;
                            break;
                        }
                        i = k - 1;
                        below = 0.0;
                        diagonal = 0.0;
                        continue;
                    }
                    // Only column J holds row I, so the match from row I + 1 is 0
                    // unless j + 1 = J; it has no transition factor.
                    const bool inner = i + 1 < I;
                    const double right = next[i];
                    double v;
                    if (quick.All(in)) {
                        const double match = inner ? diagonal * M * em[c] * w : diagonal * em[c] * w;
                        v = match + below * ei[c] * w + right * D;
                    } else {
                        using detail::Product;
                        quick.Prepare(M, em, ei, w, D, true);
                        const bool fast = quick.Diagonal(diagonal);
                        const double match =
                            inner ? Product(fast, diagonal, M, em[c], w) : Product(fast, diagonal, em[c], w);
                        v = match + Product(quick.Read(below), below, ei[c], w) + Product(quick.Tpl(right), right, D);
                    }
                    cur[i] = v;
                    if (v > mx) mx = v;
                    if (i - 1 >= 1 && (i - 1 >= hintBegin || v >= Threshold(mx, slow))) {
                        --i;
                        below = v;
                        diagonal = right;
                    } else {
                        break;
                    }
                }
                first = i;
                computed = true;
            }
            const double threshold = Threshold(mx, slow);
            size_t nextEnd = bandEnd;
            if (computed) {
                while (nextEnd > first && cur[nextEnd - 1] < threshold)
                    --nextEnd;
            }
            const size_t usedBegin = computed ? first : std::min<size_t>(1, bandEnd);

            detail::StoreScaledColumn(beta, j, cur, usedBegin, bandEnd, mx, beta.LogScale(j + 1), ExpScoreDiff,
                                      filled < keepUntil);
            if (bandEnd > usedBegin) filled += bandEnd - usedBegin;

            detail::ZeroRows(next, nextLo, nextHi);
            std::swap(next, cur);
            nextLo = usedBegin;
            nextHi = bandEnd;
            hintBegin = computed ? first : 1;
            hintEnd = computed ? nextEnd : bandEnd;
            nextCode = site.Code;
            NoteState(trail, j, next, nextLo, nextHi, hintBegin, hintEnd);
            // Columns below j are the earlier fill's once they keep no
            // values (which also makes this fill one to be replaced).
            if (rejoin != nullptr && filled >= keepUntil &&
                Rejoins(*rejoin, j, next, nextLo, nextHi, hintBegin, hintEnd)) {
                beta.TakeBands(rejoin->bands, 0, j);
                KeepStates(*rejoin, trail, [j](size_t c) { return c < j; });
                return;
            }
        }

        // The first read base is matched to the first template position.
        double v = 0.0;
        if (I > 0) v = Self().EmissionPr(MoveType::MATCH, r[0], detail::CodeOfA, nextCode) * w * next[1];
        cur[0] = v;
        detail::StoreScaledColumn(beta, 0, cur, 0, 1, std::max(v, 0.0), beta.Columns() > 1 ? beta.LogScale(1) : 0.0,
                                  ExpScoreDiff, filled < keepUntil);
    }

public:
    double JoinForwardBackward(const AbstractTemplate& tpl, const ScaledMatrix& alpha, size_t a,
                               const ScaledMatrix& beta, size_t b, size_t t) const override
    {
        size_t lo = std::numeric_limits<size_t>::max(), hi = 0;
        if (a >= 1) WidenByUsedRows(alpha, a - 1, lo, hi);
        if (a >= 2) WidenByUsedRows(alpha, a - 2, lo, hi);
        WidenByUsedRows(beta, b, lo, hi);
        WidenByUsedRows(beta, b + 1, lo, hi);

        double sum = 0.0;
        if (a >= 1 && t >= 2 && lo < hi)
            sum = JoinSum(tpl, t, detail::StoredColumn(alpha, a - 1), detail::StoredColumn(beta, b), lo, hi);

        double alphaScale = 0.0;
        if (alpha.GetDirection() == ScaledMatrix::FORWARD)
            alphaScale = a > 0 ? alpha.LogScale(a - 1) : 0.0;
        else
            alphaScale = alpha.LogScale(0) - (a < alpha.Columns() ? alpha.LogScale(a) : 0.0);
        return std::log(sum) + alphaScale + BetaJoinScale(beta, b);
    }

    void ExtendForward(const AbstractTemplate& tpl, const ScaledMatrix& alpha, size_t beginColumn,
                       ScaledMatrix& ext, size_t numColumns) const override
    {
        if (numColumns == 0 || beginColumn == 0) return;
        const FillInputs in = Inputs(tpl);
        const auto [I, J, r, w] = in;
        const SparseMatrix::Range rows = ExtensionRows(alpha, beginColumn, numColumns, I);
        const size_t lo = rows.first, hi = rows.second;

        ForwardColumn col;
        ext.ClearEntries();
        for (size_t e = 0; e < numColumns; ++e) {
            const size_t j = beginColumn + e;
            if (j > J || e >= ext.Columns()) break;
            double* const out = ext.BeginColumn(e, lo, hi);
            SetUpForwardColumn(tpl, j, j < J, col);
            // Read after BeginColumn, which may move the pool.
            const detail::StoredColumn left(e == 0 ? alpha : ext, e == 0 ? j - 1 : e - 1);

            double mx = 0.0;
            if (j < J) {
                const ForwardColumn* cols[1] = {&col};
                double* outs[1] = {out};
                ForwardRows<1>(in, cols, &left, lo, hi, outs, &mx);
            } else if (I > 0 && lo <= I && I < hi) {
                // The last column: only the last read base, matched.
                const double v =
                    left.At(I - 1) * Self().EmissionPr(MoveType::MATCH, r[I - 1], col.prevCode, col.code) * w;
                out[I - lo] = v;
                mx = std::max(mx, v);
            }
            detail::FinishExtensionColumn(ext, e, out, lo, hi, mx);
        }
    }

    void ExtendForwardAndJoin(const MutatedTemplate* const* views, size_t n, const ScaledMatrix& alpha, size_t c,
                              const ScaledMatrix& beta, const size_t* betaColumns, const size_t* tplColumns,
                              ScaledMatrix& ext, std::vector<double>& scratch, double* out) const override
    {
        if (n == 0) return;
        const FillInputs in = Inputs(*views[0]);
        // Side by side only where both columns are inner ones of every view
        // and have rows.
        bool inner = n <= MaxViews && c >= 2 && c < alpha.Columns() && ext.Columns() >= 2;
        for (size_t k = 0; k < n && inner; ++k)
            inner = c + 1 < views[k]->Length();
        SparseMatrix::Range rows{0, 0};
        if (inner) {
            rows = ExtensionRows(alpha, c, 2, in.I);
            inner = rows.first < rows.second;
        }
        if (!inner) {
            AbstractRecursor::ExtendForwardAndJoin(views, n, alpha, c, beta, betaColumns, tplColumns, ext, scratch,
                                                   out);
            return;
        }
        const size_t need = (2 * n + 1) * (rows.second - rows.first + 1);
        if (scratch.size() < need) scratch.resize(need);
        const Lanes lanes{views, alpha, c, beta, betaColumns, tplColumns, rows, scratch.data(), out};
        ForwardAndJoinSideBySide(in, lanes, n);
    }

    void ExtendBackward(const AbstractTemplate& tpl, const ScaledMatrix& beta, size_t lastColumn,
                        ScaledMatrix& ext, int32_t lengthDiff) const override
    {
        const auto [I, J, r, w] = Inputs(tpl);
        const int64_t L = static_cast<int64_t>(lastColumn);
        const int64_t top = L + lengthDiff;
        if (top < 0 || I == 0 || lastColumn >= beta.Columns()) return;

        const size_t R0 = lastColumn + 1 < beta.Columns() ? lastColumn + 1 : lastColumn;
        size_t hi = std::min(beta.UsedRowRange(R0).second, I);
        size_t lo = beta.UsedRowRange(R0).first;
        // Down to column 0: after a deletion near the start the rows the
        // shortened template needs may lie above every band of the columns
        // the deletion removed.
        for (int64_t c = L; c >= 0; --c)
            lo = std::min(lo, beta.UsedRowRange(static_cast<size_t>(c)).first);
        if (lo > hi) lo = hi;

        // Per read symbol, the factors of the row below and of the diagonal,
        // each in the order of the recursion's own products.
        double stray[T::NumReadSymbols], repeat[T::NumReadSymbols], match[T::NumReadSymbols];
        ext.ClearEntries();
        for (int64_t ec = top; ec >= 1; --ec) {
            const auto e = static_cast<size_t>(ec);
            if (e >= J || e >= ext.Columns()) continue;
            double* const out = ext.BeginColumn(e, lo, hi);
            const TemplateSite& site = tpl.Position(e - 1);
            const uint8_t curCode = tpl.Position(e).Code;
            const double M = site.Match, R = site.Repeat, S = site.Stray, D = site.Skip;
            const double* const emS = Emissions(MoveType::STRAY, site.Code, curCode, stray);
            const double* const emR = Emissions(MoveType::REPEAT, site.Code, curCode, repeat);
            const double* const emM = Emissions(MoveType::MATCH, site.Code, curCode, match);
            for (size_t k = 0; k < T::NumReadSymbols; ++k) {
                stray[k] = w * emS[k] * S;
                repeat[k] = emR[k] * w * R;
                match[k] = emM[k] * w;
            }
            // Read after BeginColumn, which may move the pool.
            const detail::StoredColumn right(ec == top ? beta : ext, ec == top ? lastColumn + 1 : e + 1);

            // Row i from the right column's rows i and i+1 (diagonal) and the
            // row below; row 0 stays 0. (A lambda may not capture the
            // structured binding r itself before C++20.)
            const uint8_t* const read = r;
            auto cell = [&](auto interior, size_t i, double same, double diagonal, double below) {
                constexpr bool inner = decltype(interior)::value;
                if (!inner && i == 0) return 0.0;
                const uint8_t c = read[i];
                return same * D + stray[c] * below + repeat[c] * below + match[c] * diagonal * M;
            };
            // Interior: rows from 1 whose rows i and i+1 of the right column
            // are both stored.
            size_t from = std::max({lo, size_t{1}, right.begin});
            size_t to = std::min(hi, right.end > 0 ? right.end - 1 : 0);
            if (from > to) from = to = lo;
            double mx = 0.0;
            double below = 0.0;  // ext(i + 1, e) before scaling
            size_t i = hi;
            for (; i > to; --i) {
                below = cell(std::false_type{}, i - 1, right.At(i - 1), right.At(i), below);
                out[i - 1 - lo] = below;
                mx = std::max(mx, below);
            }
            const double* const x = right.v;
            for (; i > from; --i) {
                below = cell(std::true_type{}, i - 1, x[i - 1 - right.begin], x[i - right.begin], below);
                out[i - 1 - lo] = below;
                mx = std::max(mx, below);
            }
            for (; i > lo; --i) {
                below = cell(std::false_type{}, i - 1, right.At(i - 1), right.At(i), below);
                out[i - 1 - lo] = below;
                mx = std::max(mx, below);
            }
            detail::FinishExtensionColumn(ext, e, out, lo, hi, mx);
        }

        ext.BeginColumn(0, 0, 1);
        const double X = top == 0 ? beta.Get(1, lastColumn + 1) : ext.Get(1, 1);
        const uint8_t firstCode = tpl.Position(0).Code;
        ext.Set(0, 0, Self().EmissionPr(MoveType::MATCH, r[0], detail::CodeOfA, firstCode) * w * X);
        FinishFirstColumn(ext);
    }

    // One code per read base; the model's recursor fills it at construction.
    std::vector<uint8_t> EncodedRead;

private:
    const T& Self() const { return static_cast<const T&>(*this); }

    // The column filled last and the one being filled, mirrored in
    // zero-padded buffers of I + 2 rows so that the row loops read their
    // neighbours without range checks. The fills clear the rows a column
    // wrote once the next column is done with them, so a column starts on a
    // buffer of zeros.
    class ColumnBuffers
    {
    public:
        explicit ColumnBuffers(size_t I) : a_(I + 2, 0.0), b_(I + 2, 0.0) {}
        double* Done() { return a_.data(); }
        double* Filling() { return b_.data(); }

    private:
        std::vector<double> a_, b_;
    };

    // What every fill reads: the number of read bases I, the template
    // length J, the read's codes and the counter weight.
    struct FillInputs
    {
        size_t I;
        size_t J;
        const uint8_t* r;
        double w;
    };

    FillInputs Inputs(const AbstractTemplate& tpl) const
    {
        return FillInputs{EncodedRead.size(), tpl.Length(), EncodedRead.data(), Self().CounterWeight};
    }

    // The inputs of a whole-matrix fill, which needs a template position.
    FillInputs FullFillInputs(const AbstractTemplate& tpl) const
    {
        const FillInputs in = Inputs(tpl);
        if (in.J == 0) throw std::runtime_error("template length is 0, invalid state!");
        return in;
    }

    // How many columns ExtendForwardAndJoin fills side by side: enough
    // recursions to overlap the latency of each one's chain of rows.
    static constexpr size_t MaxLanes = 4;

    // Inputs of a cell that the hardware multiplies by their factors at full
    // speed. A cell whose inputs are each 0 or at least 2^-900 is quick, as
    // are all unless `hardware` is false. Once a column meets a cell that is
    // not, each move gets a floor of its own, found from the column's
    // factors in the order the cell multiplies them: the diagonal's by the
    // match transition (where there is one), the match emission and the
    // counter weight; the neighbour's along the read by the insertion
    // emission and the counter weight; the one along the template by the
    // deletion transition. Only inputs below their move's floor are then
    // multiplied in integers.
    struct QuickInputs
    {
        QuickInputs() = default;
        explicit QuickInputs(bool hardware) : floor(hardware ? 0 : detail::QuickFloor) {}
        bool All(double diagonal, double read, double tpl) const
        {
            return detail::AllQuick(diagonal, read, tpl, floor);
        }
        bool All(const detail::CellInputs& in) const { return in.AllQuick(floor); }
        // Finds the floors of the moves unless found before; `matchOnly`
        // also covers rows whose diagonal move has no transition factor.
        void Prepare(double match, const double* em, const double* ei, double w, double skip,
                     bool matchOnly = false) const
        {
            if (!prepared) Find(match, em, ei, w, skip, matchOnly);
        }
        // Out of line: the fills' row loops stay small.
        [[gnu::noinline]] void Find(double match, const double* em, const double* ei, double w, double skip,
                                    bool matchOnly) const
        {
            detail::ChainFloor diagonal, read, tpl;
            diagonal.Times(match);
            diagonal.Times(em, T::NumReadSymbols);
            diagonal.Times(w);
            read.Times(ei, T::NumReadSymbols);
            read.Times(w);
            tpl.Times(skip);
            diagonalFloor = diagonal.Floor();
            if (matchOnly) {
                detail::ChainFloor plain;
                plain.Times(em, T::NumReadSymbols);
                plain.Times(w);
                diagonalFloor = std::max(diagonalFloor, plain.Floor());
            }
            readFloor = read.Floor();
            tplFloor = tpl.Floor();
            prepared = true;
        }
        bool Diagonal(double x) const { return detail::Quick(x, diagonalFloor); }
        bool Read(double x) const { return detail::Quick(x, readFloor); }
        bool Tpl(double x) const { return detail::Quick(x, tplFloor); }

        uint64_t floor = 0;
        mutable bool prepared = false;
        mutable uint64_t diagonalFloor = 0, readFloor = 0, tplFloor = 0;
    };

    // What a forward extension column j < J reads besides its neighbours:
    // the site before it (P, D, its code), its own site's code and the
    // emission tables of its read symbols.
    struct ForwardColumn
    {
        size_t j = 0;
        double P = 1.0, D = 0.0;
        uint8_t prevCode = detail::CodeOfA, code = 0;
        double em[T::NumReadSymbols], ei[T::NumReadSymbols];
        QuickInputs quick;
    };

    void SetUpForwardColumn(const AbstractTemplate& tpl, size_t j, bool tables, ForwardColumn& col) const
    {
        const detail::ColumnSites sites{j >= 2 ? &tpl.Position(j - 2) : nullptr, &tpl.Position(j - 1),
                                        tables ? tpl.Position(j).Code : uint8_t{0}};
        SetUpForwardColumn(sites, j, tables, col);
    }

    void SetUpForwardColumn(const detail::ColumnSites& sites, size_t j, bool tables, ForwardColumn& col) const
    {
        const TemplateSite& site = *sites.site;
        col.j = j;
        col.code = site.Code;
        col.prevCode = detail::CodeOfA;
        col.P = 1.0;
        col.D = 0.0;
        if (sites.before != nullptr) {
            const TemplateSite& before = *sites.before;
            col.prevCode = before.Code;
            col.P = before.Match;
            col.D = before.Skip;
        }
        if (tables) {
            EmissionTables(col.prevCode, site.Code, site.Code, sites.nextCode, site.Repeat, site.Stray, col.em,
                           col.ei);
            col.quick = QuickInputs(!detail::TinyProductsInIntegers());
        }
    }

    // Row i of a forward extension column from the left column's rows i-1
    // (diagonal) and i, and the row above; the inner rows (2 .. I-1 of a
    // column past the first) have all three moves.
    template <bool Inner>
    [[gnu::always_inline]] static double ForwardCell(const FillInputs& in, const ForwardColumn& col, size_t i,
                                                     double diagonal, double same, double above)
    {
        double v = 0.0;
        if (Inner || i < in.I) {
            if (!col.quick.All(diagonal, above, same)) return TinyForwardCell<Inner>(in, col, i, diagonal, same, above);
            if (Inner || i >= 1) v += diagonal * col.P * col.em[in.r[i - 1]] * in.w;
            if (Inner || i >= 2) v += above * col.ei[in.r[i - 1]] * in.w;
            if (Inner || col.j >= 2) v += same * col.D;
        }
        return v;
    }

    // ForwardCell (of a row below I) where an input is tiny.
    template <bool Inner>
    [[gnu::noinline]] static double TinyForwardCell(const FillInputs& in, const ForwardColumn& col, size_t i,
                                                    double diagonal, double same, double above)
    {
        using detail::Product;
        const QuickInputs& quick = col.quick;
        quick.Prepare(col.P, col.em, col.ei, in.w, col.D);
        double v = 0.0;
        if (Inner || i >= 1) v += Product(quick.Diagonal(diagonal), diagonal, col.P, col.em[in.r[i - 1]], in.w);
        if (Inner || i >= 2) v += Product(quick.Read(above), above, col.ei[in.r[i - 1]], in.w);
        if (Inner || col.j >= 2) v += Product(quick.Tpl(same), same, col.D);
        return v;
    }

    // Rows [lo, hi) of N forward extension columns of one j < J, each from
    // its own left column, into outs[k]; raises mx[k] to each one's
    // maximum. The rows where every left column stores rows i-1 and i are
    // walked through their pointers, the N recursions side by side.
    template <size_t N>
    void ForwardRows(const FillInputs& in, const ForwardColumn* const* cols, const detail::StoredColumn* lefts,
                     size_t lo, size_t hi, double* const* outs, double* mx) const
    {
        size_t from = std::max(lo, size_t{2}), to = std::min(hi, in.I);
        for (size_t k = 0; k < N; ++k) {
            from = std::max(from, lefts[k].begin + 1);
            to = std::min(to, lefts[k].end);
        }
        if (cols[0]->j < 2 || from > to) from = to = hi;  // no inner rows
        // Row i - 1 of each column before scaling, and each one's maximum so
        // far, kept apart from anything whose address is taken so that they
        // stay in registers.
        double above[N], top[N];
        for (size_t k = 0; k < N; ++k) {
            above[k] = 0.0;
            top[k] = mx[k];
        }
        // The rows before the inner ones, the inner ones, the rows after.
        size_t i = lo;
        for (size_t end = from; i < hi; end = hi) {
            for (; i < end; ++i) {
#pragma GCC unroll 4
                for (size_t k = 0; k < N; ++k) {
                    above[k] = ForwardCell<false>(in, *cols[k], i, lefts[k].At(i - 1), lefts[k].At(i), above[k]);
                    outs[k][i - lo] = above[k];
                    top[k] = std::max(top[k], above[k]);
                }
            }
            for (; i < to; ++i) {
#pragma GCC unroll 4
                for (size_t k = 0; k < N; ++k) {
                    const detail::StoredColumn& l = lefts[k];
                    above[k] = ForwardCell<true>(in, *cols[k], i, l.v[i - 1 - l.begin], l.v[i - l.begin], above[k]);
                    outs[k][i - lo] = above[k];
                    top[k] = std::max(top[k], above[k]);
                }
            }
        }
        for (size_t k = 0; k < N; ++k)
            mx[k] = top[k];
    }

    // The rows of a forward extension of numColumns columns from column
    // beginColumn of alpha: from the first used row of that column to the
    // last of it and the columns after, within the I + 1 rows.
    static SparseMatrix::Range ExtensionRows(const ScaledMatrix& alpha, size_t beginColumn, size_t numColumns,
                                             size_t I)
    {
        const size_t lo = alpha.UsedRowRange(beginColumn).first;
        size_t hi = 0;
        for (size_t c = beginColumn; c <= beginColumn + numColumns && c < alpha.Columns(); ++c)
            hi = std::max(hi, alpha.UsedRowRange(c).second);
        return {lo, std::min(hi, I + 1)};
    }

    static void WidenByUsedRows(const ScaledMatrix& m, size_t col, size_t& lo, size_t& hi)
    {
        if (col >= m.Columns()) return;
        const auto range = m.UsedRowRange(col);
        lo = std::min(lo, range.first);
        hi = std::max(hi, range.second);
    }

    // The log scale of beta's side of a join at its column b.
    static double BetaJoinScale(const ScaledMatrix& beta, size_t b)
    {
        if (beta.GetDirection() == ScaledMatrix::BACKWARD) return beta.LogScale(b);
        return (beta.Columns() > 0 ? beta.LogScale(beta.Columns() - 1) : 0.0) - (b > 0 ? beta.LogScale(b - 1) : 0.0);
    }

    // The sum of a join over rows [lo, hi) across template position t - 2
    // from the alpha column `left` to the beta column `right`.
    template <typename Tpl>
    double JoinSum(const Tpl& tpl, size_t t, const detail::StoredColumn& left, const detail::StoredColumn& right,
                   size_t lo, size_t hi) const
    {
        const size_t I = EncodedRead.size();
        const double w = Self().CounterWeight;
        const TemplateSite& site = detail::SiteOf(tpl, t - 2);
        const uint8_t curCode = detail::SiteOf(tpl, t - 1).Code;
        const double M = site.Match, D = site.Skip;
        double match[T::NumReadSymbols];  // the first product of the match term
        const double* const em = Emissions(MoveType::MATCH, site.Code, curCode, match);
        detail::ScaledRow(em, w, T::NumReadSymbols, match);
        auto term = [&](auto interior, size_t i, double l, double same, double diagonal) {
            constexpr bool inner = decltype(interior)::value;
            double matched = 0.0;
            if (inner || i < I) matched = match[EncodedRead[i]] * l * M * diagonal;
            return matched + l * D * same;
        };
        // Interior: rows below I whose alpha row and beta rows i, i+1 are
        // all stored.
        size_t from = std::max({lo, left.begin, right.begin});
        size_t to = std::min({hi, I, left.end, right.end > 0 ? right.end - 1 : 0});
        if (from > to) from = to = hi;
        double sum = 0.0;
        size_t i = lo;
        for (; i < from; ++i)
            sum += term(std::false_type{}, i, left.At(i), right.At(i), right.At(i + 1));
        for (; i < to; ++i)
            sum += term(std::true_type{}, i, left.v[i - left.begin], right.v[i - right.begin],
                        right.v[i + 1 - right.begin]);
        for (; i < hi; ++i)
            sum += term(std::false_type{}, i, left.At(i), right.At(i), right.At(i + 1));
        return sum;
    }

    // The inputs of ExtendForwardAndJoin once it has found its rows and
    // room for 2 x n columns of them.
    struct Lanes
    {
        const MutatedTemplate* const* views;
        const ScaledMatrix& alpha;
        size_t c;
        const ScaledMatrix& beta;
        const size_t* betaColumns;
        const size_t* tplColumns;
        SparseMatrix::Range rows;
        double* scratch;
        double* out;
    };

    // Rows [lo, hi) of the m columns cols[0 .. m), up to MaxLanes at a time.
    void ForwardRowsByLanes(const FillInputs& in, const ForwardColumn* const* cols,
                            const detail::StoredColumn* lefts, size_t m, size_t lo, size_t hi, double* const* outs,
                            double* mx) const
    {
        for (size_t s = 0; s < m; s += MaxLanes) {
            switch (std::min(MaxLanes, m - s)) {
                case 1: ForwardRows<1>(in, cols + s, lefts + s, lo, hi, outs + s, mx + s); break;
                case 2: ForwardRows<2>(in, cols + s, lefts + s, lo, hi, outs + s, mx + s); break;
                case 3: ForwardRows<3>(in, cols + s, lefts + s, lo, hi, outs + s, mx + s); break;
                default: ForwardRows<4>(in, cols + s, lefts + s, lo, hi, outs + s, mx + s); break;
            }
        }
    }

    // The two forward columns of n views, each scaled as a fill's column is,
    // then each one's join: the values ExtendForward and JoinForwardBackward
    // give one view at a time. A position's insertion and substitution of
    // one base (and often the deletion after it) have the same first column,
    // and in a run of one base the same second one too: each distinct column
    // is filled once, side by side with the others.
    void ForwardAndJoinSideBySide(const FillInputs& in, const Lanes& x, size_t n) const
    {
        const size_t lo = x.rows.first, hi = x.rows.second, rows = hi - lo;
        const size_t c = x.c;
        // A call fills a few of its MaxViews columns of each kind; only those
        // are made.
        detail::Unmade<ForwardColumn, MaxViews> firstRoom, secondRoom;
        ForwardColumn* const first = firstRoom.at;
        ForwardColumn* const second = secondRoom.at;
        // Per view, the index of the filled column it reads (of the first
        // columns, then of the second ones); per filled column, its view.
        size_t firstOf[MaxViews], secondOf[MaxViews], firstView[MaxViews], secondView[MaxViews];
        size_t firsts = 0, seconds = 0;
        const ForwardColumn* cols[MaxViews];
        double* outs[MaxViews];
        double* firstValues[MaxViews];
        detail::Unmade<detail::StoredColumn, MaxViews> leftRoom;
        detail::StoredColumn* const lefts = leftRoom.at;
        double mx[MaxViews], scale0[MaxViews], scale1[MaxViews];

        // Each view's sites at c - 2 .. c + 1 (c >= 2, and c + 1 is below
        // its length), read once.
        detail::ColumnSites firstSites[MaxViews], secondSites[MaxViews];
        for (size_t k = 0; k < n; ++k) {
            const MutatedTemplate& v = *x.views[k];
            const TemplateSite* const site = &v.SiteAt(c);
            firstSites[k] = detail::ColumnSites{&v.SiteAt(c - 2), &v.SiteAt(c - 1), site->Code};
            secondSites[k] = detail::ColumnSites{firstSites[k].site, site, v.SiteAt(c + 1).Code};
        }

        // The scratch holds alpha's column c - 1 over rows [lo - 1, hi), 0
        // where alpha stores nothing, then every filled column after a 0
        // for row lo - 1: each column's left then has every row the rows
        // [lo, hi) read, and they need no range test.
        const size_t stride = rows + 1;
        // The column whose row lo lies at `rowLo`, with row lo - 1 (if any)
        // just before it.
        const auto fromRowAbove = [lo, hi](double* rowLo) {
            return lo > 0 ? detail::StoredColumn(rowLo - 1, lo - 1, hi) : detail::StoredColumn(rowLo, lo, hi);
        };
        detail::StoredColumn shared(x.alpha, c - 1);
        if (lo > 0) {
            double* const padded = x.scratch;
            for (size_t i = lo - 1; i < hi; ++i)
                padded[i - (lo - 1)] = shared.At(i);
            shared = fromRowAbove(padded + 1);
        }
        for (size_t k = 0; k < n; ++k) {
            size_t f = 0;
            while (f < firsts && !firstSites[firstView[f]].Same(firstSites[k]))
                ++f;
            firstOf[k] = f;
            if (f < firsts) continue;
            firstView[firsts] = k;
            SetUpForwardColumn(firstSites[k], c, true, *::new (static_cast<void*>(first + firsts)) ForwardColumn);
            cols[firsts] = &first[firsts];
            outs[firsts] = x.scratch + (1 + firsts) * stride + 1;
            outs[firsts][-1] = 0.0;
            ::new (static_cast<void*>(lefts + firsts)) detail::StoredColumn(shared);
            mx[firsts] = 0.0;
            ++firsts;
        }
        ForwardRowsByLanes(in, cols, lefts, firsts, lo, hi, outs, mx);
        for (size_t f = 0; f < firsts; ++f) {
            scale0[f] = detail::ScaleRowsInPlace(outs[f], rows, mx[f], 0.0);
            firstValues[f] = outs[f];
        }

        // A second column reads its view's first one as well.
        for (size_t k = 0; k < n; ++k) {
            size_t s = 0;
            while (s < seconds &&
                   !(firstOf[secondView[s]] == firstOf[k] && secondSites[secondView[s]].Same(secondSites[k])))
                ++s;
            secondOf[k] = s;
            if (s < seconds) continue;
            secondView[seconds] = k;
            SetUpForwardColumn(secondSites[k], c + 1, true,
                               *::new (static_cast<void*>(second + seconds)) ForwardColumn);
            cols[seconds] = &second[seconds];
            outs[seconds] = x.scratch + (1 + firsts + seconds) * stride + 1;
            // The first columns are done with their lefts.
            ::new (static_cast<void*>(lefts + seconds)) detail::StoredColumn(fromRowAbove(firstValues[firstOf[k]]));
            mx[seconds] = 0.0;
            ++seconds;
        }
        ForwardRowsByLanes(in, cols, lefts, seconds, lo, hi, outs, mx);
        for (size_t s = 0; s < seconds; ++s)
            scale1[s] = detail::ScaleRowsInPlace(outs[s], rows, mx[s], scale0[firstOf[secondView[s]]]);

        for (size_t k = 0; k < n; ++k) {
            const size_t b = x.betaColumns[k], t = x.tplColumns[k];
            size_t from = lo, to = hi;
            WidenByUsedRows(x.beta, b, from, to);
            WidenByUsedRows(x.beta, b + 1, from, to);
            double sum = 0.0;
            if (t >= 2)
                sum = JoinSum(*x.views[k], t, detail::StoredColumn(outs[secondOf[k]], lo, hi),
                              detail::StoredColumn(x.beta, b), from, to);
            x.out[k] = std::log(sum) + scale1[secondOf[k]] + BetaJoinScale(x.beta, b);
        }
    }

    // Whether a cell whose three neighbours are 0 is 0 as well in the
    // current column: true when every factor of the recursion is finite and
    // not negative (0 times infinity would be a NaN, and a negative factor
    // could give -0). Asked only once a column meets such a cell.
    class ZeroRuns
    {
    public:
        bool Allowed(double a, double b, double w, const double* em, const double* ei)
        {
            if (state_ < 0) {
                bool ok = detail::ZeroRunSkipping() && Plain(a) && Plain(b) && Plain(w);
                for (size_t k = 0; k < T::NumReadSymbols; ++k)
                    ok = ok && Plain(em[k]) && Plain(ei[k]);
                state_ = ok ? 1 : 0;
            }
            return state_ == 1;
        }

    private:
        static bool Plain(double x) { return x >= 0.0 && x <= std::numeric_limits<double>::max(); }
        int state_ = -1;
    };

    // The band threshold that a column's maximum so far, mx, sets: 0 until a
    // value above 0 has raised it. The fills ask for it only past their
    // hinted rows and once a column is done, rather than at every new
    // maximum: a column that starts far below its peak raises its maximum
    // row by row, through the subnormal range. Tiny maxima are divided in
    // integers where `slow` (from ThresholdFloor) says so.
    double Threshold(double mx, double slow) const
    {
        return mx > 0.0 ? detail::TinyQuotient(mx, ExpScoreDiff, slow) : 0.0;
    }

    double ThresholdFloor() const
    {
        return detail::TinyQuotientFloor(ExpScoreDiff);
    }

    // Per read symbol: the MATCH emission in the context (matchPrev,
    // matchCur), and the REPEAT and STRAY emissions in the context (insPrev,
    // insCur) weighted by their transition probabilities R and S.
    void EmissionTables(uint8_t matchPrev, uint8_t matchCur, uint8_t insPrev, uint8_t insCur, double R, double S,
                        double* em, double* ei) const
    {
        double bufM[T::NumReadSymbols], bufR[T::NumReadSymbols], bufS[T::NumReadSymbols];
        const double* const m = Emissions(MoveType::MATCH, matchPrev, matchCur, bufM);
        const double* const rep = Emissions(MoveType::REPEAT, insPrev, insCur, bufR);
        const double* const str = Emissions(MoveType::STRAY, insPrev, insCur, bufS);
        detail::CopyRow(m, T::NumReadSymbols, em);
        detail::WeightedRowSum(R, rep, S, str, T::NumReadSymbols, ei);
    }

    // Whether the model's recursor gives whole rows of emissions with
    // EmissionRow(move, prevCode, curCode) (null where it has none).
    template <typename U, typename = void>
    struct HasEmissionRow : std::false_type
    {
    };
    template <typename U>
    struct HasEmissionRow<
        U, std::void_t<decltype(std::declval<const U&>().EmissionRow(MoveType::MATCH, uint8_t{}, uint8_t{}))>>
        : std::true_type
    {
    };

    // The emissions of every read symbol under a move in the context
    // (prevCode, curCode): the model's own row where it has one, else each
    // looked up into buf.
    const double* Emissions(MoveType move, uint8_t prevCode, uint8_t curCode, double* buf) const
    {
        if constexpr (HasEmissionRow<T>::value)
            if (const double* row = Self().EmissionRow(move, prevCode, curCode)) return row;
        for (size_t k = 0; k < T::NumReadSymbols; ++k)
            buf[k] = Self().EmissionPr(move, static_cast<uint8_t>(k), prevCode, curCode);
        return buf;
    }

    // Widens [hintBegin, hintEnd) by the band of column j of m: the one the
    // fill that stored it cached (with its recursor's factor, which is this
    // one's for the matrices of one read), else one found from its values.
    void WidenByBand(const ScaledMatrix& m, size_t j, size_t& hintBegin, size_t& hintEnd) const
    {
        if (m.IsNull() || j >= m.Columns()) return;
        const auto used = m.UsedRowRange(j);
        if (used.first >= used.second) return;
        SparseMatrix::Range band;
        if (m.HasBand(j)) {
            band = m.Band(j);
        } else {
            const auto stored = m.StoredRowRange(j);
            if (stored.first >= stored.second) return;
            band = detail::RowBand([&m, j](size_t i) { return m.Get(i, j); }, used.first, used.second, ExpScoreDiff);
        }
        hintBegin = std::min(hintBegin, band.first);
        hintEnd = std::max(hintEnd, band.second);
    }
};

}  // namespace Consensus
}  // namespace Quorin
