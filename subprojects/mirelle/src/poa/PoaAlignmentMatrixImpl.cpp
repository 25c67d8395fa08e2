#include "PoaAlignmentMatrixImpl.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace Quorin {
namespace Poa {
namespace detail {
namespace {

constexpr uint32_t NoVertex = GraphSnapshot::NoVertex;

bool IsLocal(AlignKind k) { return k == AlignKind::LOCAL; }
bool IsSemiglobal(AlignKind k) { return k == AlignKind::SEMIGLOBAL; }

}  // namespace

PoaAlignmentMatrixImpl::PoaAlignmentMatrixImpl(const AlignmentGraphCore* graph,
                                               uint64_t structureVersion,
                                               std::shared_ptr<const GraphSnapshot> snapshot,
                                               std::string read, const AlignSetup& setup,
                                               const std::vector<ReadInterval>* intervals)
    : Graph{graph},
      StructureVersion{structureVersion},
      Snapshot{std::move(snapshot)},
      ReadSequence(std::move(read)),
      Kind{setup.Kind}
{
    AllocateColumns(intervals);
    const GraphSnapshot& snap = *Snapshot;
    // The exit column reads every other column in some modes, so it is
    // filled last; nothing depends on it.
    for (const uint32_t v : snap.TopologicalOrder)
        if (v != snap.ExitIndex) FillColumn(v, setup.Scores);
    FillExitColumn();
    FinalScore = CellScore(snap.ExitIndex, static_cast<uint32_t>(ReadSequence.size()));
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

    uint64_t total = 0;
    for (uint32_t v = 0; v < n; ++v) {
        int64_t b = 0;
        int64_t e = rows;
        if (intervals && v != snap.ExitIndex) {
            const ReadInterval& iv = (*intervals)[v];
            b = iv.Left;
            e = iv.Right == -ReadInterval::Infinity ? iv.Right : int64_t{iv.Right} + 1;
        }
        if (b > e) {
            // An empty interval: one free-start row 0.
            b = 0;
            e = 1;
        } else {
            b = std::max<int64_t>(b, 0);
            e = std::min<int64_t>(e, rows);
            if (b >= e) b = e = 0;
        }
        ColBegin[v] = static_cast<uint32_t>(b);
        ColEnd[v] = static_cast<uint32_t>(e);
        ColOffset[v] = total;
        total += static_cast<uint64_t>(e - b);
    }
    Scores.assign(total, LowestScore);
    Moves.assign(total, static_cast<uint8_t>(PoaMove::None));
    Previous.assign(total, NoVertex);
    SingleRow.assign(n, 0);
    if (intervals) {
        for (uint32_t v = 0; v < n; ++v) {
            if (v == snap.ExitIndex) continue;
            const ReadInterval& iv = (*intervals)[v];
            const int64_t e = iv.Right == -ReadInterval::Infinity ? iv.Right : int64_t{iv.Right} + 1;
            if (iv.Left > e) SingleRow[v] = 1;
        }
    }
}

void PoaAlignmentMatrixImpl::FillColumn(uint32_t v, const AlignScores& scores)
{
    const GraphSnapshot& snap = *Snapshot;
    const uint32_t b = ColBegin[v];
    const uint32_t e = ColEnd[v];
    if (b == e) return;
    const uint64_t off = ColOffset[v];
    float* score = Scores.data() + off - b;
    uint8_t* move = Moves.data() + off - b;
    uint32_t* prev = Previous.data() + off - b;
    const bool local = IsLocal(Kind);

    if (SingleRow[v]) {
        score[0] = 0.0f;
        move[0] = static_cast<uint8_t>(PoaMove::Start);
        prev[0] = snap.EnterIndex;
        MaxRow[v] = 0;
        return;
    }

    if (local) {
        for (uint32_t i = b; i < e; ++i) {
            score[i] = 0.0f;
            move[i] = static_cast<uint8_t>(PoaMove::Start);
            prev[i] = snap.EnterIndex;
        }
    }

    const uint32_t* predBegin = snap.PredBegin(v);
    const uint32_t* predEnd = snap.PredEnd(v);
    const float matchScore = static_cast<float>(scores.Match);
    const float mismatchScore = static_cast<float>(scores.Mismatch);
    const float insertScore = static_cast<float>(scores.Insert);
    const float deleteScore = static_cast<float>(scores.Delete);

    if (b == 0) {
        if (predBegin == predEnd) {
            score[0] = 0.0f;
            move[0] = static_cast<uint8_t>(PoaMove::None);
            prev[0] = NoVertex;
        } else if (local || IsSemiglobal(Kind)) {
            score[0] = 0.0f;
            move[0] = static_cast<uint8_t>(PoaMove::Start);
            prev[0] = snap.EnterIndex;
        } else {
            for (const uint32_t* c = predBegin; c != predEnd; ++c) {
                if (!HoldsRow(*c, 0)) continue;
                const float cand = CellScore(*c, 0) + deleteScore;
                if (cand > score[0]) {
                    score[0] = cand;
                    move[0] = static_cast<uint8_t>(PoaMove::Delete);
                    prev[0] = *c;
                }
            }
        }
    }

    const uint32_t first = std::max<uint32_t>(b, 1);
    const char* read = ReadSequence.data();
    const char base = snap.Bases[v];

    // Predecessor by predecessor: each row still sees its candidates in the
    // order predecessor 1 (match, delete), predecessor 2 (match, delete), ...
    for (const uint32_t* c = predBegin; c != predEnd; ++c) {
        const uint32_t cb = ColBegin[*c];
        const uint32_t ce = ColEnd[*c];
        if (cb == ce) continue;
        const float* cs = Scores.data() + ColOffset[*c] - cb;
        const uint32_t lo = std::max(first, cb);
        const uint32_t hi = std::min(e, ce + 1);
        for (uint32_t i = lo; i < hi; ++i) {
            if (i - 1 >= cb) {
                const float cand = cs[i - 1] + (read[i - 1] == base ? matchScore : mismatchScore);
                if (cand > score[i]) {
                    score[i] = cand;
                    move[i] = static_cast<uint8_t>(read[i - 1] == base ? PoaMove::Match
                                                                       : PoaMove::Mismatch);
                    prev[i] = *c;
                }
            }
            if (i < ce) {
                const float cand = deleteScore + cs[i];
                if (cand > score[i]) {
                    score[i] = cand;
                    move[i] = static_cast<uint8_t>(PoaMove::Delete);
                    prev[i] = *c;
                }
            }
        }
    }

    for (uint32_t i = first; i < e; ++i) {
        if (i - 1 < b) continue;
        const float cand = insertScore + score[i - 1];
        if (cand > score[i]) {
            score[i] = cand;
            move[i] = static_cast<uint8_t>(PoaMove::Insert);
            prev[i] = v;
        }
    }

    uint32_t maxRow = b;
    for (uint32_t i = b + 1; i < e; ++i)
        if (score[i] > score[maxRow]) maxRow = i;
    MaxRow[v] = maxRow;
}

void PoaAlignmentMatrixImpl::FillExitColumn()
{
    const GraphSnapshot& snap = *Snapshot;
    const uint32_t exitIdx = snap.ExitIndex;
    const uint32_t L = static_cast<uint32_t>(ReadSequence.size());
    float best = LowestScore;
    uint32_t bestPrev = NoVertex;

    if (IsSemiglobal(Kind) || IsLocal(Kind)) {
        const bool local = IsLocal(Kind);
        for (uint32_t v = 0; v < snap.NumVertices; ++v) {
            if (v == exitIdx) continue;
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
    Moves[cell] = static_cast<uint8_t>(PoaMove::End);
    Previous[cell] = bestPrev;

    uint32_t maxRow = 0;
    for (uint32_t i = 1; i <= L; ++i)
        if (CellScore(exitIdx, i) > CellScore(exitIdx, maxRow)) maxRow = i;
    MaxRow[exitIdx] = maxRow;
}

void PoaAlignmentMatrixImpl::Print() const
{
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
