#pragma once

#include <cstddef>
#include <memory>

#include <quorin/consensus/AbstractMatrix.h>

namespace Quorin {
namespace Consensus {

// A plain row-major matrix of doubles, uninitialised at construction. Its
// bookkeeping queries (FilledEntries, FilledFraction, ReservedEntries)
// throw std::runtime_error "Unimplemented!".
class BasicDenseMatrix : public AbstractMatrix
{
public:
    BasicDenseMatrix(size_t rows, size_t cols);

    size_t Rows() const { return rows_; }
    size_t Columns() const { return cols_; }
    double Get(size_t i, size_t j) const { return entries_[i * cols_ + j]; }
    void Set(size_t i, size_t j, double v) { entries_[i * cols_ + j] = v; }

    void CopyToArray(std::unique_ptr<double[]>* out, int32_t* rows, int32_t* cols) const override;
    size_t FilledEntries() const override;
    float FilledFraction() const override;
    size_t ReservedEntries() const override;

private:
    size_t cols_;
    size_t rows_;
    std::unique_ptr<double[]> entries_;
};

}  // namespace Consensus
}  // namespace Quorin
