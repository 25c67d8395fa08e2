#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <quorin/consensus/AbstractMatrix.h>

namespace Quorin {
namespace Consensus {

namespace detail {

// A growable array of doubles like std::vector's, but growing only to the
// capacity asked for, zeroing what it adds inline, and copying as much as it
// holds. A moved-from pool is empty.
class DoublePool
{
public:
    DoublePool() = default;
    DoublePool(const DoublePool& other);
    DoublePool& operator=(const DoublePool& other);
    DoublePool(DoublePool&& other) noexcept;
    DoublePool& operator=(DoublePool&& other) noexcept;
    ~DoublePool() = default;

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    double* data() { return data_.get(); }
    const double* data() const { return data_.get(); }
    double& operator[](size_t k) { return data_[k]; }
    double operator[](size_t k) const { return data_[k]; }
    void clear() { size_ = 0; }

    // Adds n zeros at the end, which must fit the capacity; returns them.
    double* Append(size_t n)
    {
        double* const out = Extend(n);
        for (size_t k = 0; k < n; ++k)
            out[k] = 0.0;
        return out;
    }
    // Adds n values at the end without setting them, which must fit the
    // capacity; returns them.
    double* Extend(size_t n)
    {
        assert(size_ + n <= capacity_);
        double* const out = data_.get() + size_;
        size_ += n;
        return out;
    }
    // Makes the capacity exactly n (at least the size).
    void Reallocate(size_t n);
    // Replaces the contents by the n values at v, which must fit the capacity.
    void Assign(const double* v, size_t n);
    // Whether the capacity holds n values with at most an eighth to spare.
    bool Fits(size_t n) const { return capacity_ >= n && capacity_ - n <= n / 8; }

private:
    std::unique_ptr<double[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// A pool of the calling thread's own, kept for the life of the thread, to
// lend to matrices while they are filled (k is 0 or 1: one per matrix of a
// forward-backward pair).
DoublePool& ThreadFillPool(size_t k);

}  // namespace detail

// A matrix that stores a contiguous run of rows per column, all columns in
// one pool of doubles. Columns are written inside BeginColumn ...
// FinishColumn; FinishColumn records the rows the recursion actually computed
// (the used range), which is what FilledEntries counts, and may record the
// column's band: the rows the next fill must cover. Rows outside a column's
// stored range read as 0.
//
// A column is stored at the end of the pool when it is begun, so a fill that
// starts with ClearEntries leaves the pool holding exactly the rows it wrote.
// The pool keeps its capacity across ClearEntries and Reset: a refill of a
// similar band allocates nothing. Beginning a column again without a clear
// stores it anew at the end; the space it had is reclaimed by the next
// ClearEntries or Reset.
class SparseMatrix : public AbstractMatrix
{
public:
    static constexpr size_t NoColumn = std::numeric_limits<size_t>::max();
    using Range = std::pair<size_t, size_t>;

    SparseMatrix(size_t rows, size_t cols);
    SparseMatrix(const SparseMatrix& other);  // deep copy
    SparseMatrix& operator=(const SparseMatrix& other);
    SparseMatrix(SparseMatrix&&) noexcept = default;
    SparseMatrix& operator=(SparseMatrix&&) noexcept = default;
    ~SparseMatrix() override;

    size_t Rows() const { return nRows_; }
    size_t Columns() const { return slots_.size(); }
    bool IsNull() const { return nRows_ == 0 && slots_.empty(); }
    size_t CurrentColumn() const { return currentColumn_; }

    double Get(const size_t i, const size_t j) const
    {
        const Slot& s = slots_[j];
        // One unsigned comparison covers both ends of the stored range.
        return i - s.begin < static_cast<size_t>(s.end - s.begin) ? pool_[s.offset + (i - s.begin)] : 0.0;
    }

    // Stores v at row i of column j; a row outside the stored range widens
    // it (moving the column to the end of the pool), and a row at or beyond
    // Rows throws std::out_of_range. A cached band of the column is dropped.
    void Set(const size_t i, const size_t j, const double v)
    {
        Slot& s = slots_[j];
        s.bandBegin = UnknownBand;
        if (i - s.begin < static_cast<size_t>(s.end - s.begin))
            pool_[s.offset + (i - s.begin)] = v;
        else
            Widen(i, j, v);
    }

    // The rows [begin, end) of column j that have storage ((0, 0) for none).
    Range StoredRowRange(const size_t j) const { return {slots_[j].begin, slots_[j].end}; }
    Range UsedRowRange(const size_t j) const { return {slots_[j].usedBegin, slots_[j].usedEnd}; }
    // The values of the stored rows of column j, from its first stored row;
    // valid until the pool next grows. Writing through it keeps a cached band.
    double* StoredRows(const size_t j) { return pool_.data() + slots_[j].offset; }
    const double* StoredRows(const size_t j) const { return pool_.data() + slots_[j].offset; }

    // The band cached for column j by FinishColumn, if any.
    bool HasBand(const size_t j) const { return slots_[j].bandBegin != UnknownBand; }
    Range Band(const size_t j) const { return {slots_[j].bandBegin, slots_[j].bandEnd}; }

    // Makes column j current and gives it zeroed storage for exactly the
    // rows [begin, end) at the end of the pool (none when begin >= end);
    // returns the storage of row `begin`, valid until the pool next grows.
    // A column or an end beyond the matrix throws std::out_of_range.
    double* BeginColumn(size_t j, size_t begin, size_t end);
    // As BeginColumn, for a caller that writes every row of [begin, end)
    // before the column is read: the storage is not zeroed first.
    double* BeginWrittenColumn(size_t j, size_t begin, size_t end);
    // Records [usedBegin, usedEnd) as the current column's used range and
    // ends the fill of that column; the second form also caches its band.
    void FinishColumn(size_t usedBegin, size_t usedEnd);
    void FinishColumn(size_t usedBegin, size_t usedEnd, Range band);

    // Drops every stored value (all columns then read 0) and keeps the
    // pool's capacity, the used ranges and the cached bands, so that a
    // refill can band on the fill it replaces.
    void ClearEntries();
    // Appends every column's used range and band (4 numbers a column): all
    // that a fill banded by this matrix, or refilling it, reads of it. Row
    // numbers are kept in 16 bits, as reads that long are rare and the
    // notes of a phase's reads are kept for long; returns false, appending
    // nothing, for a matrix of more rows.
    bool NoteBands(std::vector<uint16_t>& out) const;
    // An unknown band in noted bands; every noted row number is below it.
    static constexpr uint16_t NotedUnknown = std::numeric_limits<uint16_t>::max();
    // Gives every column the used range and band at `noted` (as NoteBands
    // wrote them for a matrix of this many columns) and no values: what a
    // fill that keeps no values leaves.
    void TakeBands(const uint16_t* noted);
    // The same for the `count` columns from `first` on only, from the
    // notes at `noted` (those of column `first` first); the other columns
    // keep theirs.
    void TakeBands(const uint16_t* noted, size_t first, size_t count);
    // Gives back the pool's spare capacity when it exceeds an eighth of what
    // is stored: after a fill whose band shrank, or the growth of a first one.
    void TrimPool();

    // A run of fills that may store far more than the last of them keeps
    // (a first fill can reach the agreement loop's limit before it is
    // replaced) writes into a pool lent by the caller, which the caller
    // keeps from run to run; meanwhile `lent` holds the matrix's own pool.
    // ReturnPool copies what the matrix holds into its own pool, made to
    // fit it with at most an eighth to spare, and gives the lent pool back
    // emptied. If that allocation fails, the matrix keeps the lent pool and
    // its values, and `lent` its own pool: nothing is lost either way.
    void BorrowPool(detail::DoublePool& lent) noexcept;
    void ReturnPool(detail::DoublePool& lent);

    virtual void Reset(size_t rows, size_t cols);
    // Gives back every byte of storage: the matrix becomes 0 x 0, as if made
    // with no rows and columns, until the next Reset.
    virtual void ReleaseStorage();
    // The heap bytes the matrix holds: its pool's capacity and its columns.
    virtual size_t HeapBytes() const;

    void CopyToArray(std::unique_ptr<double[]>* out, int32_t* rows, int32_t* cols) const override;
    size_t FilledEntries() const override;
    float FilledFraction() const override;
    size_t ReservedEntries() const override;

protected:
    // Cell (i, j) of CopyToArray inside the stored rows of column j.
    virtual double ExportValue(size_t /* j */, double stored) const { return stored; }

private:
    static constexpr uint32_t UnknownBand = std::numeric_limits<uint32_t>::max();

    // Rows are 32-bit (a read is far shorter); the pool offset is not.
    struct Slot
    {
        size_t offset = 0;
        uint32_t begin = 0, end = 0;
        uint32_t usedBegin = 0, usedEnd = 0;
        uint32_t bandBegin = UnknownBand, bandEnd = 0;
    };

    static size_t CheckedRows(size_t rows);
    // Checks column j and the rows, makes room for them at the end of the
    // pool and makes j the current column; returns the number of rows.
    size_t ClaimColumn(size_t j, size_t begin, size_t end);
    void Widen(size_t i, size_t j, double v);
    // Room for n more entries at the end of the pool, grown by what the
    // columns not yet stored since the last clear are likely to need.
    void MakeRoom(size_t n);

    detail::DoublePool pool_;
    std::vector<Slot> slots_;
    size_t nRows_;
    size_t currentColumn_;
    size_t storedSinceClear_;
};

}  // namespace Consensus
}  // namespace Quorin
