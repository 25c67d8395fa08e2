/*
 * Works out from the note of an earlier fill, made on the template before an edit, how much of
 * that fill a new forward or backward fill can take over. Every resume and rejoin lookup first
 * checks through EarlierLastColumn that both notes' band arrays have the sizes their column counts
 * need. It then walks the columns whose noted bands read the same now as before, with edited.shift
 * mapping new columns to old. Within that run it picks a stored ColumnState, either to resume from
 * or to index in a Rejoin, which Rejoins then compares with freshly filled columns. StateCap and
 * ThinStates bound how many values a note stores.
 */
#include "RefillNotes.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <quorin/consensus/SparseMatrix.h>

#include "RecursorSwitches.h"

namespace Quorin {
namespace Consensus {
namespace detail {
namespace {

// Whether `trail` holds the values of `state`, for a read of I bases.
bool Whole(const FillNote::Trail& trail, const FillNote::ColumnState& state, size_t I)
{
    // A state passes only if its hi - lo values starting at offset lie inside values. For example,
    // I = 10, lo = 3, hi = 8 and offset = 20 need at least 25 values.
    return state.lo <= state.hi && state.hi <= I + 1 && state.offset + (state.hi - state.lo) <= trail.values.size();
}

// Whether column j of noted bands has a known band.
bool KnownBand(const uint16_t* noted, size_t j) { return noted[4 * j + 2] != SparseMatrix::NotedUnknown; }
// Whether column j of the noted bands `now` has a known band and reads
// as column o of `then`.
bool SameNotedColumn(const uint16_t* now, size_t j, const uint16_t* then, size_t o)
{
    // Each column's band takes four uint16 entries at 4j .. 4j + 3, and entry 2 holds NotedUnknown
    // when the band is unknown. A column of now matches only if its band is known and all four
    // entries are equal.
    return KnownBand(now, j) && std::equal(now + 4 * j, now + 4 * j + 4, then + 4 * o);
}

// The last column of the template that `edited.before` was noted on,
// where that note holds the bands of both fills of its first pair and of
// its first forward fill and states of `states` (its backward or
// forward ones), and this fill's note `now` the first forward fill's
// bands and `bandsNow` numbers of the pair's, for J + 1 columns; else -1.
std::ptrdiff_t EarlierLastColumn(const EditedTemplate& edited, FillNote::Trail FillNote::*states,
                                 const FillNote& now, size_t bandsNow, size_t J)
{
    const FillNote& before = *edited.before;
    // The earlier template had J - shift + 1 columns, so J = 20 with shift = 1 gives 19 as its
    // last column.
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(J) - edited.shift;
    // The earlier bands hold eight entries a column, four for each fill of the pair. bandsNow is 0
    // for backward callers, so now.bands must then be empty, and 4(J + 1) for forward ones.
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
const uint16_t* ReplacingBands(const FillNote& note, std::ptrdiff_t lastBefore)
{
    // Skips the four entries a column of the pair's backward fill, which come first.
    return note.bands.data() + 4 * static_cast<size_t>(lastBefore + 1);
}

}  // namespace

RefillNotes::ColumnStart RefillNotes::ColumnStart::Of(const FillNote::Trail& trail, const FillNote::ColumnState& state,
                                                      const size_t at)
{
    // Points into trail.values without copying, so the trail must outlive the ColumnStart.
    return {at, trail.values.data() + state.offset, state.lo, state.hi, state.hintBegin, state.hintEnd};
}

void RefillNotes::ColumnStart::Into(double* buffer, size_t& rowsLo, size_t& rowsHi, size_t& nextBegin,
                                    size_t& nextEnd) const
{
    // The buffer is indexed by row, so rows outside [lo, hi) are left as they were.
    std::copy(values, values + (hi - lo), buffer + lo);
    rowsLo = lo;
    rowsHi = hi;
    nextBegin = hintBegin;
    nextEnd = hintEnd;
}

bool RefillNotes::Rejoin::Set(const FillNote::Trail& earlier, const uint16_t* earlierBands, const std::ptrdiff_t by,
                              const size_t from, const size_t to, const size_t J, const size_t I)
{
    states = &earlier;
    bands = earlierBands;
    shift = by;
    first = from;
    last = to;
    // Indexed by new column, j = state.column + by. Only whole states inside [from, to] are kept,
    // and a later state with the same j replaces an earlier one.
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

RefillNotes::Resume RefillNotes::BackwardResume(const size_t I, const size_t J, const EditedTemplate& edited,
                                                const FillNote& trail)
{
    const std::ptrdiff_t lastBefore = EarlierLastColumn(edited, &FillNote::backward, trail, 0, J);
    if (lastBefore < 0) return {};
    const FillNote& before = *edited.before;
    const std::ptrdiff_t shift = edited.shift;
    const auto old = [shift](size_t j) { return static_cast<std::ptrdiff_t>(j) - shift; };
    // Columns [c, J] are the earlier fill's [c - shift, J - shift].
    size_t c = J + 1;
    // Walks left from column J while each column's earlier counterpart exists and has a known
    // band. Below J a column must also lie past edited.from and match its earlier first-forward
    // band. With shift 0 and from = 4, j = 4 breaks, so c stops at 5 or higher.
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
    // Of the earlier backward states whose shifted column lies in [c, J), the one with the
    // smallest column is taken.
    for (const auto& state : before.backward.states) {
        const std::ptrdiff_t k = static_cast<std::ptrdiff_t>(state.column) + shift;
        if (k >= static_cast<std::ptrdiff_t>(c) && k < static_cast<std::ptrdiff_t>(J) &&
            (from == nullptr || state.column < from->column))
            from = &state;
    }
    if (from == nullptr || !Whole(before.backward, *from, I)) return {};
    const size_t k = from->column + static_cast<size_t>(shift);
    // The band pointer addresses the earlier column old(k), which is the state's own column.
    return {from, k, before.bands.data() + 4 * static_cast<size_t>(old(k))};
}

RefillNotes::Resume RefillNotes::ForwardResume(const size_t I, const size_t J, const EditedTemplate& edited,
                                               const FillNote& note)
{
    const std::ptrdiff_t lastBefore = EarlierLastColumn(edited, &FillNote::forward, note, 4 * (J + 1), J);
    if (lastBefore < 0) return {};
    const FillNote& before = *edited.before;
    const uint16_t* const replaced = ReplacingBands(before, lastBefore);
    // Columns [0, c) are the earlier fill's, with known bands.
    const size_t last = std::min({J, static_cast<size_t>(lastBefore) + 1, edited.prefix});
    size_t c = 0;
    for (; c < last; ++c) {
        if (!KnownBand(replaced, c)) break;
        // Column 0 needs only a known band; from column 1 both the pair's bands and the
        // first-forward bands must match.
        if (c >= 1 && (!SameNotedColumn(note.bands.data(), c, before.bands.data(), c) ||
                       !SameNotedColumn(note.firstForward.data(), c, before.firstForward.data(), c)))
            break;
    }
    const FillNote::ColumnState* from = nullptr;
    // Picks the rightmost stored state in [1, c), so column 0 is never resumed from.
    for (const auto& state : before.forward.states)
        if (state.column >= 1 && state.column < c && (from == nullptr || state.column > from->column))
            from = &state;
    if (from == nullptr || !Whole(before.forward, *from, I)) return {};
    return {from, from->column, replaced};
}

bool RefillNotes::Rejoins(const Rejoin& rejoin, const size_t j, const double* values, const size_t lo,
                          const size_t hi, const size_t hintBegin, const size_t hintEnd)
{
    if (j < rejoin.first || j > rejoin.last) return false;
    const FillNote::ColumnState* state = rejoin.at[j];
    // A column rejoins only if its row range and hints equal the stored state's exactly.
    if (state == nullptr || state->lo != lo || state->hi != hi || state->hintBegin != hintBegin ||
        state->hintEnd != hintEnd)
        return false;
    const double* v = rejoin.states->values.data() + state->offset;
    // The comparison is bytewise, so 0.0 and -0.0 differ and values must be bit-identical.
    return std::memcmp(v, values + lo, (hi - lo) * sizeof(double)) == 0;
}

size_t RefillNotes::StateCap(const size_t perColumn, const size_t J)
{
    // With perColumn = 100 and J = 99 the cap is max(10,000, 100 x 25,000,000 / 100) = 25,000,000.
    // With J + 1 = 10,000 it is max(1,000,000, 250,000) = 1,000,000.
    return std::max(perColumn * (J + 1), perColumn * detail::StateFloor() / (J + 1));
}

void RefillNotes::ThinStates(FillNote::Trail& note, const size_t cap)
{
    if (note.values.size() <= cap) return;
    std::vector<FillNote::ColumnState> states;
    // States are sorted by column, highest first, so the greedy pass below keeps the rightmost
    // state.
    std::sort(note.states.begin(), note.states.end(),
              [](const auto& a, const auto& b) { return a.column > b.column; });
    for (size_t spacing = 2 * StateSpacing;; spacing *= 2) {
        states.clear();
        size_t kept = 0;
        for (const auto& state : note.states) {
            // A state is skipped when it lies closer than spacing to the last kept one. With
            // columns 100, 90, 80 and spacing 20, it keeps 100 and 80.
            if (!states.empty() && states.back().column < state.column + spacing) continue;
            states.push_back(state);
            kept += state.hi - state.lo;
        }
        // The spacing doubles until the kept values fit cap. A single remaining state ends the
        // loop even if it is larger than cap.
        if (kept <= cap || states.size() <= 1) break;
    }
    std::vector<double> values;
    values.reserve(cap);
    // Copies each kept slice into a packed vector and rewrites its offset. The old values stay
    // readable until the move below.
    for (auto& state : states) {
        const double* v = note.values.data() + state.offset;
        state.offset = values.size();
        values.insert(values.end(), v, v + (state.hi - state.lo));
    }
    note.states = std::move(states);
    note.values = std::move(values);
}

const RefillNotes::Rejoin* RefillNotes::BackwardRejoin(const size_t I, const size_t J, const EditedTemplate& edited,
                                                       const FillNote& note, Rejoin& out)
{
    const std::ptrdiff_t lastBefore = EarlierLastColumn(edited, &FillNote::backward, note, 0, J);
    if (lastBefore < 0) return nullptr;
    const FillNote& before = *edited.before;
    // Backward rejoining uses no shift, so only columns below edited.prefix and the earlier last
    // column count, compared directly.
    const size_t top = std::min({edited.prefix, J - 1, static_cast<size_t>(lastBefore)});
    size_t c = 0;  // columns [0, c) read as they did
    for (; c < top; ++c) {
        if (!KnownBand(before.bands.data(), c)) break;
        if (c >= 1 && !SameNotedColumn(note.firstForward.data(), c, before.firstForward.data(), c)) break;
    }
    // The Rejoin covers columns [1, c] of the earlier backward states and fails when none of them
    // are whole.
    if (c < 1 || !out.Set(before.backward, before.bands.data(), 0, 1, c, J, I)) return nullptr;
    return &out;
}

const RefillNotes::Rejoin* RefillNotes::ForwardRejoin(const size_t I, const size_t J, const EditedTemplate& edited,
                                                      const FillNote& note, Rejoin& out)
{
    const std::ptrdiff_t lastBefore = EarlierLastColumn(edited, &FillNote::forward, note, 4 * (J + 1), J);
    if (lastBefore < 0) return nullptr;
    const FillNote& before = *edited.before;
    const std::ptrdiff_t shift = edited.shift;
    const uint16_t* const replaced = ReplacingBands(before, lastBefore);
    // The earlier last forward column must have a known band, or nothing can rejoin.
    if (!KnownBand(replaced, static_cast<size_t>(lastBefore))) return nullptr;
    size_t c = J;  // columns [c, J] read as they did
    while (c > 1) {
        const size_t x = c - 1;
        const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(x) - shift;
        // The walk left from J stops two columns past edited.from, and at earlier columns outside
        // [1, lastBefore).
        if (x < edited.from + 2 || o < 1 || o >= lastBefore) break;
        const auto b = static_cast<size_t>(o);
        if (!KnownBand(replaced, b) || !SameNotedColumn(note.bands.data(), x, before.bands.data(), b) ||
            !SameNotedColumn(note.firstForward.data(), x, before.firstForward.data(), b))
            break;
        c = x;
    }
    // If the walk never moves, c = J and the rejoin covers only column J - 1.
    const size_t first = std::max({c - 1, edited.from + 1, size_t{1}});
    if (first > J - 1 || !out.Set(before.forward, replaced, shift, first, J - 1, J, I)) return nullptr;
    return &out;
}

}  // namespace detail
}  // namespace Consensus
}  // namespace Quorin
