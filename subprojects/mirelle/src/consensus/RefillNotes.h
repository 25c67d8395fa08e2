#pragma once

// The bookkeeping of the notes that a fill keeps for a refill of the same
// read after an edit of its template (FillNote): the states a fill keeps
// on its trail, where a refill goes on from, where it rejoins the fill
// before the edit and which states it keeps. None of it depends on the
// model, so it is compiled once (RefillNotes.cpp); the fills of Recursor<T>
// reach it as their private base.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <quorin/consensus/AbstractRecursor.h>

namespace Quorin {
namespace Consensus {
namespace detail {

class RefillNotes
{
protected:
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
        static ColumnStart Of(const FillNote::Trail& trail, const FillNote::ColumnState& state, size_t at);

        // Puts the column into a fill's zeroed column buffer and gives its
        // rows and the rows it hints the next column.
        void Into(double* buffer, size_t& rowsLo, size_t& rowsHi, size_t& nextBegin, size_t& nextEnd) const;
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
                 size_t to, size_t J, size_t I);
    };

    // Where a fill of a refill after an edit goes on from: the state kept in
    // the note of the fill before the edit (null for none), as the state
    // after this fill's column `column`, and the earlier fill's bands that
    // this one takes (those of its columns from `column` on for a backward
    // fill, of its columns up to `column` for a forward one).
    struct Resume
    {
        const FillNote::ColumnState* state;
        size_t column;
        const uint16_t* bands;
    };

    // Where the first backward fill of a refill after an edit (see
    // Recursor::BackwardAfterEdit), for a read of I bases and J + 1 columns,
    // goes on from: the lowest state kept among the columns that, from the
    // top down, read sites the edit left as they were and the same first
    // forward bands (noted in `trail`) as the fill that noted
    // `edited.before`.
    static Resume BackwardResume(size_t I, size_t J, const EditedTemplate& edited, const FillNote& trail);

    // Where the forward fill that replaces the first pair, in a refill after
    // an edit (see Recursor::ForwardAfterEdit), goes on from: the highest
    // state kept among the columns that, up to the first edit, read the same
    // bands of the first pair and first forward bands (noted in `note`) as
    // in the fill that noted `edited.before`.
    static Resume ForwardResume(size_t I, size_t J, const EditedTemplate& edited, const FillNote& note);

    // Whether the earlier fill's state at column j - shift is the one after
    // this fill's column j.
    static bool Rejoins(const Rejoin& rejoin, size_t j, const double* values, size_t lo, size_t hi,
                        size_t hintBegin, size_t hintEnd);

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
    static size_t StateCap(size_t perColumn, size_t J);

    // Keeps the states of `note`, from the top column down, at least
    // StateSpacing x 2^m columns apart for the least m that leaves them at
    // most `cap` values: a phase keeps the notes of all its reads, and the
    // wide fills would keep hundreds of rows a state.
    static void ThinStates(FillNote::Trail& note, size_t cap);

    // Where the first backward fill of a refill after an edit may rejoin the
    // fill before the edit below the edit: column j's state rejoins when
    // every column below it reads unchanged sites (j <= prefix) and the same
    // first forward bands as then. Null where none can.
    static const Rejoin* BackwardRejoin(size_t I, size_t J, const EditedTemplate& edited, const FillNote& note,
                                        Rejoin& out);

    // Where the forward fill that replaces the first pair, in a refill after
    // an edit, may rejoin the fill before the edit after the edit: column j's
    // state rejoins when every column after it reads unchanged sites
    // (j > from) and the same bands of the first pair as then. Null where
    // none can.
    static const Rejoin* ForwardRejoin(size_t I, size_t J, const EditedTemplate& edited, const FillNote& note,
                                       Rejoin& out);
};

}  // namespace detail
}  // namespace Consensus
}  // namespace Quorin
