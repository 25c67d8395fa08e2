#pragma once

#include <cstddef>
#include <vector>

namespace Quorin {
namespace Consensus {

// One column of a banded matrix: storage for the rows [Begin, End) of a
// column of Length rows; rows outside read as 0. Storage is kept across
// refills where it can be, and Reallocations counts every change of it.
class SparseColumn
{
public:
    // Zeroed storage for rows [begin, end) of a column of `length` rows.
    SparseColumn(size_t length, size_t begin, size_t end);
    // Copies range and values; the copy's reallocation count starts at 0.
    SparseColumn(const SparseColumn& other);
    SparseColumn& operator=(const SparseColumn&) = delete;

    size_t Length() const { return length_; }
    size_t Begin() const { return begin_; }
    size_t End() const { return end_; }
    size_t Reallocations() const { return reallocations_; }
    size_t Capacity() const { return entries_.capacity(); }
    size_t StorageSize() const { return entries_.size(); }

    double Get(const size_t i) const
    {
        return (i >= begin_ && i < end_) ? entries_[i - begin_] : 0.0;
    }

    // A row outside the stored range widens it by an 8-row margin (clipped
    // to the column); a row at or beyond Length throws std::out_of_range.
    void Set(const size_t i, const double v)
    {
        if (i >= begin_ && i < end_)
            entries_[i - begin_] = v;
        else
            Widen(i, v);
    }

    // Prepares the column for a refill over rows [begin, end): grows the
    // storage when the range is longer, replaces it when the range is below
    // 80 % of the old one, and zeroes it in every case.
    void Prepare(size_t begin, size_t end);

private:
    void Widen(size_t i, double v);

    size_t length_;
    size_t begin_;
    size_t end_;
    std::vector<double> entries_;
    size_t reallocations_;
};

}  // namespace Consensus
}  // namespace Quorin
