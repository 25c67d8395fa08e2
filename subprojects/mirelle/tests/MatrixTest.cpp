#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include <quorin/consensus/BasicDenseMatrix.h>
#include <quorin/consensus/ScaledMatrix.h>
#include <quorin/consensus/SparseMatrix.h>

#include "TestUtils.h"

using namespace Quorin::Consensus;
using TestUtils::ErrorOf;

namespace {

std::pair<size_t, size_t> Stored(const SparseMatrix& m, size_t j)
{
    return {m.Column(j)->Begin(), m.Column(j)->End()};
}

using Range = std::pair<size_t, size_t>;

}  // namespace

TEST(SparseMatrix, BeginColumnBandsWithMarginsAndReusesStorage)
{
    SparseMatrix small(5, 2);
    small.BeginColumn(0, 0, 0);
    EXPECT_EQ(Stored(small, 0), Range(0, 5));
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(small.Get(i, 0), 0.0);
    small.FinishColumn(0, 0);

    SparseMatrix m(100, 3);
    m.BeginColumn(1, 20, 30);
    EXPECT_EQ(m.CurrentColumn(), 1u);
    EXPECT_EQ(Stored(m, 1), Range(12, 38));
    EXPECT_EQ(m.Column(1)->Reallocations(), 0u);
    m.Set(20, 1, 7.0);
    m.FinishColumn(20, 30);
    EXPECT_EQ(m.CurrentColumn(), SparseMatrix::NoColumn);
    EXPECT_EQ(m.UsedRowRange(1), Range(20, 30));

    m.BeginColumn(1, 20, 29);  // 25 rows: not below 20, the buffer stays and is zeroed
    EXPECT_EQ(Stored(m, 1), Range(12, 37));
    EXPECT_EQ(m.Column(1)->StorageSize(), 26u);
    EXPECT_EQ(m.Column(1)->Reallocations(), 0u);
    EXPECT_EQ(m.Get(20, 1), 0.0);
    m.FinishColumn(20, 29);

    m.BeginColumn(1, 24, 25);  // 17 rows: below 20, a new buffer
    EXPECT_EQ(Stored(m, 1), Range(16, 33));
    EXPECT_EQ(m.Column(1)->StorageSize(), 17u);
    EXPECT_EQ(m.Column(1)->Reallocations(), 1u);
    m.FinishColumn(24, 25);

}

TEST(SparseColumn, ReuseRuleAtTheEightyPercentEdge)
{
    struct Case
    {
        size_t newRows;
        size_t storage;
        size_t reallocations;
    };
    for (const Case c : {Case{8, 10, 0}, Case{7, 7, 1}, Case{11, 11, 1}, Case{10, 10, 0}}) {
        SparseColumn col(100, 40, 50);
        col.Set(45, 3.0);
        col.Prepare(40, 40 + c.newRows);
        EXPECT_EQ(col.StorageSize(), c.storage) << c.newRows;
        EXPECT_EQ(col.Reallocations(), c.reallocations) << c.newRows;
        EXPECT_EQ(col.Get(45), 0.0);
        EXPECT_EQ(col.End() - col.Begin(), c.newRows);
    }
}

TEST(SparseColumn, SetOutsideWidensAndKeepsValues)
{
    SparseColumn col(50, 12, 38);
    for (size_t i = 12; i < 38; ++i)
        col.Set(i, static_cast<double>(i));
    col.Set(3, -1.0);
    EXPECT_EQ(col.Begin(), 0u);
    EXPECT_EQ(col.End(), 38u);
    EXPECT_EQ(col.Reallocations(), 1u);
    EXPECT_EQ(col.Get(3), -1.0);
    EXPECT_EQ(col.Get(0), 0.0);
    EXPECT_EQ(col.Get(11), 0.0);
    for (size_t i = 12; i < 38; ++i)
        EXPECT_EQ(col.Get(i), static_cast<double>(i));

    SparseColumn tail(50, 12, 38);
    tail.Set(20, 2.0);
    tail.Set(45, 5.0);
    EXPECT_EQ(tail.Begin(), 12u);
    EXPECT_EQ(tail.End(), 50u);
    EXPECT_EQ(tail.Get(45), 5.0);
    EXPECT_EQ(tail.Get(20), 2.0);
    EXPECT_EQ(tail.Get(49), 0.0);

    SparseColumn mid(100, 40, 50);
    mid.Set(60, 1.0);  // new begin min(40, 52) = 40, end 68
    EXPECT_EQ(mid.Begin(), 40u);
    EXPECT_EQ(mid.End(), 68u);

    EXPECT_THROW(tail.Set(50, 1.0), std::out_of_range);  // beyond the column
}

TEST(SparseMatrix, CountsCopiesAndExports)
{
    SparseMatrix m(10, 4);
    EXPECT_EQ(m.FilledEntries(), 0u);
    EXPECT_EQ(m.FilledFraction(), 0.0f);
    EXPECT_EQ(m.ReservedEntries(), 0u);
    EXPECT_EQ(SparseMatrix(0, 0).FilledFraction(), 0.0f);
    EXPECT_TRUE(SparseMatrix(0, 0).IsNull());
    EXPECT_FALSE(m.IsNull());

    m.BeginColumn(2, 1, 3);  // stores [0, 10)
    m.Set(1, 2, 0.5);
    m.Set(2, 2, 0.25);
    m.FinishColumn(1, 3);
    EXPECT_EQ(m.FilledEntries(), 2u);
    EXPECT_FLOAT_EQ(m.FilledFraction(), 2.0f / 40.0f);
    EXPECT_GE(m.ReservedEntries(), 10u);

    const SparseMatrix copy(m);
    EXPECT_EQ(copy.Get(1, 2), 0.5);
    EXPECT_EQ(copy.UsedRowRange(2), Range(1, 3));
    EXPECT_EQ(copy.Column(2)->Reallocations(), 0u);
    EXPECT_EQ(copy.Column(1), nullptr);
    m.BeginColumn(2, 1, 3);  // zeroes m's column, not the copy's
    m.FinishColumn(1, 3);
    EXPECT_EQ(copy.Get(1, 2), 0.5);
    EXPECT_EQ(m.Get(1, 2), 0.0);

    std::unique_ptr<double[]> a;
    int32_t rows = 0, cols = 0;
    copy.CopyToArray(&a, &rows, &cols);
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(cols, 4);
    EXPECT_EQ(a[1 * 4 + 2], 0.5);
    EXPECT_EQ(a[5 * 4 + 2], 0.0);  // stored, never written
    EXPECT_TRUE(std::isnan(a[1 * 4 + 0]));  // column never begun

    EXPECT_THROW(m.BeginColumn(4, 0, 1), std::out_of_range);
    EXPECT_THROW(m.FinishColumn(0, 1), std::logic_error);  // no column begun

    m.Reset(3, 2);
    EXPECT_EQ(m.Rows(), 3u);
    EXPECT_EQ(m.Columns(), 2u);
    EXPECT_EQ(m.FilledEntries(), 0u);
    EXPECT_EQ(m.Column(0), nullptr);
}

TEST(ScaledMatrix, ScalesDirectionAndExport)
{
    ScaledMatrix fwd(4, 3, ScaledMatrix::FORWARD);
    fwd.SetLogScale(0, 1.0);
    fwd.SetLogScale(2, 3.0);
    EXPECT_EQ(fwd.TotalLogScale(), 3.0);
    ScaledMatrix bwd(4, 3, ScaledMatrix::BACKWARD);
    bwd.SetLogScale(0, -2.0);
    EXPECT_EQ(bwd.TotalLogScale(), -2.0);
    EXPECT_EQ(ScaledMatrix::Empty().TotalLogScale(), 0.0);
    EXPECT_TRUE(ScaledMatrix::Empty().IsNull());

    EXPECT_EQ(fwd.SetDirection(ScaledMatrix::BACKWARD), ScaledMatrix::FORWARD);
    EXPECT_EQ(fwd.GetDirection(), ScaledMatrix::BACKWARD);
    EXPECT_EQ(fwd.LogScale(0), 0.0);
    EXPECT_EQ(fwd.LogScale(2), 0.0);

    ScaledMatrix m(3, 2, ScaledMatrix::FORWARD);
    m.BeginColumn(0, 0, 1);
    m.Set(0, 0, 1.0);
    m.FinishColumn(0, 1);
    m.SetLogScale(0, 0.5);
    const ScaledMatrix copy(m);
    EXPECT_EQ(copy.LogScale(0), 0.5);
    EXPECT_EQ(copy.GetDirection(), ScaledMatrix::FORWARD);

    std::unique_ptr<double[]> a;
    int32_t rows = 0, cols = 0;
    m.CopyToArray(&a, &rows, &cols);
    EXPECT_DOUBLE_EQ(a[0], 0.5);  // ln 1 + 0.5
    EXPECT_TRUE(std::isnan(a[1]));

    std::ostringstream os;
    os << m;
    EXPECT_EQ(os.str(),
              "MATRIX (3, 2) BEGIN\n"
              "     0.5000      -inf\n"
              "       -inf      -inf\n"
              "       -inf      -inf\n"
              "END\n");

    m.Reset(5, 4);
    EXPECT_EQ(m.LogScale(3), 0.0);
    EXPECT_EQ(m.GetDirection(), ScaledMatrix::FORWARD);
}

TEST(BasicDenseMatrix, CopiesAndRefusesBookkeeping)
{
    BasicDenseMatrix d(2, 3);
    for (size_t i = 0; i < 2; ++i)
        for (size_t j = 0; j < 3; ++j)
            d.Set(i, j, static_cast<double>(i * 10 + j));
    std::unique_ptr<double[]> a;
    int32_t rows = 0, cols = 0;
    d.CopyToArray(&a, &rows, &cols);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cols, 3);
    EXPECT_EQ(a[1 * 3 + 2], 12.0);
    EXPECT_EQ(ErrorOf([&] { d.FilledEntries(); }), "Unimplemented!");
    EXPECT_THROW(d.FilledFraction(), std::runtime_error);
    EXPECT_THROW(d.ReservedEntries(), std::runtime_error);
}

// The banded store against a plain dense one under random fills: every
// value written in a fill reads back, and everything else reads 0.
TEST(SparseMatrix, RandomFillsAgreeWithDenseReference)
{
    std::mt19937 rng(99);
    const size_t rows = 60, cols = 12;
    SparseMatrix m(rows, cols);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::vector<double>> dense(cols, std::vector<double>(rows, 0.0));
        for (size_t j = 0; j < cols; ++j) {
            const size_t b = rng() % rows;
            const size_t e = b + rng() % (rows - b + 1);
            m.BeginColumn(j, b, e);
            for (int k = 0; k < 6; ++k) {
                const size_t i = rng() % rows;
                const double v = 1.0 + static_cast<double>(rng() % 1000);
                m.Set(i, j, v);
                dense[j][i] = v;
            }
            m.FinishColumn(b, e);
        }
        for (size_t j = 0; j < cols; ++j)
            for (size_t i = 0; i < rows; ++i)
                ASSERT_EQ(m.Get(i, j), dense[j][i]) << round << ' ' << i << ' ' << j;
    }
}
