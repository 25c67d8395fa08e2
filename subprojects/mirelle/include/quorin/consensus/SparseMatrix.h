#pragma once

#include <cassert>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <quorin/consensus/AbstractMatrix.h>
#include <quorin/consensus/SparseColumn.h>

namespace Quorin {
namespace Consensus {

// A matrix that stores a contiguous band of rows per column. Columns are
// written only inside BeginColumn ... FinishColumn; FinishColumn records the
// rows the recursion actually computed (the used range), which is what the
// next fill bands on and what FilledEntries counts. The stored range of a
// column carries a margin around that and reads as 0 where never written.
class SparseMatrix : public AbstractMatrix
{
public:
    static constexpr size_t NoColumn = std::numeric_limits<size_t>::max();

    SparseMatrix(size_t rows, size_t cols);
    SparseMatrix(const SparseMatrix& other);  // deep copy
    SparseMatrix& operator=(const SparseMatrix& other);
    SparseMatrix(SparseMatrix&&) noexcept = default;
    SparseMatrix& operator=(SparseMatrix&&) noexcept = default;
    ~SparseMatrix() override;

    size_t Rows() const { return nRows_; }
    size_t Columns() const { return nCols_; }
    bool IsNull() const { return nRows_ == 0 && nCols_ == 0; }
    size_t CurrentColumn() const { return currentColumn_; }

    double Get(const size_t i, const size_t j) const
    {
        const SparseColumn* c = columns_[j].get();
        return c ? c->Get(i) : 0.0;
    }

    void Set(const size_t i, const size_t j, const double v)
    {
        assert(columns_[j] && "SparseMatrix::Set on a column that was never begun");
        columns_[j]->Set(i, v);
    }

    // The column's storage, or null when it was never begun.
    const SparseColumn* Column(const size_t j) const { return columns_[j].get(); }

    const std::pair<size_t, size_t>& UsedRowRange(const size_t j) const { return usedRanges_[j]; }

    // Makes column j current and zeroes its storage for the rows
    // [hintBegin - 8, hintEnd + 8), clipped to the matrix.
    void BeginColumn(size_t j, size_t hintBegin, size_t hintEnd);
    // Records [usedBegin, usedEnd) as the current column's used range and
    // ends the fill of that column.
    void FinishColumn(size_t usedBegin, size_t usedEnd);

    virtual void Reset(size_t rows, size_t cols);

    void CopyToArray(std::unique_ptr<double[]>* out, int32_t* rows, int32_t* cols) const override;
    size_t FilledEntries() const override;
    float FilledFraction() const override;
    size_t ReservedEntries() const override;

protected:
    // Cell (i, j) of CopyToArray inside the stored band of column j.
    virtual double ExportValue(size_t /* j */, double stored) const { return stored; }

private:
    std::vector<std::unique_ptr<SparseColumn>> columns_;
    size_t nCols_;
    size_t nRows_;
    size_t currentColumn_;
    std::vector<std::pair<size_t, size_t>> usedRanges_;
};

}  // namespace Consensus
}  // namespace Quorin
