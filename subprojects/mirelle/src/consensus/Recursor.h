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
//
// Terms the code of the recursion uses:
//
//   fill    one pass of the recursion over a whole matrix: forward (alpha,
//           column 0 to J) or backward (beta, column J down to 0), each
//           column banded by the rows that a guide matrix and the matrix's
//           own previous fill hint at. ComputeForwardBackward makes a first
//           pair of fills, then fills alpha and beta in turn until the two
//           agree (the agreement loop).
//   refill  a fill of the same read made again after an edit of its
//           template, which takes the columns the edit does not reach from
//           the note of the fill before the edit instead of computing them.
//   note    what a fill keeps for later fills of its read (FillNote): the
//           bands of its first pair and of the forward fill after it, from
//           which FillFromRecord starts, and for a refill after an edit the
//           first forward fill's bands and two trails.
//   trail   the states of one fill that a note keeps (FillNote::Trail): the
//           values, rows and hints after every StateSpacing-th column, from
//           which a refill goes on.
//   rejoin  the column where a refill's state is, to the bit, that of the
//           fill before the edit, with every column still to fill reading
//           what it read then: the columns from there on are that fill's
//           again and are taken from its note (RefillNotes::Rejoin).
//   view    a template seen through one mutation (MutatedTemplate);
//           ExtendForwardAndJoin scores the views of one position side by
//           side.
//   lane    one of the columns that ForwardRows fills side by side, each its
//           own recursion (MaxLanes at most); in the SIMD kernels, one double
//           of a register.
//
// And: a column's band is the rows within a factor ExpScoreDiff of its
// maximum, which the fills after it cover; its hint the rows a fill starts
// it from. An extension recomputes a few columns of alpha or beta for a
// mutated template, and a join closes the likelihood across one template
// position from an alpha column and a beta column.
//
// Where the code is: this file, the class and its fills;
// RecursorExtensions.h, the extensions and joins; RecursorViews.h, the
// side-by-side scoring of views; ColumnScaling.h and RowHelpers.h, the
// kernels, each SIMD one beside its scalar twin; RefillNotes.h, the
// bookkeeping of notes, compiled once; RecursorSwitches.h, the switches
// that tests flip.

#include <algorithm>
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
#include <quorin/consensus/AbstractTemplate.h>
#include <quorin/consensus/MoveType.h>
#include <quorin/consensus/MutatedTemplate.h>
#include <quorin/consensus/ScaledMatrix.h>
#include <quorin/consensus/TemplateSite.h>
#include <quorin/consensus/TinyProducts.h>
#include <quorin/exception/StateError.h>

#include "ColumnScaling.h"
#include "RecursorSwitches.h"
#include "RefillNotes.h"
#include "RowHelpers.h"

namespace Quorin {
namespace Consensus {

namespace detail {

// NCBI4na code of A: the base assumed before a template's first position.
constexpr uint8_t CodeOfA = 1;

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

// The sites a forward column reads (RecursorExtensions.h).
struct ColumnSites;

}  // namespace detail

template <typename T>
class Recursor : public AbstractRecursor, private detail::RefillNotes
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
    // them (BackwardResume), keeping no values. False where it cannot, or
    // where it stays under the agreement loop's limit (where the values
    // count): beta is then as good as reset.
    bool BackwardAfterEdit(const AbstractTemplate& tpl, const ScaledMatrix& alpha, ScaledMatrix& beta,
                           const EditedTemplate& edited, FillNote& trail, size_t limit, const Rejoin* rejoin) const
    {
        const size_t J = tpl.Length();
        const Resume resume = BackwardResume(EncodedRead.size(), J, edited, trail);
        if (resume.state == nullptr) return false;
        const FillNote& before = *edited.before;
        const size_t k = resume.column;

        beta.TakeBands(resume.bands, k, J + 1 - k);
        FillNote::Trail& kept = trail.backward;
        kept.clear();
        TakeStates(before.backward, edited.shift, kept, [k](size_t c) { return c >= k; });
        const ColumnStart start = ColumnStart::Of(before.backward, *resume.state, k);
        Backward(tpl, alpha, beta, 0, &kept, &start, rejoin);
        trail.takenColumns = J + 1 - k;
        if (alpha.FilledEntries() >= limit || beta.FilledEntries() >= limit) return true;
        trail.takenColumns = 0;
        beta.Reset(beta.Rows(), beta.Columns());
        return false;
    }

    // The forward fill that replaces the first pair, in a refill after an
    // edit, banded by the first backward fill in `guide` and the first
    // forward one in alpha (both noted in `note`). Column j of that fill
    // reads sites j - 2 to j, column j of each of those two fills and its
    // own column j - 1: up to the first edit, the columns that read the same
    // as in the fill that noted `edited.before` are that fill's columns
    // again. The fill takes them from the note and goes on from the highest
    // state kept among them (ForwardResume); false where it cannot.
    bool ForwardAfterEdit(const AbstractTemplate& tpl, const ScaledMatrix& guide, ScaledMatrix& alpha,
                          const EditedTemplate& edited, FillNote& note, const Rejoin* rejoin) const
    {
        const Resume resume = ForwardResume(EncodedRead.size(), tpl.Length(), edited, note);
        if (resume.state == nullptr) return false;
        const FillNote& before = *edited.before;
        const size_t k = resume.column;

        alpha.TakeBands(resume.bands, 0, k + 1);
        FillNote::Trail& kept = note.forward;
        kept.clear();
        TakeStates(before.forward, 0, kept, [k](size_t c) { return c <= k; });
        const ColumnStart start = ColumnStart::Of(before.forward, *resume.state, k);
        Forward(tpl, guide, alpha, 0, &kept, &start, rejoin);
        note.takenForwardColumns = k + 1;
        return true;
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
    // The extensions and the join (RecursorExtensions.h), and the views scored
    // side by side (RecursorViews.h).
    double JoinForwardBackward(const AbstractTemplate& tpl, const ScaledMatrix& alpha, size_t a,
                               const ScaledMatrix& beta, size_t b, size_t t) const override;
    void ExtendForward(const AbstractTemplate& tpl, const ScaledMatrix& alpha, size_t beginColumn,
                       ScaledMatrix& ext, size_t numColumns) const override;
    void ExtendForwardAndJoin(const MutatedTemplate* const* views, size_t n, const ScaledMatrix& alpha, size_t c,
                              const ScaledMatrix& beta, const size_t* betaColumns, const size_t* tplColumns,
                              ScaledMatrix& ext, std::vector<double>& scratch, double* out) const override;
    void ExtendBackward(const AbstractTemplate& tpl, const ScaledMatrix& beta, size_t lastColumn,
                        ScaledMatrix& ext, int32_t lengthDiff) const override;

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

    // The extensions' own pieces (RecursorExtensions.h).
    struct ForwardColumn;
    void SetUpForwardColumn(const AbstractTemplate& tpl, size_t j, bool tables, ForwardColumn& col) const;
    void SetUpForwardColumn(const detail::ColumnSites& sites, size_t j, bool tables, ForwardColumn& col) const;
    template <bool Inner>
    [[gnu::always_inline]] static double ForwardCell(const FillInputs& in, const ForwardColumn& col, size_t i,
                                                     double diagonal, double same, double above);
    template <bool Inner>
    [[gnu::noinline]] static double TinyForwardCell(const FillInputs& in, const ForwardColumn& col, size_t i,
                                                    double diagonal, double same, double above);
    template <size_t N>
    void ForwardRows(const FillInputs& in, const ForwardColumn* const* cols, const detail::StoredColumn* lefts,
                     size_t lo, size_t hi, double* const* outs, double* mx) const;
    static SparseMatrix::Range ExtensionRows(const ScaledMatrix& alpha, size_t beginColumn, size_t numColumns,
                                             size_t I);
    static void WidenByUsedRows(const ScaledMatrix& m, size_t col, size_t& lo, size_t& hi);
    static double BetaJoinScale(const ScaledMatrix& beta, size_t b);
    template <typename Tpl>
    double JoinSum(const Tpl& tpl, size_t t, const detail::StoredColumn& left, const detail::StoredColumn& right,
                   size_t lo, size_t hi) const;

    // The views' own pieces (RecursorViews.h). MaxLanes: how many columns
    // ExtendForwardAndJoin fills side by side, enough recursions to overlap
    // the latency of each one's chain of rows.
    static constexpr size_t MaxLanes = 4;
    struct Lanes;
    void ForwardRowsByLanes(const FillInputs& in, const ForwardColumn* const* cols,
                            const detail::StoredColumn* lefts, size_t m, size_t lo, size_t hi, double* const* outs,
                            double* mx) const;
    void ForwardAndJoinSideBySide(const FillInputs& in, const Lanes& x, size_t n) const;
};

}  // namespace Consensus
}  // namespace Quorin

// The definitions of the members that the class above only declares: the
// extensions, then the views, which build on them.
#include "RecursorExtensions.h"
#include "RecursorViews.h"
