#pragma once

// The side-by-side scoring of views in Recursor<T>: for the views of one
// template position, the two forward extension columns and the join that
// ExtendForward and JoinForwardBackward give one view at a time, with each
// distinct column filled once and up to MaxLanes of them side by side.
// Included by Recursor.h after the class, which declares these members:
// include that one.

#include <new>
#include <type_traits>

namespace Quorin {
namespace Consensus {
namespace detail {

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

// The inputs of ExtendForwardAndJoin once it has found its rows and
// room for 2 x n columns of them.
template <typename T>
struct Recursor<T>::Lanes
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

template <typename T>
inline void Recursor<T>::ExtendForwardAndJoin(const MutatedTemplate* const* views, size_t n, const ScaledMatrix& alpha,
                                              size_t c, const ScaledMatrix& beta, const size_t* betaColumns,
                                              const size_t* tplColumns, ScaledMatrix& ext, std::vector<double>& scratch,
                                              double* out) const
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

// Rows [lo, hi) of the m columns cols[0 .. m), up to MaxLanes at a time.
template <typename T>
inline void Recursor<T>::ForwardRowsByLanes(const FillInputs& in, const ForwardColumn* const* cols,
                                            const detail::StoredColumn* lefts, size_t m, size_t lo, size_t hi,
                                            double* const* outs, double* mx) const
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
template <typename T>
inline void Recursor<T>::ForwardAndJoinSideBySide(const FillInputs& in, const Lanes& x, size_t n) const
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

}  // namespace Consensus
}  // namespace Quorin
