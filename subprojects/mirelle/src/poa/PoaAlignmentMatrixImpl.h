#pragma once

// Banded dynamic programme of one read against a POA graph. Columns are kept
// by vertex index in three flat arrays (score, move, previous vertex); a
// column holds only the rows of its band.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <quorin/poa/PoaAlignmentMatrix.h>
#include <quorin/poa/PoaSetup.h>
#include <quorin/poa/RangeFinder.h>

#include "GraphSnapshot.h"

namespace Quorin {
namespace Poa {
namespace detail {

// Cells are left uninitialised: every cell of a band is written before it is
// read, and clearing tens of megabytes per alignment would cost as much as
// filling them.
struct MatrixCellBuffers
{
    uint64_t Size = 0;
    std::unique_ptr<float[]> Scores;
    std::unique_ptr<int32_t[]> Moves;
    std::unique_ptr<uint32_t[]> Previous;
};

// Frees the cell buffers this thread keeps for reuse; called when a series
// of alignments (one seeded POA, one consensus of a list) is over.
void ReleaseMatrixBuffers();

class PoaAlignmentMatrixImpl : public PoaAlignmentMatrix
{
public:
    static constexpr float LowestScore = std::numeric_limits<float>::lowest();

    // Fills every column. intervals, when given, holds one read interval per
    // vertex index of the snapshot.
    // The cells come from home when given (made there when it is empty) and
    // go back there with the matrix, else from this thread's pool.
    PoaAlignmentMatrixImpl(const AlignmentGraphCore* graph, uint64_t structureVersion,
                           std::shared_ptr<const GraphSnapshot> snapshot, std::string read,
                           const AlignSetup& setup, const std::vector<ReadInterval>* intervals,
                           std::unique_ptr<MatrixCellBuffers>* home = nullptr);

    float Score() const override { return FinalScore; }
    uint64_t NumRows() const override { return ReadSequence.size() + 1; }
    uint64_t NumCols() const override { return Snapshot->NumVertices; }
    void Print() const override;

    // Band [Begin, End) of the column of vertex index v.
    uint32_t Begin(uint32_t v) const { return ColBegin[v]; }
    uint32_t End(uint32_t v) const { return ColEnd[v]; }
    bool HoldsRow(uint32_t v, uint32_t row) const { return row >= ColBegin[v] && row < ColEnd[v]; }
    float CellScore(uint32_t v, uint32_t row) const { return Scores[Cell(v, row)]; }
    PoaMove CellMove(uint32_t v, uint32_t row) const
    {
        return static_cast<PoaMove>(Moves[Cell(v, row)]);
    }
    uint32_t CellPrevious(uint32_t v, uint32_t row) const { return Previous[Cell(v, row)]; }
    // Row of the first largest score of the column, or -1 for a column
    // without rows.
    int64_t FirstMaxRow(uint32_t v) const { return MaxRow[v]; }

    const AlignmentGraphCore* Graph;
    uint64_t StructureVersion;
    std::shared_ptr<const GraphSnapshot> Snapshot;
    std::string ReadSequence;
    AlignKind Kind;
    float FinalScore = LowestScore;

private:
    uint64_t Cell(uint32_t v, uint32_t row) const { return ColOffset[v] + (row - ColBegin[v]); }
    void AllocateColumns(const std::vector<ReadInterval>* intervals);
    void FillColumn(uint32_t v, const AlignScores& scores);
    void FillExitColumn();

    std::vector<uint32_t> ColBegin;
    std::vector<uint32_t> ColEnd;
    std::vector<uint64_t> ColOffset;
    std::vector<int64_t> MaxRow;
    std::vector<uint8_t> SingleRow;  // columns of an empty interval

    // Cell storage comes from a per-thread pool: the matrices of successive
    // trial alignments are large and alike, so their memory is reused rather
    // than mapped and cleared anew each time. Every cell of every band is
    // written while filling.
    std::unique_ptr<MatrixCellBuffers> Buffers;
    std::unique_ptr<MatrixCellBuffers>* Home = nullptr;
    float* Scores = nullptr;
    int32_t* Moves = nullptr;
    uint32_t* Previous = nullptr;

    // Per read position i >= 1: the score and move of aligning read[i - 1]
    // to a vertex of one base, built on first use of each base.
    struct BaseProfile
    {
        std::vector<float> Score;
        std::vector<int32_t> Move;
    };
    const BaseProfile& ProfileOf(char base, const AlignScores& scores);
    std::unique_ptr<BaseProfile> Profiles[256];

public:
    ~PoaAlignmentMatrixImpl() override;
};

}  // namespace detail
}  // namespace Poa
}  // namespace Quorin
