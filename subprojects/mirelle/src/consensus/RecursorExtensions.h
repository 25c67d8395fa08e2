#pragma once

// The extensions and the join of Recursor<T>: a few columns of alpha or
// beta recomputed for a template that a mutation changed, from the columns
// of the matrices filled for the template before it, and the likelihood
// joined across one template position from an alpha column and a beta
// column. Included by Recursor.h after the class, which declares these
// members: include that one.

namespace Quorin {
namespace Consensus {
namespace detail {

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

}  // namespace detail

// What a forward extension column j < J reads besides its neighbours:
// the site before it (P, D, its code), its own site's code and the
// emission tables of its read symbols.
template <typename T>
struct Recursor<T>::ForwardColumn
{
    size_t j = 0;
    double P = 1.0, D = 0.0;
    uint8_t prevCode = detail::CodeOfA, code = 0;
    double em[T::NumReadSymbols], ei[T::NumReadSymbols];
    QuickInputs quick;
};

template <typename T>
inline void Recursor<T>::SetUpForwardColumn(const AbstractTemplate& tpl, size_t j, bool tables,
                                            ForwardColumn& col) const
{
    const detail::ColumnSites sites{j >= 2 ? &tpl.Position(j - 2) : nullptr, &tpl.Position(j - 1),
                                    tables ? tpl.Position(j).Code : uint8_t{0}};
    SetUpForwardColumn(sites, j, tables, col);
}

template <typename T>
inline void Recursor<T>::SetUpForwardColumn(const detail::ColumnSites& sites, size_t j, bool tables,
                                            ForwardColumn& col) const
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
template <typename T>
template <bool Inner>
inline double Recursor<T>::ForwardCell(const FillInputs& in, const ForwardColumn& col, size_t i, double diagonal,
                                       double same, double above)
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
template <typename T>
template <bool Inner>
double Recursor<T>::TinyForwardCell(const FillInputs& in, const ForwardColumn& col, size_t i, double diagonal,
                                    double same, double above)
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
template <typename T>
template <size_t N>
inline void Recursor<T>::ForwardRows(const FillInputs& in, const ForwardColumn* const* cols,
                                     const detail::StoredColumn* lefts, size_t lo, size_t hi, double* const* outs,
                                     double* mx) const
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

template <typename T>
inline double Recursor<T>::JoinForwardBackward(const AbstractTemplate& tpl, const ScaledMatrix& alpha, size_t a,
                                               const ScaledMatrix& beta, size_t b, size_t t) const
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

template <typename T>
inline void Recursor<T>::ExtendForward(const AbstractTemplate& tpl, const ScaledMatrix& alpha, size_t beginColumn,
                                       ScaledMatrix& ext, size_t numColumns) const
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

template <typename T>
inline void Recursor<T>::ExtendBackward(const AbstractTemplate& tpl, const ScaledMatrix& beta, size_t lastColumn,
                                        ScaledMatrix& ext, int32_t lengthDiff) const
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

// The rows of a forward extension of numColumns columns from column
// beginColumn of alpha: from the first used row of that column to the
// last of it and the columns after, within the I + 1 rows.
template <typename T>
inline SparseMatrix::Range Recursor<T>::ExtensionRows(const ScaledMatrix& alpha, size_t beginColumn, size_t numColumns,
                                                      size_t I)
{
    const size_t lo = alpha.UsedRowRange(beginColumn).first;
    size_t hi = 0;
    for (size_t c = beginColumn; c <= beginColumn + numColumns && c < alpha.Columns(); ++c)
        hi = std::max(hi, alpha.UsedRowRange(c).second);
    return {lo, std::min(hi, I + 1)};
}

template <typename T>
inline void Recursor<T>::WidenByUsedRows(const ScaledMatrix& m, size_t col, size_t& lo, size_t& hi)
{
    if (col >= m.Columns()) return;
    const auto range = m.UsedRowRange(col);
    lo = std::min(lo, range.first);
    hi = std::max(hi, range.second);
}

// The log scale of beta's side of a join at its column b.
template <typename T>
inline double Recursor<T>::BetaJoinScale(const ScaledMatrix& beta, size_t b)
{
    if (beta.GetDirection() == ScaledMatrix::BACKWARD) return beta.LogScale(b);
    return (beta.Columns() > 0 ? beta.LogScale(beta.Columns() - 1) : 0.0) - (b > 0 ? beta.LogScale(b - 1) : 0.0);
}

// The sum of a join over rows [lo, hi) across template position t - 2
// from the alpha column `left` to the beta column `right`.
template <typename T>
template <typename Tpl>
inline double Recursor<T>::JoinSum(const Tpl& tpl, size_t t, const detail::StoredColumn& left,
                                   const detail::StoredColumn& right, size_t lo, size_t hi) const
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

}  // namespace Consensus
}  // namespace Quorin
