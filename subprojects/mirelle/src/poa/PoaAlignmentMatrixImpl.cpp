/*
 * Aligns one read against a snapshot of the POA graph using a dynamic-programming matrix. The
 * matrix has one column per graph vertex and one row per read prefix, 0 to L. Each cell holds a
 * score, a move and the predecessor vertex it came from. Columns may be limited to a band of rows
 * taken from the read intervals, and all columns are packed end to end in three flat arrays
 * addressed through ColOffset. The constructor allocates the columns, fills them in topological
 * order so every predecessor is finished first, then fills the exit column and reads the final
 * score from it. The cell arrays are borrowed from a caller's home slot or from a per-thread pool,
 * and the destructor hands them back.
 */
#include "PoaAlignmentMatrixImpl.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Quorin {
namespace Poa {
namespace detail {
namespace {

constexpr uint32_t NoVertex = GraphSnapshot::NoVertex;

bool IsLocal(AlignKind k) { return k == AlignKind::LOCAL; }
bool IsSemiglobal(AlignKind k) { return k == AlignKind::SEMIGLOBAL; }

// At most this many idle cell buffers are kept per thread: the seeded POA
// holds two matrices at a time.
constexpr size_t MaxPooledBuffers = 2;

// Each thread has its own pool, so taking and returning buffers needs no lock; a matrix destroyed
// on another thread feeds that thread's pool, not the one it was built from.
std::vector<std::unique_ptr<MatrixCellBuffers>>& BufferPool()
{
    thread_local std::vector<std::unique_ptr<MatrixCellBuffers>> pool;
    return pool;
}

}  // namespace

// Frees only the calling thread's idle buffers; buffers still held by live matrices or by home
// slots are untouched.
void ReleaseMatrixBuffers() { BufferPool().clear(); }

PoaAlignmentMatrixImpl::PoaAlignmentMatrixImpl(const AlignmentGraphCore* graph,
                                               uint64_t structureVersion,
                                               std::shared_ptr<const GraphSnapshot> snapshot,
                                               std::string read, const AlignSetup& setup,
                                               const std::vector<ReadInterval>* intervals,
                                               std::unique_ptr<MatrixCellBuffers>* home)
    : Graph{graph},
      StructureVersion{structureVersion},
      Snapshot{std::move(snapshot)},
      ReadSequence(std::move(read)),
      Kind{setup.Kind},
      Home{home}
{
    AllocateColumns(intervals);
    const GraphSnapshot& snap = *Snapshot;
    // The exit column reads every other column in some modes, so it is
    // filled last; nothing depends on it.
    for (const uint32_t v : snap.TopologicalOrder)
        if (v != snap.ExitIndex) FillColumn(v, setup.Scores);
    FillExitColumn();
    // The exit column always holds every row, and FillExitColumn puts the chosen end score at row
    // L, so FinalScore is that score.
    FinalScore = CellScore(snap.ExitIndex, static_cast<uint32_t>(ReadSequence.size()));
}

PoaAlignmentMatrixImpl::~PoaAlignmentMatrixImpl()
{
    // With a home slot the buffers go back to the caller, not to the pool, ready for the next read
    // built on that slot.
    if (Home) {
        *Home = std::move(Buffers);
        return;
    }
    auto& pool = BufferPool();
    // Buffers beyond the pool limit are freed here when the unique_ptr is destroyed.
    if (Buffers && pool.size() < MaxPooledBuffers) pool.push_back(std::move(Buffers));
}

void PoaAlignmentMatrixImpl::AllocateColumns(const std::vector<ReadInterval>* intervals)
{
    const GraphSnapshot& snap = *Snapshot;
    const uint32_t n = snap.NumVertices;
    const int64_t rows = static_cast<int64_t>(ReadSequence.size()) + 1;
    ColBegin.assign(n, 0);
    ColEnd.assign(n, 0);
    ColOffset.assign(n, 0);
    MaxRow.assign(n, -1);
    SingleRow.assign(n, 0);

    uint64_t total = 0;
    for (uint32_t v = 0; v < n; ++v) {
        int64_t b = 0;
        int64_t e = rows;
        // The exit column keeps all rows 0..L, since FillExitColumn writes every one of them.
        if (intervals && v != snap.ExitIndex) {
            const ReadInterval& iv = (*intervals)[v];
            b = iv.Left;
            // Right is inclusive, so e is one past it: Left 3, Right 7 stores rows 3..7 with e =
            // 8. A Right of -Infinity is kept unchanged rather than incremented.
            e = iv.Right == -ReadInterval::Infinity ? iv.Right : int64_t{iv.Right} + 1;
        }
        if (b > e) {
            // An empty interval: one free-start row 0.
            b = 0;
            e = 1;
            SingleRow[v] = 1;
        } else {
            b = std::max<int64_t>(b, 0);
            e = std::min<int64_t>(e, rows);
            // A band lying wholly outside 0..L becomes an empty column with no cells, which
            // FillColumn and every predecessor loop skip.
            if (b >= e) b = e = 0;
        }
        ColBegin[v] = static_cast<uint32_t>(b);
        ColEnd[v] = static_cast<uint32_t>(e);
        // Columns are packed in vertex-index order with a running total: bands of 4, 0 and 3 cells
        // get offsets 0, 4 and 4, and total ends at 7.
        ColOffset[v] = total;
        total += static_cast<uint64_t>(e - b);
    }

    if (Home) {
        Buffers = std::move(*Home);
    } else {
        auto& pool = BufferPool();
        if (!pool.empty()) {
            Buffers = std::move(pool.back());
            pool.pop_back();
        }
    }
    if (!Buffers) Buffers = std::make_unique<MatrixCellBuffers>();
    // For example, 100 cells needed with 80 held allocates arrays of 150. Size is zeroed before
    // the new arrays, so a failed allocation leaves an empty buffer rather than a stale size.
    if (Buffers->Size < total || !Buffers->Scores) {
        // Old contents are never read: replace instead of growing, with room
        // for the next, usually larger, graph.
        const uint64_t size = std::max<uint64_t>(1, total + total / 2);
        Buffers->Scores.reset();
        Buffers->Moves.reset();
        Buffers->Previous.reset();
        Buffers->Size = 0;
        Buffers->Scores.reset(new float[size]);
        Buffers->Moves.reset(new int32_t[size]);
        Buffers->Previous.reset(new uint32_t[size]);
        Buffers->Size = size;
    }
    // These raw pointers stay valid while this matrix owns Buffers, that is until the destructor
    // hands them back.
    Scores = Buffers->Scores.get();
    Moves = Buffers->Moves.get();
    Previous = Buffers->Previous.get();
}

// Built at most once per distinct base per matrix and cached by the base's byte value. Entry i is
// the score and move for pairing that base with read letter i. Row 0 stays 0 and None because no
// letter is consumed there. For example, read "AC" with base 'C' gives Mismatch at 1 and Match at
// 2.
const PoaAlignmentMatrixImpl::BaseProfile& PoaAlignmentMatrixImpl::ProfileOf(char base,
                                                                             const AlignScores& scores)
{
    auto& slot = Profiles[static_cast<unsigned char>(base)];
    if (!slot) {
        slot = std::make_unique<BaseProfile>();
        const size_t L = ReadSequence.size();
        slot->Score.resize(L + 1, 0.0f);
        slot->Move.resize(L + 1, static_cast<int32_t>(PoaMove::None));
        for (size_t i = 1; i <= L; ++i) {
            const bool same = ReadSequence[i - 1] == base;
            slot->Score[i] = static_cast<float>(same ? scores.Match : scores.Mismatch);
            slot->Move[i] = static_cast<int32_t>(same ? PoaMove::Match : PoaMove::Mismatch);
        }
    }
    return *slot;
}

void PoaAlignmentMatrixImpl::FillColumn(uint32_t v, const AlignScores& scores)
{
    const GraphSnapshot& snap = *Snapshot;
    const uint32_t b = ColBegin[v];
    const uint32_t e = ColEnd[v];
    if (b == e) return;
    const uint64_t off = ColOffset[v];
    // Shifted back by b so that all three arrays are indexed by read row directly; only rows
    // b..e-1 are valid.
    float* __restrict score = Scores + off - b;
    int32_t* __restrict move = Moves + off - b;
    uint32_t* __restrict prev = Previous + off - b;
    const bool local = IsLocal(Kind);
    constexpr int32_t Start = static_cast<int32_t>(PoaMove::Start);
    constexpr int32_t NoMove = static_cast<int32_t>(PoaMove::None);
    constexpr int32_t Delete = static_cast<int32_t>(PoaMove::Delete);
    constexpr int32_t Insert = static_cast<int32_t>(PoaMove::Insert);

    // A single-row column offers nothing but a free start at row 0 from the enter vertex.
    if (SingleRow[v]) {
        score[0] = 0.0f;
        move[0] = Start;
        prev[0] = snap.EnterIndex;
        MaxRow[v] = 0;
        return;
    }

    // LOCAL lets every cell start fresh from the enter vertex at score 0. The other modes start at
    // LowestScore, so only real transitions can win.
    const float startScore = local ? 0.0f : LowestScore;
    const int32_t startMove = local ? Start : NoMove;
    const uint32_t startPrev = local ? snap.EnterIndex : NoVertex;
    std::fill(score + b, score + e, startScore);
    std::fill(move + b, move + e, startMove);
    std::fill(prev + b, prev + e, startPrev);

    const uint32_t* predBegin = snap.PredBegin(v);
    const uint32_t* predEnd = snap.PredEnd(v);
    const float insertScore = static_cast<float>(scores.Insert);
    const float deleteScore = static_cast<float>(scores.Delete);

    if (b == 0) {
        // A vertex with no predecessors gets score 0 and no move at row 0, so paths can begin
        // there.
        if (predBegin == predEnd) {
            score[0] = 0.0f;
            move[0] = NoMove;
            prev[0] = NoVertex;
        } else if (local || IsSemiglobal(Kind)) {
            score[0] = 0.0f;
            move[0] = Start;
            prev[0] = snap.EnterIndex;
        } else {
            // GLOBAL reaches row 0 only by deleting graph vertices, which means the best
            // predecessor row-0 score plus Delete. Because the comparison is strict, a tie keeps
            // the earlier predecessor.
            for (const uint32_t* c = predBegin; c != predEnd; ++c) {
                if (!HoldsRow(*c, 0)) continue;
                const float cand = CellScore(*c, 0) + deleteScore;
                if (cand > score[0]) {
                    score[0] = cand;
                    move[0] = Delete;
                    prev[0] = *c;
                }
            }
        }
    }

    // Row 0 is settled above, so match and delete candidates start at row 1.
    const uint32_t first = std::max<uint32_t>(b, 1);
    const BaseProfile& profile = ProfileOf(snap.Bases[v], scores);
    const float* __restrict stepScore = profile.Score.data();
    const int32_t* __restrict stepMove = profile.Move.data();

    // Predecessor by predecessor: each row still sees its candidates in the
    // order predecessor 1 (match, delete), predecessor 2 (match, delete), ...
    for (const uint32_t* c = predBegin; c != predEnd; ++c) {
        const uint32_t pred = *c;
        const uint32_t cb = ColBegin[pred];
        const uint32_t ce = ColEnd[pred];
        if (cb == ce) continue;
        const float* __restrict cs = Scores + ColOffset[pred] - cb;
        // A match at row i needs the predecessor's row i-1, and a delete needs its row i, so rows
        // cb..ce are reachable. With cb 2 and ce 5, row 2 allows only a delete, rows 3 and 4 allow
        // both, and row 5 allows only a match.
        uint32_t i = std::max(first, cb);
        const uint32_t hi = std::min(e, ce + 1);
        if (i >= hi) continue;
        if (i == cb) {
            // Row cb: the predecessor has no row above it.
            const float cand = deleteScore + cs[i];
            if (cand > score[i]) {
                score[i] = cand;
                move[i] = Delete;
                prev[i] = pred;
            }
            ++i;
        }
        const uint32_t both = std::min(hi, ce);
#if defined(__SSE2__)
        // Four rows at a time; the same comparisons and float additions as
        // the scalar loop below, so the cells are bit for bit the same.
        const __m128 deleteV = _mm_set1_ps(deleteScore);
        const __m128i deleteMoveV = _mm_set1_epi32(Delete);
        const __m128i predV = _mm_set1_epi32(static_cast<int32_t>(pred));
        for (; i + 4 <= both; i += 4) {
            __m128 sv = _mm_loadu_ps(score + i);
            __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(move + i));
            __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
            const __m128 m = _mm_add_ps(_mm_loadu_ps(cs + i - 1), _mm_loadu_ps(stepScore + i));
            // The compare gives an all-ones lane only where the candidate is strictly larger, so
            // ties keep the older score, move and predecessor, just as the scalar loop does.
            __m128 take = _mm_cmpgt_ps(m, sv);
            __m128i takeI = _mm_castps_si128(take);
            sv = _mm_or_ps(_mm_and_ps(take, m), _mm_andnot_ps(take, sv));
            const __m128i stepMv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stepMove + i));
            mv = _mm_or_si128(_mm_and_si128(takeI, stepMv), _mm_andnot_si128(takeI, mv));
            pv = _mm_or_si128(_mm_and_si128(takeI, predV), _mm_andnot_si128(takeI, pv));
            const __m128 d = _mm_add_ps(deleteV, _mm_loadu_ps(cs + i));
            take = _mm_cmpgt_ps(d, sv);
            takeI = _mm_castps_si128(take);
            sv = _mm_or_ps(_mm_and_ps(take, d), _mm_andnot_ps(take, sv));
            mv = _mm_or_si128(_mm_and_si128(takeI, deleteMoveV), _mm_andnot_si128(takeI, mv));
            pv = _mm_or_si128(_mm_and_si128(takeI, predV), _mm_andnot_si128(takeI, pv));
            _mm_storeu_ps(score + i, sv);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(move + i), mv);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(prev + i), pv);
        }
#endif
        // Finishes the rows left over after the four-row blocks, or all rows when SSE2 is off.
        for (; i < both; ++i) {
            float s = score[i];
            int32_t mv = move[i];
            uint32_t pv = prev[i];
            const float m = cs[i - 1] + stepScore[i];
            const bool takeMatch = m > s;
            s = takeMatch ? m : s;
            mv = takeMatch ? stepMove[i] : mv;
            pv = takeMatch ? pred : pv;
            const float d = deleteScore + cs[i];
            const bool takeDelete = d > s;
            s = takeDelete ? d : s;
            mv = takeDelete ? Delete : mv;
            pv = takeDelete ? pred : pv;
            score[i] = s;
            move[i] = mv;
            prev[i] = pv;
        }
        if (i < hi) {
            // Row ce: only the predecessor's last row lies above it.
            const float cand = cs[i - 1] + stepScore[i];
            if (cand > score[i]) {
                score[i] = cand;
                move[i] = stepMove[i];
                prev[i] = pred;
            }
        }
    }

    // Insertions run down the column, so this pass is sequential. The first
    // largest score is tracked on the way for LOCAL alignments.
    float last = score[b];
    float maxScore = last;
    uint32_t maxRow = b;
    // Row i compares against row i-1 after that row's own insert update. For example, with Insert
    // -1, scores 5 and 2 become 5 and 4. Setting prev to v marks a move that stays in this column.
    for (uint32_t i = b + 1; i < e; ++i) {
        float s = score[i];
        const float cand = insertScore + last;
        if (cand > s) {
            s = cand;
            score[i] = s;
            move[i] = Insert;
            prev[i] = v;
        }
        last = s;
        if (s > maxScore) {
            maxScore = s;
            maxRow = i;
        }
    }
    // MaxRow stays -1 for empty columns, and FillExitColumn uses that to skip them in LOCAL mode.
    MaxRow[v] = maxRow;
}

void PoaAlignmentMatrixImpl::FillExitColumn()
{
    const GraphSnapshot& snap = *Snapshot;
    const uint32_t exitIdx = snap.ExitIndex;
    const uint32_t L = static_cast<uint32_t>(ReadSequence.size());
    // Every exit row is reset; only row L receives a real end below.
    for (uint32_t i = 0; i <= L; ++i) {
        const uint64_t cell = Cell(exitIdx, i);
        Scores[cell] = LowestScore;
        Moves[cell] = static_cast<int32_t>(PoaMove::None);
        Previous[cell] = NoVertex;
    }
    float best = LowestScore;
    uint32_t bestPrev = NoVertex;

    if (IsSemiglobal(Kind) || IsLocal(Kind)) {
        const bool local = IsLocal(Kind);
        for (uint32_t v = 0; v < snap.NumVertices; ++v) {
            if (v == exitIdx) continue;
            // SEMIGLOBAL may end at any vertex but must consume the whole read, so it uses row L.
            // LOCAL ends at each vertex's first best row.
            uint32_t row = L;
            if (local) {
                if (MaxRow[v] < 0) continue;
                row = static_cast<uint32_t>(MaxRow[v]);
            } else if (!HoldsRow(v, L)) {
                continue;
            }
            const float cand = CellScore(v, row);
            if (cand > best) {
                best = cand;
                bestPrev = v;
            }
        }
    } else {
        // GLOBAL can only end through the exit's own predecessors after the whole read.
        for (const uint32_t* c = snap.PredBegin(exitIdx); c != snap.PredEnd(exitIdx); ++c) {
            if (!HoldsRow(*c, L)) continue;
            const float cand = CellScore(*c, L);
            if (cand > best) {
                best = cand;
                bestPrev = *c;
            }
        }
    }
    const uint64_t cell = Cell(exitIdx, L);
    Scores[cell] = best;
    Moves[cell] = static_cast<int32_t>(PoaMove::End);
    Previous[cell] = bestPrev;

    // Only row L can hold more than LowestScore, so this yields L, or 0 when no end was found and
    // all rows tie.
    uint32_t maxRow = 0;
    for (uint32_t i = 1; i <= L; ++i)
        if (CellScore(exitIdx, i) > CellScore(exitIdx, maxRow)) maxRow = i;
    MaxRow[exitIdx] = maxRow;
}

// Dumps the whole matrix to standard output. Columns follow topological order, and each cell shows
// its score truncated to an integer plus a move letter. Cells outside a column's band are left
// blank.
void PoaAlignmentMatrixImpl::Print() const
{
    // Indexed by the move's integer value; any value past the table prints as '?'.
    static const char letters[] = {'Z', 'S', 'E', '=', 'X', 'D', 'I'};
    const GraphSnapshot& snap = *Snapshot;
    std::ostringstream out;
    const auto cell = [&out](const std::string& text) { out << std::setw(6) << text; };

    cell("");
    for (const uint32_t v : snap.TopologicalOrder)
        cell(std::to_string(snap.Ids[v]));
    out << '\n';
    cell("");
    for (const uint32_t v : snap.TopologicalOrder)
        cell(std::string(1, snap.Bases[v]));
    out << '\n';

    for (uint32_t r = 0; r <= ReadSequence.size(); ++r) {
        out << '\n';
        cell(r == 0 ? std::string("-") : std::string(1, ReadSequence[r - 1]));
        for (const uint32_t v : snap.TopologicalOrder) {
            if (!HoldsRow(v, r)) {
                cell("");
                continue;
            }
            const float s = CellScore(v, r);
            std::string text = s == LowestScore ? std::string("-inf")
                                                : std::to_string(static_cast<int64_t>(s));
            const auto m = static_cast<size_t>(CellMove(v, r));
            text += m < sizeof(letters) ? letters[m] : '?';
            cell(text);
        }
        out << '\n';
    }
    std::cout << out.str();
}

}  // namespace detail
}  // namespace Poa
}  // namespace Quorin
