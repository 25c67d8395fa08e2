#include <quorin/consensus/BasicDenseMatrix.h>
#include <quorin/consensus/ScaledMatrix.h>
#include <quorin/consensus/SparseColumn.h>
#include <quorin/consensus/SparseMatrix.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <stdexcept>
#include <string>

namespace Quorin {
namespace Consensus {
namespace {

constexpr size_t Margin = 8;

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

// ---- SparseColumn ----

SparseColumn::SparseColumn(const size_t length, const size_t begin, const size_t end)
    : length_{length}, begin_{begin}, end_{end}, entries_(end - begin, 0.0), reallocations_{0}
{}

SparseColumn::SparseColumn(const SparseColumn& other)
    : length_{other.length_}
    , begin_{other.begin_}
    , end_{other.end_}
    , entries_(other.entries_)
    , reallocations_{0}
{}

void SparseColumn::Prepare(const size_t begin, const size_t end)
{
    const size_t n = end - begin;
    const size_t old = end_ - begin_;
    if (n > old) {
        entries_.resize(n);
        ++reallocations_;
    } else if (n < old * 4 / 5) {
        std::vector<double>(n, 0.0).swap(entries_);
        ++reallocations_;
    }
    std::fill(entries_.begin(), entries_.end(), 0.0);
    begin_ = begin;
    end_ = end;
}

void SparseColumn::Widen(const size_t i, const double v)
{
    if (i >= length_)
        throw std::out_of_range("SparseColumn::Set: row " + std::to_string(i) +
                                " beyond the column's " + std::to_string(length_) + " rows");
    const size_t b = i > Margin ? std::min(begin_, i - Margin) : 0;
    const size_t e = std::min(length_, std::max(end_, i + Margin));
    std::vector<double> widened(e - b, 0.0);
    std::copy(entries_.begin(), entries_.begin() + (end_ - begin_),
              widened.begin() + (begin_ - b));
    entries_.swap(widened);
    ++reallocations_;
    begin_ = b;
    end_ = e;
    entries_[i - b] = v;
}

// ---- SparseMatrix ----

SparseMatrix::SparseMatrix(const size_t rows, const size_t cols)
    : columns_(cols), nCols_{cols}, nRows_{rows}, currentColumn_{NoColumn}, usedRanges_(cols)
{}

SparseMatrix::SparseMatrix(const SparseMatrix& other)
    : columns_(other.nCols_)
    , nCols_{other.nCols_}
    , nRows_{other.nRows_}
    , currentColumn_{other.currentColumn_}
    , usedRanges_{other.usedRanges_}
{
    for (size_t j = 0; j < nCols_; ++j)
        if (other.columns_[j]) columns_[j] = std::make_unique<SparseColumn>(*other.columns_[j]);
}

SparseMatrix& SparseMatrix::operator=(const SparseMatrix& other)
{
    if (this != &other) {
        SparseMatrix copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SparseMatrix::~SparseMatrix() = default;

void SparseMatrix::BeginColumn(const size_t j, const size_t hintBegin, const size_t hintEnd)
{
    if (j >= nCols_)
        throw std::out_of_range("SparseMatrix::BeginColumn: column " + std::to_string(j) +
                                " of " + std::to_string(nCols_));
    currentColumn_ = j;
    const size_t e = std::min(hintEnd + Margin, nRows_);
    const size_t b = std::min(hintBegin >= Margin + 1 ? hintBegin - Margin : 0, e);
    if (!columns_[j])
        columns_[j] = std::make_unique<SparseColumn>(nRows_, b, e);
    else
        columns_[j]->Prepare(b, e);
}

void SparseMatrix::FinishColumn(const size_t usedBegin, const size_t usedEnd)
{
    if (currentColumn_ == NoColumn)
        throw std::logic_error("SparseMatrix::FinishColumn: no column is being filled");
    usedRanges_[currentColumn_] = {usedBegin, usedEnd};
    currentColumn_ = NoColumn;
}

void SparseMatrix::Reset(const size_t rows, const size_t cols)
{
    std::vector<std::unique_ptr<SparseColumn>>(cols).swap(columns_);
    std::vector<std::pair<size_t, size_t>>(cols).swap(usedRanges_);
    nRows_ = rows;
    nCols_ = cols;
    currentColumn_ = NoColumn;
}

void SparseMatrix::CopyToArray(std::unique_ptr<double[]>* out, int32_t* rows, int32_t* cols) const
{
    *rows = CheckedDim(nRows_);
    *cols = CheckedDim(nCols_);
    std::unique_ptr<double[]> a(new double[nRows_ * nCols_]);
    std::fill(a.get(), a.get() + nRows_ * nCols_, std::numeric_limits<double>::quiet_NaN());
    for (size_t j = 0; j < nCols_; ++j) {
        const SparseColumn* c = columns_[j].get();
        if (!c) continue;
        for (size_t i = c->Begin(); i < c->End(); ++i)
            a[i * nCols_ + j] = ExportValue(j, c->Get(i));
    }
    *out = std::move(a);
}

size_t SparseMatrix::FilledEntries() const
{
    size_t n = 0;
    for (const auto& r : usedRanges_)
        n += r.second > r.first ? r.second - r.first : 0;
    return n;
}

float SparseMatrix::FilledFraction() const
{
    if (nRows_ == 0 || nCols_ == 0) return 0.0f;
    return static_cast<float>(FilledEntries()) / static_cast<float>(nRows_ * nCols_);
}

size_t SparseMatrix::ReservedEntries() const
{
    size_t n = 0;
    for (const auto& c : columns_)
        if (c) n += c->Capacity();
    return n;
}

// ---- ScaledMatrix ----

ScaledMatrix::ScaledMatrix(const size_t rows, const size_t cols, const Direction direction)
    : SparseMatrix(rows, cols), logScales_(cols, 0.0), direction_{direction}
{}

const ScaledMatrix& ScaledMatrix::Empty()
{
    static const ScaledMatrix empty(0, 0, FORWARD);
    return empty;
}

void ScaledMatrix::Reset(const size_t rows, const size_t cols)
{
    std::vector<double>(cols, 0.0).swap(logScales_);
    SparseMatrix::Reset(rows, cols);
}

ScaledMatrix::Direction ScaledMatrix::SetDirection(const Direction direction)
{
    const Direction old = direction_;
    direction_ = direction;
    std::fill(logScales_.begin(), logScales_.end(), 0.0);
    return old;
}

double ScaledMatrix::TotalLogScale() const
{
    if (logScales_.empty()) return 0.0;
    return direction_ == FORWARD ? logScales_.back() : logScales_.front();
}

double ScaledMatrix::ExportValue(const size_t j, const double stored) const
{
    return std::log(stored) + logScales_[j];
}

std::ostream& operator<<(std::ostream& os, const ScaledMatrix& m)
{
    os << "MATRIX (" << m.Rows() << ", " << m.Columns() << ") BEGIN" << std::endl;
    const auto flags = os.flags();
    const auto precision = os.precision();
    os << std::fixed << std::setprecision(4);
    for (size_t i = 0; i < m.Rows(); ++i) {
        os << ' ';
        for (size_t j = 0; j < m.Columns(); ++j) {
            const SparseColumn* c = m.Column(j);
            const bool stored = c && i >= c->Begin() && i < c->End();
            const double v = stored ? std::log(c->Get(i)) + m.LogScale(j)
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
