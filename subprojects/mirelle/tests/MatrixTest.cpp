#include <algorithm>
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

using Range = std::pair<size_t, size_t>;

}  // namespace

TEST(SparseMatrix, ColumnsStoreExactlyTheirRowsInOnePool)
{
    SparseMatrix m(100, 3);
    double* out = m.BeginColumn(1, 20, 30);
    EXPECT_EQ(m.CurrentColumn(), 1u);
    EXPECT_EQ(m.StoredRowRange(1), Range(20, 30));
    out[0] = 7.0;  // row 20
    m.Set(29, 1, 9.0);
    m.FinishColumn(20, 30);
    EXPECT_EQ(m.CurrentColumn(), SparseMatrix::NoColumn);
    EXPECT_EQ(m.UsedRowRange(1), Range(20, 30));
    EXPECT_EQ(m.Get(20, 1), 7.0);
    EXPECT_EQ(m.Get(29, 1), 9.0);
    EXPECT_EQ(m.Get(19, 1), 0.0);
    EXPECT_EQ(m.Get(30, 1), 0.0);

    // Another column after it; beginning column 1 again stores it anew and
    // leaves column 0 as it was.
    m.BeginColumn(0, 0, 4);
    m.Set(3, 0, 1.5);
    m.FinishColumn(0, 4);
    m.BeginColumn(1, 25, 28);
    EXPECT_EQ(m.StoredRowRange(1), Range(25, 28));
    EXPECT_EQ(m.Get(26, 1), 0.0);
    EXPECT_EQ(m.Get(20, 1), 0.0);
    m.FinishColumn(25, 28);
    EXPECT_EQ(m.Get(3, 0), 1.5);

    // A refill after ClearEntries reuses the pool without allocating.
    const size_t reserved = m.ReservedEntries();
    EXPECT_GE(reserved, 17u);
    m.ClearEntries();
    EXPECT_EQ(m.Get(3, 0), 0.0);
    EXPECT_EQ(m.StoredRowRange(0), Range(0, 0));
    EXPECT_EQ(m.UsedRowRange(1), Range(25, 28));  // kept for banding
    for (size_t j = 0; j < 3; ++j) {
        m.BeginColumn(j, 10, 15);
        m.FinishColumn(10, 15);
    }
    EXPECT_EQ(m.ReservedEntries(), reserved);
    EXPECT_EQ(m.FilledEntries(), 15u);

    // An empty range, and ranges beyond the matrix.
    m.BeginColumn(2, 40, 30);
    EXPECT_EQ(m.StoredRowRange(2).second - m.StoredRowRange(2).first, 0u);
    m.FinishColumn(40, 40);
    EXPECT_THROW(m.BeginColumn(0, 90, 101), std::out_of_range);
    EXPECT_THROW(m.BeginColumn(3, 0, 1), std::out_of_range);
}

TEST(SparseMatrix, SetOutsideWidensAndKeepsValues)
{
    SparseMatrix m(50, 2);
    m.BeginColumn(0, 12, 38);
    for (size_t i = 12; i < 38; ++i)
        m.Set(i, 0, static_cast<double>(i));
    m.FinishColumn(12, 38);
    m.BeginColumn(1, 0, 5);
    m.Set(2, 1, 2.0);
    // Column 0 is no longer at the end of the pool: widening moves it.
    m.Set(3, 0, -1.0);
    EXPECT_EQ(m.StoredRowRange(0), Range(3, 38));
    EXPECT_EQ(m.Get(3, 0), -1.0);
    for (size_t i = 4; i < 12; ++i)
        EXPECT_EQ(m.Get(i, 0), 0.0);
    for (size_t i = 12; i < 38; ++i)
        EXPECT_EQ(m.Get(i, 0), static_cast<double>(i));
    EXPECT_EQ(m.Get(2, 1), 2.0);

    // Column 0 is now last: it widens in place, both ways.
    m.Set(45, 0, 5.0);
    m.Set(0, 0, 0.5);
    EXPECT_EQ(m.StoredRowRange(0), Range(0, 46));
    EXPECT_EQ(m.Get(0, 0), 0.5);
    EXPECT_EQ(m.Get(1, 0), 0.0);
    EXPECT_EQ(m.Get(3, 0), -1.0);
    EXPECT_EQ(m.Get(20, 0), 20.0);
    EXPECT_EQ(m.Get(44, 0), 0.0);
    EXPECT_EQ(m.Get(45, 0), 5.0);
    EXPECT_EQ(m.Get(2, 1), 2.0);

    EXPECT_THROW(m.Set(50, 1, 1.0), std::out_of_range);  // beyond the matrix
}

TEST(SparseMatrix, BandsAreCachedUntilAValueChanges)
{
    SparseMatrix m(20, 2);
    m.BeginColumn(0, 2, 9);
    EXPECT_FALSE(m.HasBand(0));
    m.FinishColumn(2, 9, Range(4, 7));
    EXPECT_TRUE(m.HasBand(0));
    EXPECT_EQ(m.Band(0), Range(4, 7));
    m.ClearEntries();  // a refill bands on the fill it replaces
    EXPECT_TRUE(m.HasBand(0));
    EXPECT_EQ(m.Band(0), Range(4, 7));
    m.BeginColumn(0, 2, 9);
    EXPECT_FALSE(m.HasBand(0));
    m.FinishColumn(2, 9, Range(3, 5));
    m.Set(4, 0, 1.0);
    EXPECT_FALSE(m.HasBand(0));
    m.BeginColumn(1, 0, 1);
    m.FinishColumn(0, 1);
    EXPECT_FALSE(m.HasBand(1));
    m.Reset(20, 2);
    EXPECT_FALSE(m.HasBand(0));
}

// A refill from noted bands reads the used ranges and bands (known or not)
// of the fill it replaces, and none of its values.
TEST(SparseMatrix, NotedBandsComeBackWithoutValues)
{
    SparseMatrix m(20, 3);
    m.BeginColumn(0, 2, 9);
    m.FinishColumn(2, 9, Range(4, 7));
    m.BeginColumn(1, 0, 1);
    m.FinishColumn(0, 1);
    m.BeginColumn(2, 5, 19);
    m.FinishColumn(6, 19, Range(6, 19));
    std::vector<uint16_t> noted{7};
    ASSERT_TRUE(m.NoteBands(noted));
    ASSERT_EQ(noted.size(), 1 + 4 * 3u);

    SparseMatrix back(20, 3);
    back.BeginColumn(1, 3, 12);
    back.FinishColumn(3, 12, Range(3, 12));
    back.TakeBands(noted.data() + 1);
    EXPECT_EQ(back.FilledEntries(), m.FilledEntries());
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(back.StoredRowRange(j).first, back.StoredRowRange(j).second) << j;
        EXPECT_EQ(back.UsedRowRange(j), m.UsedRowRange(j)) << j;
        EXPECT_EQ(back.HasBand(j), m.HasBand(j)) << j;
        if (m.HasBand(j)) {
            EXPECT_EQ(back.Band(j), m.Band(j)) << j;
        }
    }

    // Row numbers are noted in 16 bits: a taller matrix notes nothing.
    SparseMatrix tall(65535, 2);
    std::vector<uint16_t> none;
    EXPECT_FALSE(tall.NoteBands(none));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(SparseMatrix(65534, 2).NoteBands(none));
}

TEST(SparseMatrix, TrimGivesBackSpareCapacityOnly)
{
    SparseMatrix m(100, 50);
    for (size_t j = 0; j < 50; ++j) {
        m.BeginColumn(j, 0, 40);
        m.FinishColumn(0, 40);
    }
    // The first fill's growth leaves at most an eighth spare.
    m.TrimPool();
    const size_t reserved = m.ReservedEntries();
    EXPECT_GE(reserved, 2000u);
    EXPECT_LE(reserved, 2250u);
    m.ClearEntries();
    for (size_t j = 0; j < 50; ++j) {
        m.BeginColumn(j, 0, 38);  // 5 % fewer: the pool stays
        m.FinishColumn(0, 38);
    }
    m.TrimPool();
    EXPECT_EQ(m.ReservedEntries(), reserved);
    m.ClearEntries();
    for (size_t j = 0; j < 50; ++j) {
        m.BeginColumn(j, 0, 10);
        m.Set(5, j, static_cast<double>(j));
        m.FinishColumn(0, 10);
    }
    m.TrimPool();
    EXPECT_EQ(m.ReservedEntries(), 500u);
    for (size_t j = 0; j < 50; ++j)
        EXPECT_EQ(m.Get(5, j), static_cast<double>(j));
}

TEST(SparseMatrix, FillsInALentPoolLeaveTheMatrixAFittedPoolOfItsOwn)
{
    detail::DoublePool lent;
    SparseMatrix m(100, 50);
    const auto fill = [&m](size_t rows) {
        m.ClearEntries();
        for (size_t j = 0; j < 50; ++j) {
            double* v = m.BeginColumn(j, 0, rows);
            for (size_t i = 0; i < rows; ++i)
                v[i] = static_cast<double>(j * 1000 + i + rows);
            m.FinishColumn(0, rows);
        }
    };
    const auto holds = [&m](size_t rows) {
        for (size_t j = 0; j < 50; ++j)
            for (size_t i = 0; i < rows; ++i)
                if (m.Get(i, j) != static_cast<double>(j * 1000 + i + rows)) return false;
        return m.Get(rows, 0) == 0.0;
    };
    // (rows of the wide fill, rows of the one kept, the matrix's own pool
    // after the run: kept when it fits with at most an eighth to spare)
    const struct { size_t wide, kept, reserved; } runs[] = {
        {90, 40, 2000},  // a first run: the own pool is made to fit
        {80, 38, 2000},  // 5 % fewer: the same pool serves
        {60, 10, 500},   // far fewer: a fitted one replaces it
        {10, 12, 600},   // more: a fitted one again
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.kept);
        m.BorrowPool(lent);
        fill(run.wide);  // grows the lent pool, not the matrix's
        fill(run.kept);
        m.ReturnPool(lent);
        EXPECT_EQ(m.ReservedEntries(), run.reserved);
        EXPECT_TRUE(holds(run.kept));
        EXPECT_EQ(lent.size(), 0u);
        EXPECT_GE(lent.capacity(), 50 * std::max(run.wide, run.kept));
    }
    // The lent pool keeps the capacity of the widest fill for the next run.
    EXPECT_GE(lent.capacity(), 4500u);
}

TEST(SparseMatrix, RowsBeyondThirtyTwoBitsAreRefused)
{
    EXPECT_THROW(SparseMatrix(size_t{1} << 32, 1), std::length_error);
    SparseMatrix m(1, 1);
    EXPECT_THROW(m.Reset(size_t{1} << 33, 1), std::length_error);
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

    m.BeginColumn(2, 1, 6);
    m.Set(1, 2, 0.5);
    m.Set(2, 2, 0.25);
    m.FinishColumn(1, 3);
    EXPECT_EQ(m.FilledEntries(), 2u);
    EXPECT_FLOAT_EQ(m.FilledFraction(), 2.0f / 40.0f);
    EXPECT_GE(m.ReservedEntries(), 5u);

    const SparseMatrix copy(m);
    EXPECT_EQ(copy.Get(1, 2), 0.5);
    EXPECT_EQ(copy.UsedRowRange(2), Range(1, 3));
    EXPECT_EQ(copy.StoredRowRange(2), Range(1, 6));
    EXPECT_EQ(copy.StoredRowRange(1), Range(0, 0));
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
    EXPECT_TRUE(std::isnan(a[6 * 4 + 2]));  // not stored
    EXPECT_TRUE(std::isnan(a[1 * 4 + 0]));  // column never begun

    EXPECT_THROW(m.BeginColumn(4, 0, 1), std::out_of_range);
    EXPECT_THROW(m.FinishColumn(0, 1), std::logic_error);  // no column begun

    m.Reset(3, 2);
    EXPECT_EQ(m.Rows(), 3u);
    EXPECT_EQ(m.Columns(), 2u);
    EXPECT_EQ(m.FilledEntries(), 0u);
    EXPECT_EQ(m.StoredRowRange(0), Range(0, 0));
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

// The pooled store against a plain dense one under random fills: every
// value written in a fill reads back, and everything else reads 0.
TEST(SparseMatrix, RandomFillsAgreeWithDenseReference)
{
    std::mt19937 rng(99);
    const size_t rows = 60, cols = 12;
    SparseMatrix m(rows, cols);
    for (int round = 0; round < 40; ++round) {
        // Half the rounds refill after a clear, half store every column anew.
        if (round % 2 == 0) m.ClearEntries();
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
            // A value outside a column stored earlier moves that column.
            const size_t k = rng() % (j + 1), i = rng() % rows;
            const double v = -1.0 - static_cast<double>(rng() % 1000);
            m.Set(i, k, v);
            dense[k][i] = v;
        }
        const SparseMatrix copy(m);
        for (size_t j = 0; j < cols; ++j)
            for (size_t i = 0; i < rows; ++i) {
                ASSERT_EQ(m.Get(i, j), dense[j][i]) << round << ' ' << i << ' ' << j;
                ASSERT_EQ(copy.Get(i, j), dense[j][i]) << round << ' ' << i << ' ' << j;
            }
    }
}
