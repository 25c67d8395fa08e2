/*
 * Holds the matrices the consensus code fills. BasicDenseMatrix keeps rows times cols doubles in
 * one array. SparseMatrix stores each column's row range contiguously in one shared DoublePool,
 * and a slot per column records its pool offset, stored rows, used rows and band. A column is
 * claimed with BeginColumn or BeginWrittenColumn and closed with FinishColumn, while Widen
 * stretches a column for a Set outside its rows. Bands can be narrowed into 16-bit notes and taken
 * back without values. ScaledMatrix adds a log scale per column and a fill direction, and exports
 * each value as its log plus that scale.
 */
#include <quorin/consensus/BasicDenseMatrix.h>
#include <quorin/consensus/ScaledMatrix.h>
#include <quorin/consensus/SparseMatrix.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iomanip>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace Quorin {
namespace Consensus {
namespace {

// Narrows a size to int32 for CopyToArray's outputs, throwing length_error rather than letting a
// dimension above INT32_MAX wrap.
int32_t CheckedDim(const size_t n)
{
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("CopyToArray: dimension " + std::to_string(n) +
                                " does not fit a 32-bit size");
    return static_cast<int32_t>(n);
}

}  // namespace

// ---- BasicDenseMatrix ----

BasicDenseMatrix::BasicDenseMatrix(const size_t rows, const size_t cols)
    : cols_{cols}, rows_{rows}, entries_{new double[rows * cols]}
{}

// Both dimension checks run before the allocation, and *out is replaced only once the whole copy
// has succeeded.
void BasicDenseMatrix::CopyToArray(std::unique_ptr<double[]>* out, int32_t* rows,
                                   int32_t* cols) const
{
    *rows = CheckedDim(rows_);
    *cols = CheckedDim(cols_);
    std::unique_ptr<double[]> copy(new double[rows_ * cols_]);
    std::copy(entries_.get(), entries_.get() + rows_ * cols_, copy.get());
    *out = std::move(copy);
}

size_t BasicDenseMatrix::FilledEntries() const { throw std::runtime_error("Unimplemented!"); }
float BasicDenseMatrix::FilledFraction() const { throw std::runtime_error("Unimplemented!"); }
size_t BasicDenseMatrix::ReservedEntries() const { throw std::runtime_error("Unimplemented!"); }

// ---- DoublePool ----

namespace detail {

// The copy's capacity is the source's size, not its capacity, so it holds just the used doubles;
// an empty source allocates nothing.
DoublePool::DoublePool(const DoublePool& other)
    : data_{other.size_ ? new double[other.size_] : nullptr}, size_{other.size_}, capacity_{other.size_}
{
    std::copy(other.data(), other.data() + size_, data_.get());
}

DoublePool& DoublePool::operator=(const DoublePool& other)
{
    // The temporary is built first, so a failed allocation leaves *this as it was.
    if (this != &other) *this = DoublePool(other);
    return *this;
}

// The source is left with zero size and capacity, matching its now null data.
DoublePool::DoublePool(DoublePool&& other) noexcept
    : data_{std::move(other.data_)}
    , size_{std::exchange(other.size_, 0)}
    , capacity_{std::exchange(other.capacity_, 0)}
{}

DoublePool& DoublePool::operator=(DoublePool&& other) noexcept
{
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
}

// Capacity becomes max(n, size_), never below the stored doubles: with size 10, Reallocate(4)
// gives capacity 10, and Reallocate(size) trims exactly to the size. Only the first size_ doubles
// are copied over.
void DoublePool::Reallocate(const size_t n)
{
    const size_t cap = std::max(n, size_);
    std::unique_ptr<double[]> fresh(cap ? new double[cap] : nullptr);
    std::copy(data_.get(), data_.get() + size_, fresh.get());
    data_ = std::move(fresh);
    capacity_ = cap;
}

// Precondition: n <= capacity_, checked only by assert; ReturnPool ensures it through Fits and
// Reallocate.
void DoublePool::Assign(const double* v, const size_t n)
{
    assert(n <= capacity_);
    std::copy(v, v + n, data_.get());
    size_ = n;
}

// Two pools per thread picked by k's low bit: k and k + 1 always get different pools of the
// calling thread, while k and k + 2 share one.
DoublePool& ThreadFillPool(const size_t k)
{
    thread_local DoublePool pools[2];
    return pools[k & 1];
}

}  // namespace detail

// ---- SparseMatrix ----

SparseMatrix::SparseMatrix(const size_t rows, const size_t cols)
    : slots_(cols), nRows_{CheckedRows(rows)}, currentColumn_{NoColumn}, storedSinceClear_{0}
{}

SparseMatrix::SparseMatrix(const SparseMatrix& other) = default;

SparseMatrix& SparseMatrix::operator=(const SparseMatrix& other)
{
    if (this != &other) {
        SparseMatrix copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SparseMatrix::~SparseMatrix() = default;

size_t SparseMatrix::CheckedRows(const size_t rows)
{
    // Row numbers are kept in 32 bits, with the largest value reserved.
    if (rows >= UnknownBand)
        throw std::length_error("SparseMatrix: " + std::to_string(rows) + " rows are more than it can index");
    return rows;
}

// Grows only when n more doubles won't fit. Example: 100 columns, 10 stored since the clear
// holding 500 doubles, and n = 60 give left = 89 and mean = max(50, 60) = 60. Then want = 500 + 60
// + 89 * 60 = 5900, plus 5900 / 16 = 368, for 6268, unless 1.5 times the current capacity is
// larger.
void SparseMatrix::MakeRoom(const size_t n)
{
    const size_t size = pool_.size();
    if (size + n <= pool_.capacity()) return;
    // Columns of one fill have similar bands: project the fill's total from
    // the columns stored so far, so that a first fill grows the pool a few
    // times rather than to twice what it needs.
    const size_t cols = slots_.size();
    // storedSinceClear_ does not yet count the column being claimed, hence the extra 1; this is 0
    // once as many columns as exist were claimed, a reclaimed column counting again.
    const size_t left = cols > storedSinceClear_ + 1 ? cols - storedSinceClear_ - 1 : 0;
    // The first columns of a fill are short: the one at hand counts too.
    const size_t mean = std::max(storedSinceClear_ > 0 ? size / storedSinceClear_ : 0, n);
    size_t want = size + n + left * mean;
    want += want / 16;
    // The 1.5 times floor keeps growth geometric when the projection undershoots.
    pool_.Reallocate(std::max(want, pool_.capacity() + pool_.capacity() / 2));
}

double* SparseMatrix::BeginColumn(const size_t j, const size_t begin, const size_t end)
{
    return pool_.Append(ClaimColumn(j, begin, end));
}

// Used where the caller writes every row itself, as StoreScaledColumn does, whereas BeginColumn
// goes through Append.
double* SparseMatrix::BeginWrittenColumn(const size_t j, const size_t begin, const size_t end)
{
    return pool_.Extend(ClaimColumn(j, begin, end));
}

// Makes j the current column with a fresh stored range at the pool's end, and any earlier storage
// of j stays in the pool, unreferenced, until a clear. A begin above end is clamped to end, giving
// an empty column, and the band is unknown until FinishColumn. Returns the count of doubles to
// take.
size_t SparseMatrix::ClaimColumn(const size_t j, size_t begin, size_t end)
{
    if (j >= slots_.size())
        throw std::out_of_range("SparseMatrix::BeginColumn: column " + std::to_string(j) + " of " +
                                std::to_string(slots_.size()));
    if (end > nRows_)
        throw std::out_of_range("SparseMatrix::BeginColumn: rows up to " + std::to_string(end) + " of " +
                                std::to_string(nRows_));
    begin = std::min(begin, end);
    const size_t n = end - begin;
    // Growth runs before the slot is touched, so if it throws, the slot keeps its old range.
    MakeRoom(n);
    Slot& s = slots_[j];
    s.offset = pool_.size();
    s.begin = static_cast<uint32_t>(begin);
    s.end = static_cast<uint32_t>(end);
    s.bandBegin = UnknownBand;
    currentColumn_ = j;
    ++storedSinceClear_;
    return n;
}

// Stretches column j's stored range to take in row i and writes v there. Example: stored [5, 8)
// and i = 2 give [2, 8), with the old values moved up by 3 slots; an empty column becomes just [i,
// i + 1).
void SparseMatrix::Widen(const size_t i, const size_t j, const double v)
{
    if (i >= nRows_)
        throw std::out_of_range("SparseMatrix::Set: row " + std::to_string(i) + " beyond the matrix's " +
                                std::to_string(nRows_) + " rows");
    Slot& s = slots_[j];
    const size_t oldBegin = s.begin, oldEnd = s.end, oldOffset = s.offset;
    const size_t oldLength = oldEnd - oldBegin;
    const size_t b = oldLength == 0 ? i : std::min(i, oldBegin);
    const size_t e = oldLength == 0 ? i + 1 : std::max(i + 1, oldEnd);
    const size_t n = e - b;
    // A column at the end of the pool grows in place; any other moves there.
    const bool atEnd = oldOffset + oldLength == pool_.size();
    size_t offset = oldOffset;
    // In place, only the n - oldLength new doubles are appended and the old block shifts within
    // the grown span.
    if (atEnd) {
        MakeRoom(n - oldLength);
        pool_.Append(n - oldLength);
    } else {
        // The column moves to the pool's end, and its old block stays behind, unreferenced.
        MakeRoom(n);
        offset = pool_.size();
        pool_.Append(n);
    }
    double* const out = pool_.data() + offset;
    // An empty column's begin is no row of it (b may lie above it): there
    // is nothing to move, and no place to move it to.
    if (oldLength != 0) {
        // copy_backward because, when growing in place, the destination overlaps the source at or
        // above it, so a forward copy would overwrite values not yet moved.
        std::copy_backward(pool_.data() + oldOffset, pool_.data() + oldOffset + oldLength,
                           out + (oldBegin - b) + oldLength);
        // In place, the leading slots the shift vacated still hold old values and must be zeroed;
        // a moved column lands in freshly appended space.
        if (atEnd) std::fill(out, out + (oldBegin - b), 0.0);
    }
    s.offset = offset;
    s.begin = static_cast<uint32_t>(b);
    s.end = static_cast<uint32_t>(e);
    out[i - b] = v;
}

// Clamps the used range to the row count and clears the band. It throws when no column is current,
// so a second FinishColumn after one BeginColumn throws.
void SparseMatrix::FinishColumn(const size_t usedBegin, const size_t usedEnd)
{
    if (currentColumn_ == NoColumn)
        throw std::logic_error("SparseMatrix::FinishColumn: no column is being filled");
    Slot& s = slots_[currentColumn_];
    s.usedBegin = static_cast<uint32_t>(std::min(usedBegin, nRows_));
    s.usedEnd = static_cast<uint32_t>(std::min(usedEnd, nRows_));
    s.bandBegin = UnknownBand;
    currentColumn_ = NoColumn;
}

void SparseMatrix::FinishColumn(const size_t usedBegin, const size_t usedEnd, const Range band)
{
    // Read before the inner FinishColumn resets currentColumn_; the band set after it overrides
    // the unknown that call wrote.
    const size_t j = currentColumn_;
    FinishColumn(usedBegin, usedEnd);
    slots_[j].bandBegin = static_cast<uint32_t>(std::min(band.first, nRows_));
    slots_[j].bandEnd = static_cast<uint32_t>(std::min(band.second, nRows_));
}

// Drops every column's stored rows but keeps each slot's used range and band; resetting
// storedSinceClear_ restarts MakeRoom's projection.
void SparseMatrix::ClearEntries()
{
    for (Slot& s : slots_) {
        s.offset = 0;
        s.begin = s.end = 0;
    }
    pool_.clear();
    currentColumn_ = NoColumn;
    storedSinceClear_ = 0;
}

// Appends four values per column: used begin and end, then band begin and end, with UnknownBand
// written as NotedUnknown. It appends nothing and returns false when the row count could reach
// NotedUnknown, where a real row would collide with that marker.
bool SparseMatrix::NoteBands(std::vector<uint16_t>& out) const
{
    if (nRows_ >= NotedUnknown) return false;
    const auto narrow = [](const uint32_t v) { return v == UnknownBand ? NotedUnknown : static_cast<uint16_t>(v); };
    for (const Slot& s : slots_)
        out.insert(out.end(), {narrow(s.usedBegin), narrow(s.usedEnd), narrow(s.bandBegin), narrow(s.bandEnd)});
    return true;
}

// Replaces every column's ranges with noted ones and drops all stored values.
void SparseMatrix::TakeBands(const uint16_t* noted)
{
    TakeBands(noted, 0, slots_.size());
    pool_.clear();
    currentColumn_ = NoColumn;
    storedSinceClear_ = 0;
}

// noted must hold 4 * count values in NoteBands order. The check compares count with size - first
// so that first + count cannot overflow, and each touched slot is reset to Slot{} before its four
// ranges are set.
void SparseMatrix::TakeBands(const uint16_t* noted, const size_t first, const size_t count)
{
    if (first > slots_.size() || count > slots_.size() - first)
        throw std::out_of_range("SparseMatrix::TakeBands: columns " + std::to_string(first) + " + " +
                                std::to_string(count) + " of " + std::to_string(slots_.size()));
    const auto widen = [](const uint16_t v) { return v == NotedUnknown ? UnknownBand : uint32_t{v}; };
    for (size_t j = first; j < first + count; ++j, noted += 4) {
        Slot& s = slots_[j];
        s = Slot{};
        s.usedBegin = widen(noted[0]);
        s.usedEnd = widen(noted[1]);
        s.bandBegin = widen(noted[2]);
        s.bandEnd = widen(noted[3]);
    }
}

void SparseMatrix::TrimPool()
{
    // Reallocate(size) sets the capacity to exactly the size, releasing spare room.
    if (!pool_.Fits(pool_.size())) pool_.Reallocate(pool_.size());
}

// Swaps rather than copies: the matrix works in the lent buffer until ReturnPool hands it back.
void SparseMatrix::BorrowPool(detail::DoublePool& lent) noexcept { std::swap(pool_, lent); }

// The matrix's values go into its own former buffer, refitted to exactly n when too small, and the
// swap then returns the lent buffer, emptied, to its owner.
void SparseMatrix::ReturnPool(detail::DoublePool& lent)
{
    const size_t n = pool_.size();
    if (!lent.Fits(n)) {
        detail::DoublePool fitted;
        fitted.Reallocate(n);
        lent = std::move(fitted);
    }
    lent.Assign(pool_.data(), n);
    std::swap(pool_, lent);
    lent.clear();
}

void SparseMatrix::Reset(const size_t rows, const size_t cols)
{
    // Rows are checked first, so a too-large count throws before any state changes.
    nRows_ = CheckedRows(rows);
    slots_.assign(cols, Slot{});
    pool_.clear();
    currentColumn_ = NoColumn;
    storedSinceClear_ = 0;
}

void SparseMatrix::ReleaseStorage()
{
    // Assigning and swapping with empty containers frees their memory, which clear would keep.
    pool_ = detail::DoublePool{};
    std::vector<Slot>().swap(slots_);
    nRows_ = 0;
    currentColumn_ = NoColumn;
    storedSinceClear_ = 0;
}

size_t SparseMatrix::HeapBytes() const
{
    // Counts capacity, not size, since that is what the heap holds.
    return pool_.capacity() * sizeof(double) + slots_.capacity() * sizeof(Slot);
}

// Fills a row-major nRows by nCols array: cells outside each column's stored range are NaN, and
// stored ones pass through ExportValue.
void SparseMatrix::CopyToArray(std::unique_ptr<double[]>* out, int32_t* rows, int32_t* cols) const
{
    const size_t nCols = slots_.size();
    *rows = CheckedDim(nRows_);
    *cols = CheckedDim(nCols);
    std::unique_ptr<double[]> a(new double[nRows_ * nCols]);
    std::fill(a.get(), a.get() + nRows_ * nCols, std::numeric_limits<double>::quiet_NaN());
    for (size_t j = 0; j < nCols; ++j) {
        const Range stored = StoredRowRange(j);
        for (size_t i = stored.first; i < stored.second; ++i)
            a[i * nCols + j] = ExportValue(j, Get(i, j));
    }
    *out = std::move(a);
}

size_t SparseMatrix::FilledEntries() const
{
    size_t n = 0;
    for (const Slot& s : slots_)
        n += s.usedEnd > s.usedBegin ? s.usedEnd - s.usedBegin : 0;
    return n;
}

float SparseMatrix::FilledFraction() const
{
    // 0 for an empty matrix rather than a division by zero.
    if (nRows_ == 0 || slots_.empty()) return 0.0f;
    return static_cast<float>(FilledEntries()) / static_cast<float>(nRows_ * slots_.size());
}

size_t SparseMatrix::ReservedEntries() const { return pool_.capacity(); }

// ---- ScaledMatrix ----

ScaledMatrix::ScaledMatrix(const size_t rows, const size_t cols, const Direction direction)
    : SparseMatrix(rows, cols), logScales_(cols, 0.0), direction_{direction}
{}

const ScaledMatrix& ScaledMatrix::Empty()
{
    // Built once on first use and shared by all callers.
    static const ScaledMatrix empty(0, 0, FORWARD);
    return empty;
}

void ScaledMatrix::Reset(const size_t rows, const size_t cols)
{
    logScales_.assign(cols, 0.0);
    SparseMatrix::Reset(rows, cols);
}

void ScaledMatrix::ReleaseStorage()
{
    std::vector<double>().swap(logScales_);
    SparseMatrix::ReleaseStorage();
}

size_t ScaledMatrix::HeapBytes() const
{
    return SparseMatrix::HeapBytes() + logScales_.capacity() * sizeof(double);
}

ScaledMatrix::Direction ScaledMatrix::SetDirection(const Direction direction)
{
    const Direction old = direction_;
    direction_ = direction;
    // Log scales accumulate along the fill direction, so every one returns to 0 when the direction
    // changes; the old direction is returned.
    std::fill(logScales_.begin(), logScales_.end(), 0.0);
    return old;
}

double ScaledMatrix::TotalLogScale() const
{
    if (logScales_.empty()) return 0.0;
    // Each column's scale includes the one filled before it, so the total is the last column
    // filled: the back going forward, the front going backward.
    return direction_ == FORWARD ? logScales_.back() : logScales_.front();
}

double ScaledMatrix::ExportValue(const size_t j, const double stored) const
{
    // A stored 0 exports as -inf, and a negative value as NaN.
    return std::log(stored) + logScales_[j];
}

std::ostream& operator<<(std::ostream& os, const ScaledMatrix& m)
{
    os << "MATRIX (" << m.Rows() << ", " << m.Columns() << ") BEGIN" << std::endl;
    // The stream's flags and precision are saved here and restored before END, so the fixed
    // four-digit format does not leak to later output.
    const auto flags = os.flags();
    const auto precision = os.precision();
    os << std::fixed << std::setprecision(4);
    for (size_t i = 0; i < m.Rows(); ++i) {
        os << ' ';
        for (size_t j = 0; j < m.Columns(); ++j) {
            const auto range = m.StoredRowRange(j);
            const bool stored = i >= range.first && i < range.second;
            // Unstored cells print as -inf; stored ones show log value plus scale, as ExportValue
            // gives.
            const double v = stored ? std::log(m.Get(i, j)) + m.LogScale(j)
                                    : -std::numeric_limits<double>::infinity();
            os << ' ' << std::setw(9) << v;
        }
        os << std::endl;
    }
    os.flags(flags);
    os.precision(precision);
    return os << "END" << std::endl;
}

}  // namespace Consensus
}  // namespace Quorin
