#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

#include <quorin/consensus/SparseMatrix.h>

namespace Quorin {
namespace Consensus {

// A banded matrix whose columns each carry a cumulative natural-log scale:
// the true value of cell (i, j) is Get(i, j) * exp(LogScale(j)). Scales
// accumulate in the fill direction: towards the last column for a FORWARD
// (alpha) matrix, towards column 0 for a BACKWARD (beta) one.
class ScaledMatrix : public SparseMatrix
{
public:
    enum Direction : int
    {
        FORWARD = 0,
        BACKWARD = 1
    };

    ScaledMatrix(size_t rows, size_t cols, Direction direction);

    // The shared empty matrix (0 x 0): the missing guide of a first fill and
    // the matrices of an evaluator without work. Never written.
    static const ScaledMatrix& Empty();

    void Reset(size_t rows, size_t cols) override;
    void ReleaseStorage() override;
    size_t HeapBytes() const override;

    // Sets the direction and clears every log scale; returns the old one.
    Direction SetDirection(Direction direction);
    Direction GetDirection() const { return direction_; }

    double LogScale(const size_t j) const { return logScales_[j]; }
    void SetLogScale(const size_t j, const double v) { logScales_[j] = v; }
    // The scale of the cell that closes the recursion: the last column of a
    // FORWARD matrix, column 0 of a BACKWARD one (0 without columns).
    double TotalLogScale() const;

protected:
    double ExportValue(size_t j, double stored) const override;

private:
    std::vector<double> logScales_;
    Direction direction_;
};

// MATRIX (rows, cols) BEGIN, then one line per row of the log values
// (fixed, 4 decimals, width 9; -inf where nothing is stored), then END.
std::ostream& operator<<(std::ostream& os, const ScaledMatrix& m);

}  // namespace Consensus
}  // namespace Quorin
