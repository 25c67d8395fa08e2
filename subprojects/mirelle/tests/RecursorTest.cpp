#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include <quorin/consensus/AbstractRecursor.h>
#include <quorin/consensus/Evaluator.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/ScaledMatrix.h>
#include <quorin/consensus/Template.h>
#include <quorin/exception/StateError.h>

#include "../src/consensus/Recursor.h"
#include "ModelTestSupport.h"

using namespace Quorin::Consensus;
using TestFiles::MakeRead;

namespace {

struct Fill
{
    Fill(const std::string& key, const std::string& tpl, const std::string& read, double scoreDiff)
        : tpl(tpl, TestFiles::CreateModel(key))
        , recursor(this->tpl.CreateRecursor(MakeRead(read), scoreDiff))
        , I(read.size())
        , J(tpl.size())
        , alpha(I + 1, J + 1, ScaledMatrix::FORWARD)
        , beta(I + 1, J + 1, ScaledMatrix::BACKWARD)
        , ext(I + 1, 8, ScaledMatrix::FORWARD)
    {
        flipflops = recursor->ComputeForwardBackward(this->tpl, alpha, beta, 0.0001);
    }

    double LL() const
    {
        return std::log(beta.Get(0, 0)) + beta.TotalLogScale() + recursor->CounterWeightSum(I);
    }

    Template tpl;
    std::unique_ptr<AbstractRecursor> recursor;
    size_t I, J;
    ScaledMatrix alpha, beta, ext;
    int flipflops;
};

const std::string& Key()
{
    static const std::string key = TestFiles::RegisterMarginal(TestFiles::MarginalTables(7), "RECURSOR-TEST");
    return key;
}

}  // namespace

TEST(Recursor, BandedFillAgreesWithExactRecursion)
{
    const TestFiles::MarginalTables tables(7);
    const auto model = TestFiles::CreateModel(Key());
    std::mt19937 rng(20261212);
    RandomGenerator gen(99);
    for (int trial = 0; trial < 40; ++trial) {
        const std::string tpl = TestFiles::RandomBases(rng, 5 + rng() % 150);
        // Reads drawn from the model, and unrelated random reads whose
        // likelihood mass lies far from the diagonal.
        const std::string read = trial % 4 == 3 ? TestFiles::RandomBases(rng, tpl.size() - 2 + rng() % 5)
                                                : model->SampleRead(gen, tpl, "r").Read.Seq;
        if (read.size() < 2) continue;
        const double exact = TestFiles::ExactLogLikelihood(tables, tpl, read);
        const Fill wide(Key(), tpl, read, 200.0);
        EXPECT_NEAR(wide.LL(), exact, 1e-6) << tpl << " / " << read;
        // The alpha side closes on the same likelihood.
        const double alphaLL = std::log(wide.alpha.Get(wide.I, wide.J)) + wide.alpha.TotalLogScale() +
                               wide.recursor->CounterWeightSum(wide.I);
        EXPECT_NEAR(alphaLL, exact, 1e-6);
        // The default band loses almost nothing for reads of the template.
        if (trial % 4 != 3) {
            const Fill banded(Key(), tpl, read, 12.5);
            EXPECT_NEAR(banded.LL(), exact, 1e-3 * std::abs(exact));
        }
    }
}

TEST(Recursor, MatricesHoldTheirInvariants)
{
    std::mt19937 rng(5);
    const std::string tpl = TestFiles::RandomBases(rng, 80);
    RandomGenerator gen(3);
    const std::string read = TestFiles::CreateModel(Key())->SampleRead(gen, tpl, "r").Read.Seq;
    const Fill f(Key(), tpl, read, 12.5);
    EXPECT_EQ(f.alpha.UsedRowRange(0), std::make_pair(size_t{0}, size_t{1}));
    EXPECT_EQ(f.beta.UsedRowRange(0), std::make_pair(size_t{0}, size_t{1}));
    EXPECT_EQ(f.alpha.UsedRowRange(f.J), std::make_pair(f.I, f.I + 1));
    EXPECT_EQ(f.beta.UsedRowRange(f.J), std::make_pair(f.I, f.I + 1));
    for (size_t j = 1; j < f.J; ++j) {
        for (const ScaledMatrix* m : {&f.alpha, &f.beta}) {
            const auto range = m->UsedRowRange(j);
            ASSERT_LE(range.second, f.I);
            EXPECT_EQ(m->Get(0, j), 0.0);
            double mx = 0.0;
            for (size_t i = range.first; i < range.second; ++i)
                mx = std::max(mx, m->Get(i, j));
            EXPECT_TRUE(mx == 0.0 || mx == 1.0) << j;
        }
    }
}

namespace {

// Every stored value, scale, used range and band of columns [0, n) of two
// matrices (all columns by default) agree to the bit.
void ExpectSameMatrix(const ScaledMatrix& a, const ScaledMatrix& b, size_t n = SIZE_MAX)
{
    ASSERT_EQ(a.Rows(), b.Rows());
    ASSERT_EQ(a.Columns(), b.Columns());
    for (size_t j = 0; j < std::min(n, a.Columns()); ++j) {
        ASSERT_EQ(a.UsedRowRange(j), b.UsedRowRange(j)) << j;
        ASSERT_EQ(a.StoredRowRange(j), b.StoredRowRange(j)) << j;
        ASSERT_EQ(a.LogScale(j), b.LogScale(j)) << j;
        ASSERT_EQ(a.HasBand(j), b.HasBand(j)) << j;
        if (a.HasBand(j)) {
            ASSERT_EQ(a.Band(j), b.Band(j)) << j;
        }
        for (size_t i = 0; i < a.Rows(); ++i)
            ASSERT_EQ(a.Get(i, j), b.Get(i, j)) << i << ' ' << j;
    }
}

}  // namespace

// Matrices that keep their pool from fills of other reads and templates hold
// exactly what fresh ones do, and every band a fill caches is the one its
// stored values give.
TEST(Recursor, PooledRefillsAndCachedBandsMatchThePlainWay)
{
    std::mt19937 rng(77);
    RandomGenerator gen(78);
    const auto model = TestFiles::CreateModel(Key());
    ScaledMatrix alpha(1, 1, ScaledMatrix::FORWARD), beta(1, 1, ScaledMatrix::BACKWARD);
    ScaledMatrix ext(1, 8, ScaledMatrix::FORWARD);
    for (int trial = 0; trial < 24; ++trial) {
        const std::string tpl = TestFiles::RandomBases(rng, 10 + rng() % 120);
        const std::string read = trial % 3 == 2 ? TestFiles::RandomBases(rng, tpl.size() + rng() % 9)
                                                : model->SampleRead(gen, tpl, "r").Read.Seq;
        if (read.size() < 2) continue;
        const double scoreDiff = trial % 2 ? 12.5 : 25.0;
        int flipflops = 0;
        std::unique_ptr<Fill> fresh;
        try {
            fresh = std::make_unique<Fill>(Key(), tpl, read, scoreDiff);
        } catch (const Quorin::Exception::AlphaBetaMismatch&) {
            continue;
        }
        alpha.Reset(read.size() + 1, tpl.size() + 1);
        beta.Reset(read.size() + 1, tpl.size() + 1);
        flipflops = fresh->recursor->ComputeForwardBackward(fresh->tpl, alpha, beta, 0.0001);
        EXPECT_EQ(flipflops, fresh->flipflops);
        ExpectSameMatrix(alpha, fresh->alpha);
        ExpectSameMatrix(beta, fresh->beta);

        for (const ScaledMatrix* m : {&alpha, &beta})
            for (size_t j = 0; j < m->Columns(); ++j) {
                const auto used = m->UsedRowRange(j);
                ASSERT_TRUE(m->HasBand(j));
                if (used.first >= used.second) continue;
                const auto plain = detail::RowBand([m, j](size_t i) { return m->Get(i, j); }, used.first,
                                                   used.second, std::exp(scoreDiff));
                ASSERT_EQ(m->Band(j), plain) << j;
            }

        // Extensions into a reused buffer agree with ones into a fresh buffer.
        ext.Reset(read.size() + 1, 8);
        for (size_t c = 1; c + 3 <= tpl.size(); c += 5) {
            ScaledMatrix once(read.size() + 1, 8, ScaledMatrix::FORWARD);
            fresh->recursor->ExtendForward(fresh->tpl, fresh->alpha, c, once, 3);
            ext.SetDirection(ScaledMatrix::FORWARD);
            fresh->recursor->ExtendForward(fresh->tpl, fresh->alpha, c, ext, 3);
            ExpectSameMatrix(ext, once, 3);
        }
        for (size_t L = 0; L + 2 < tpl.size() && L < 6; ++L) {
            ScaledMatrix once(read.size() + 1, 8, ScaledMatrix::BACKWARD);
            fresh->recursor->ExtendBackward(fresh->tpl, fresh->beta, L, once, 0);
            ext.SetDirection(ScaledMatrix::BACKWARD);
            fresh->recursor->ExtendBackward(fresh->tpl, fresh->beta, L, ext, 0);
            ExpectSameMatrix(ext, once, L + 1);
        }
    }
}

// The column scaling two rows at a time, and the band found from the maximum
// it returns or noted while a column is stored, against a plain division and
// a plain scan, on columns with ties, zeros of both signs and NaNs, scaled by
// their maximum or by another value; and the scaling in place against it.
namespace {

void ExpectColumnScalingAsThePlainWay()
{
    std::mt19937 rng(31);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double pool[] = {0.0, -0.0, 1.0, 0.5, 0.25, 3e-7, 1e-300, 2.0, 0.75, nan};
    for (int trial = 0; trial < 4000; ++trial) {
        const size_t n = 1 + rng() % 19;
        std::vector<double> v(n);
        for (auto& x : v)
            x = pool[rng() % (trial % 3 == 0 ? 10 : 9)];
        if (trial % 4 == 1) v[rng() % n] = 1e-310 * static_cast<double>(1 + rng() % 3);  // divided exactly
        const bool divide = trial % 2 == 0;
        const double d = divide ? pool[2 + rng() % 6] : 1.0;
        const double factor = trial % 5 == 0 ? 1.0 : 3.5;

        std::vector<double> from = v, to(n, -1.0);
        const double best = detail::ScaleAndCopy<false>(from.data(), to.data(), n, d, divide);
        std::vector<double> plain = v;
        for (auto& x : plain)
            if (divide) x /= d;
        for (size_t k = 0; k < n; ++k) {
            ASSERT_TRUE(std::memcmp(&from[k], &plain[k], sizeof(double)) == 0) << trial << ' ' << k;
            ASSERT_TRUE(std::memcmp(&to[k], &plain[k], sizeof(double)) == 0) << trial << ' ' << k;
        }
        // Scaled where they lie by their own maximum, as the scoring's
        // columns are: the same bits and log scale as ScaleRows.
        const double own = trial % 7 == 0 ? 0.0 : (trial % 11 == 0 ? 1.0 : d);
        std::vector<double> inPlace = v, copied = v, copy(n);
        double unused = 0.0;
        const double prev = trial % 3 == 0 ? 0.0 : -2.5;
        const double scale = detail::ScaleRowsInPlace(inPlace.data(), n, own, prev);
        const double expectedScale = detail::ScaleRows(copied.data(), copy.data(), n, own, prev, unused);
        ASSERT_TRUE(std::memcmp(&scale, &expectedScale, sizeof(double)) == 0) << trial;
        ASSERT_TRUE(std::memcmp(inPlace.data(), copied.data(), n * sizeof(double)) == 0) << trial;

        const size_t lo = 5;
        const auto expected = detail::RowBand([&](size_t i) { return plain[i - lo]; }, lo, lo + n, factor);
        const auto band = detail::ContiguousRowBand(to.data(), n, best, factor);
        ASSERT_EQ(band.first + lo, expected.first) << trial;
        ASSERT_EQ(band.second + lo, expected.second) << trial;

        const double mx = trial % 7 == 0 ? 0.0 : d;
        std::vector<double> stored = v;
        if (mx != 0.0 && mx != 1.0)
            for (auto& x : stored)
                x /= mx;
        std::vector<double> buf(lo + n + 1, 0.0);
        std::copy(v.begin(), v.end(), buf.begin() + lo);
        ScaledMatrix m(lo + n + 1, 1, ScaledMatrix::FORWARD);
        detail::StoreScaledColumn(m, 0, buf.data(), lo, lo + n, mx, 0.0, factor);
        for (size_t k = 0; k < n; ++k) {
            const double x = m.Get(lo + k, 0);
            ASSERT_TRUE(std::memcmp(&x, &stored[k], sizeof(double)) == 0) << trial << ' ' << k;
        }
        ASSERT_EQ(m.Band(0), detail::RowBand([&](size_t i) { return stored[i - lo]; }, lo, lo + n, factor))
            << trial;
    }
}

}  // namespace

// Four rows at a time where the processor can, and two at a time: the same
// bits and band either way.
TEST(Recursor, ColumnScalingAndBandMatchThePlainWay)
{
    for (const bool fourRows : {detail::WideScaling(), false}) {
        detail::RecursorSwitches switches = detail::RecursorSwitches::Current();
        switches.wideScaling = fourRows;
        const detail::ScopedRecursorSwitches scoped(switches);
        ExpectColumnScalingAsThePlainWay();
    }
}

// The column scaling, two and four rows at a time, against its scalar twin
// one row at a time: the same bits, largest value and marks for every
// length and alignment of the rows, with ties, zeros of both signs, NaNs
// and values divided exactly; and the division in place four at a time
// against its own twin.
TEST(Recursor, ColumnScalingMatchesItsScalarTwin)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double pool[] = {0.5, 0.0, 1.0, -0.0, 0.25, 1e-310, 3e-7, 1.0, 0.75, 2e-308, 0.5, nan};
    const auto same = [](const double* a, const double* b, size_t n) {
        return n == 0 || std::memcmp(a, b, n * sizeof(double)) == 0;
    };
    std::mt19937 rng(17);
    for (const bool fourRows : {detail::WideScaling(), false}) {
        detail::RecursorSwitches switches = detail::RecursorSwitches::Current();
        switches.wideScaling = fourRows;
        const detail::ScopedRecursorSwitches scoped(switches);
        for (size_t n = 0; n <= 40; ++n)
            for (size_t offset = 0; offset < 4; ++offset)
                for (const double d : {1.0, 0.75, 1e10, 3e-300})
                    for (const bool mark : {true, false}) {
                        SCOPED_TRACE(testing::Message() << fourRows << ' ' << n << ' ' << offset << ' ' << d << ' '
                                                        << mark);
                        std::vector<double> v(n + offset);
                        for (size_t k = offset; k < v.size(); ++k)
                            v[k] = pool[rng() % (n % 3 == 0 ? 12 : 11)];
                        const bool divide = d != 1.0;
                        std::vector<double> from = v, to(n + 4, -1.0), twinFrom = v, twinTo(n + 4, -1.0);
                        // To the rows after offset's, so that neither side is aligned as the other.
                        double* const out = to.data() + (3 - offset);
                        double* const twinOut = twinTo.data() + (3 - offset);
                        detail::BandMarks marks{1.0, 1.0 / 3.5, n, n, n, false}, twinMarks = marks;
                        const double best =
                            mark ? detail::ScaleAndCopy<true>(from.data() + offset, out, n, d, divide, &marks)
                                 : detail::ScaleAndCopy<false>(from.data() + offset, out, n, d, divide);
                        const double twin =
                            mark ? detail::ScaleAndCopyScalar<true>(twinFrom.data() + offset, twinOut, n, d, divide,
                                                                    &twinMarks)
                                 : detail::ScaleAndCopyScalar<false>(twinFrom.data() + offset, twinOut, n, d, divide);
                        // A zero's sign in the largest value may differ, which nothing reads.
                        ASSERT_EQ(best, twin);
                        ASSERT_TRUE(same(from.data(), twinFrom.data(), from.size()));
                        ASSERT_TRUE(same(to.data(), twinTo.data(), to.size()));
                        ASSERT_EQ(std::make_tuple(marks.top, marks.first, marks.last, marks.nan),
                                  std::make_tuple(twinMarks.top, twinMarks.first, twinMarks.last, twinMarks.nan));
#if defined(QUORIN_WIDE_SCALING)
                        if (fourRows && divide) {
                            // Only where the processor has AVX2.
                            const double slow = detail::TinyQuotientFloor(d);
                            std::vector<double> byFour = v, byOne = v;
                            const size_t k = detail::DivideByFour(byFour.data() + offset, n, d, slow);
                            ASSERT_EQ(k, n / 4 * 4);
                            detail::DivideByOne(byFour.data() + offset, n, d, slow, k);
                            detail::DivideByOne(byOne.data() + offset, n, d, slow);
                            ASSERT_TRUE(same(byFour.data(), byOne.data(), byOne.size()));
                            ASSERT_TRUE(same(byOne.data() + offset, twinOut, n));
                        }
#endif
                    }
    }
}

// A test's switches hold while their guard lives, nested guards too, and
// the ones before come back however the guard ends.
TEST(Recursor, SwitchesComeBackWhenTheirGuardEnds)
{
    const detail::RecursorSwitches before = detail::RecursorSwitches::Current();
    const auto same = [](const detail::RecursorSwitches& a, const detail::RecursorSwitches& b) {
        return a.zeroRunSkipping == b.zeroRunSkipping && a.wideScaling == b.wideScaling &&
               a.tinyProductsInIntegers == b.tinyProductsInIntegers && a.stateFloor == b.stateFloor;
    };
    detail::RecursorSwitches off = before;
    off.zeroRunSkipping = off.wideScaling = off.tinyProductsInIntegers = false;
    off.stateFloor = 0;
    try {
        const detail::ScopedRecursorSwitches outer(off);
        EXPECT_TRUE(same(detail::RecursorSwitches::Current(), off));
        EXPECT_FALSE(detail::ZeroRunSkipping() || detail::WideScaling() || detail::TinyProductsInIntegers());
        EXPECT_EQ(detail::StateFloor(), 0u);
        {
            detail::RecursorSwitches inner = off;
            inner.stateFloor = 7;
            const detail::ScopedRecursorSwitches scoped(inner);
            EXPECT_EQ(detail::StateFloor(), 7u);
        }
        EXPECT_TRUE(same(detail::RecursorSwitches::Current(), off));
        throw std::runtime_error("a failing test");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(same(detail::RecursorSwitches::Current(), before));
}

// The small per-column tables, two values at a time, against their scalar
// twins, one at a time: the same bits for every length (odd ones end in a
// single value) and every alignment of the rows read and written, also
// written over their own input, and the cleared rows exactly the ones
// asked for.
TEST(Recursor, ColumnTablesAndClearedRowsMatchThePlainWay)
{
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
    };
    for (size_t n = 0; n <= 13; ++n)
        for (size_t offset = 0; offset < 4; ++offset) {
            SCOPED_TRACE(testing::Message() << n << " values from offset " << offset);
            // Rows from `offset` on, written from 3 - offset on.
            std::vector<double> xs(n + offset), ys(n + offset);
            for (size_t k = offset; k < n + offset; ++k) {
                xs[k] = draw(rng) * (k % 5 == 4 ? 1e-310 : 1.0);  // some subnormal
                ys[k] = draw(rng);
            }
            const double* const x = xs.data() + offset;
            const double* const y = ys.data() + offset;
            const double a = draw(rng), b = draw(rng), w = 1.0 + draw(rng);
            const size_t at = 3 - offset;
            std::vector<double> copied(n + at), scaled(n + at), summed(n + at);
            std::vector<double> twinCopied(n + at), twinScaled(n + at), twinSummed(n + at);
            detail::CopyRow(x, n, copied.data() + at);
            detail::ScaledRow(x, w, n, scaled.data() + at);
            detail::WeightedRowSum(a, x, b, y, n, summed.data() + at);
            detail::CopyRowScalar(x, n, twinCopied.data() + at);
            detail::ScaledRowScalar(x, w, n, twinScaled.data() + at);
            detail::WeightedRowSumScalar(a, x, b, y, n, twinSummed.data() + at);
            EXPECT_TRUE(same(copied, twinCopied));
            EXPECT_TRUE(same(scaled, twinScaled));
            EXPECT_TRUE(same(summed, twinSummed));
            EXPECT_TRUE(std::equal(x, x + n, twinCopied.begin() + static_cast<std::ptrdiff_t>(at)));
            std::vector<double> inPlace = xs;
            detail::ScaledRow(inPlace.data() + offset, w, n, inPlace.data() + offset);
            EXPECT_TRUE(n == 0 ||
                        std::memcmp(inPlace.data() + offset, twinScaled.data() + at, n * sizeof(double)) == 0);

            for (size_t lo = offset; lo <= n + offset; ++lo)
                for (size_t hi = lo; hi <= n + offset; ++hi) {
                    std::vector<double> rows(n + offset + 2, 7.0), expected(n + offset + 2, 7.0);
                    detail::ZeroRows(rows.data(), lo, hi);
                    detail::ZeroRowsScalar(expected.data(), lo, hi);
                    EXPECT_TRUE(same(rows, expected)) << lo << ' ' << hi;
                    EXPECT_EQ(std::count(rows.begin(), rows.end(), 0.0), static_cast<std::ptrdiff_t>(hi - lo));
                }
        }
}

// The scans of a run of zeros, four rows to a step, against their scalar
// twins, one row at a time: -0 is a zero, a NaN is not, and neither scan
// passes its last row.
TEST(Recursor, ZeroRunScansStopAtTheFirstValueOrTheLastRow)
{
    std::mt19937 rng(7);
    const double values[] = {0.0, -0.0, 0.0, 0.0, 0.0, 1e-300, 0.5, std::numeric_limits<double>::quiet_NaN()};
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<double> v(2 + rng() % 40);
        for (auto& x : v)
            x = values[rng() % (trial % 4 == 0 ? 8 : 5)];
        const size_t n = v.size();
        const size_t a = rng() % n, b = rng() % n;
        const size_t from = std::min(a, b), to = std::max(a, b);
        const size_t up = detail::ZerosUpFromScalar(v.data(), from, to);
        ASSERT_LE(up, to);
        ASSERT_TRUE(up == to || v[up + 1] != 0.0) << trial;
        ASSERT_EQ(detail::ZerosUpFrom(v.data(), from, to), up) << trial;
        const size_t down = detail::ZerosDownFromScalar(v.data(), to, from);
        ASSERT_GE(down, from);
        ASSERT_TRUE(down == from || v[down - 1] != 0.0) << trial;
        ASSERT_EQ(detail::ZerosDownFrom(v.data(), to, from), down) << trial;
    }
}

// Side-by-side scoring fills a column once for the views whose column reads
// the same sites: every bit that the column reads must match, and nothing
// else need.
TEST(Recursor, ColumnSitesAreTheSameOnlyInEveryBitTheColumnReads)
{
    const TemplateSite before{'A', 0, 0.9, 0.03, 0.02, 0.05};
    const TemplateSite site{'C', 1, 0.8, 0.1, 0.04, 0.06};
    const detail::ColumnSites base{&before, &site, 2};
    struct Case
    {
        const char* what;
        void (*edit)(TemplateSite& before, TemplateSite& site, uint8_t& next, bool& noBefore);
        bool same;
    };
    const Case cases[] = {
        {"copies", [](TemplateSite&, TemplateSite&, uint8_t&, bool&) {}, true},
        {"own base", [](TemplateSite&, TemplateSite& s, uint8_t&, bool&) { s.Base = 'G'; }, true},
        {"own match", [](TemplateSite&, TemplateSite& s, uint8_t&, bool&) { s.Match = 0.5; }, true},
        {"own skip", [](TemplateSite&, TemplateSite& s, uint8_t&, bool&) { s.Skip = 0.5; }, true},
        {"base before", [](TemplateSite& b, TemplateSite&, uint8_t&, bool&) { b.Base = 'T'; }, true},
        {"repeat and stray before", [](TemplateSite& b, TemplateSite&, uint8_t&, bool&) { b.Repeat = b.Stray = 0.5; },
         true},
        {"own code", [](TemplateSite&, TemplateSite& s, uint8_t&, bool&) { s.Code = 2; }, false},
        {"own repeat", [](TemplateSite&, TemplateSite& s, uint8_t&, bool&) { s.Repeat = 0.2; }, false},
        {"own stray", [](TemplateSite&, TemplateSite& s, uint8_t&, bool&) { s.Stray = 0.05; }, false},
        {"next code", [](TemplateSite&, TemplateSite&, uint8_t& n, bool&) { n = 3; }, false},
        {"code before", [](TemplateSite& b, TemplateSite&, uint8_t&, bool&) { b.Code = 3; }, false},
        {"match before", [](TemplateSite& b, TemplateSite&, uint8_t&, bool&) { b.Match = 0.7; }, false},
        {"skip before", [](TemplateSite& b, TemplateSite&, uint8_t&, bool&) { b.Skip = 0.07; }, false},
        {"no site before", [](TemplateSite&, TemplateSite&, uint8_t&, bool& none) { none = true; }, false},
    };
    for (const Case& c : cases) {
        TemplateSite b = before, s = site;
        uint8_t next = base.nextCode;
        bool none = false;
        c.edit(b, s, next, none);
        const detail::ColumnSites other{none ? nullptr : &b, &s, next};
        EXPECT_EQ(base.Same(other), c.same) << c.what;
        EXPECT_EQ(other.Same(base), c.same) << c.what;
    }
    // -0 and 0 are other bits.
    TemplateSite zero = site, negative = site;
    zero.Repeat = 0.0;
    negative.Repeat = -0.0;
    EXPECT_FALSE((detail::ColumnSites{nullptr, &zero, 2}.Same(detail::ColumnSites{nullptr, &negative, 2})));
    EXPECT_TRUE((detail::ColumnSites{nullptr, &zero, 2}.Same(detail::ColumnSites{nullptr, &zero, 2})));
}

TEST(Recursor, ExtensionsAndJoinReproduceTheFill)
{
    std::mt19937 rng(11);
    RandomGenerator gen(12);
    const std::string tpl = TestFiles::RandomBases(rng, 40);
    const std::string read = TestFiles::CreateModel(Key())->SampleRead(gen, tpl, "r").Read.Seq;
    Fill f(Key(), tpl, read, 30.0);
    const double ll = f.LL();
    const double cw = f.recursor->CounterWeightSum(f.I);

    // Two forward columns from alpha, joined to beta, at every inner position.
    for (size_t c = 1; c + 3 <= f.J; ++c) {
        f.ext.SetDirection(ScaledMatrix::FORWARD);
        f.recursor->ExtendForward(f.tpl, f.alpha, c, f.ext, 2);
        const double joined = f.recursor->JoinForwardBackward(f.tpl, f.ext, 2, f.beta, c + 2, c + 2) +
                              (c > 0 ? f.alpha.LogScale(c - 1) : 0.0) + cw;
        EXPECT_NEAR(joined, ll, 1e-9) << c;
    }
    // Forward to the last column.
    for (size_t c = f.J - 5; c < f.J; ++c) {
        const size_t n = f.J - c;
        f.ext.SetDirection(ScaledMatrix::FORWARD);
        f.recursor->ExtendForward(f.tpl, f.alpha, c, f.ext, n + 1);
        const double closed = std::log(f.ext.Get(f.I, n)) + f.alpha.LogScale(c - 1) + f.ext.LogScale(n) + cw;
        EXPECT_NEAR(closed, ll, 1e-9) << c;
    }
    // Backward from beta to column 0.
    for (size_t L = 0; L + 2 < f.J && L < 7; ++L) {
        f.ext.SetDirection(ScaledMatrix::BACKWARD);
        f.recursor->ExtendBackward(f.tpl, f.beta, L, f.ext, 0);
        const double closed = std::log(f.ext.Get(0, 0)) + f.beta.LogScale(L + 1) + f.ext.LogScale(0) + cw;
        EXPECT_NEAR(closed, ll, 1e-9) << L;
    }
    // Zero columns leave the extension buffer as it was.
    f.ext.SetDirection(ScaledMatrix::FORWARD);
    f.recursor->ExtendForward(f.tpl, f.alpha, 3, f.ext, 2);
    const double before = f.ext.Get(f.ext.UsedRowRange(1).first, 1);
    f.recursor->ExtendForward(f.tpl, f.alpha, 5, f.ext, 0);
    EXPECT_EQ(f.ext.Get(f.ext.UsedRowRange(1).first, 1), before);
}

TEST(Recursor, SmallCasesAndFailures)
{
    // Agreement right away for a short read of its template.
    const Fill f(Key(), "ACGTAC", "ACGTAC", 12.5);
    EXPECT_EQ(f.flipflops, 0);
    EXPECT_EQ(f.recursor->CounterWeightSum(0), 0.0);
    EXPECT_DOUBLE_EQ(f.recursor->CounterWeightSum(10), 10 * f.recursor->CounterWeightSum(1));

    // One read base cannot match both ends of a two-base template.
    EXPECT_THROW(Fill(Key(), "AC", "A", 12.5), Quorin::Exception::AlphaBetaMismatch);
    try {
        Fill(Key(), "AC", "A", 12.5);
    } catch (const Quorin::Exception::StateError& e) {
        EXPECT_EQ(e.State(), EvaluatorState::ALPHA_BETA_MISMATCH);
        EXPECT_STREQ(e.what(), "Alpha/beta mismatch!");
    }

    // A long read far from its template fills at least 4% of the matrix and
    // triggers the guided refills before any comparison.
    std::mt19937 rng(1);
    const std::string tpl = TestFiles::RandomBases(rng, 60);
    const Fill wide(Key(), tpl, TestFiles::RandomBases(rng, 70), 40.0);
    EXPECT_GE(wide.flipflops, 3);
}

namespace {

// ComputeForwardBackward's fills and agreement loop, made of the public
// fills, which keep the values of every column they fill.
int PlainForwardBackward(const AbstractRecursor& r, const AbstractTemplate& tpl, ScaledMatrix& alpha,
                         ScaledMatrix& beta, size_t I, size_t J)
{
    r.ComputeForward(tpl, ScaledMatrix::Empty(), alpha);
    r.ComputeBackward(tpl, alpha, beta);
    const auto cells = static_cast<size_t>(static_cast<double>(I + 1) * 0.04 * static_cast<double>(J + 1) + 0.5);
    const size_t limit = std::max<size_t>(100, cells);
    int flipflops = 0;
    if (alpha.FilledEntries() >= limit || beta.FilledEntries() >= limit) {
        r.ComputeForward(tpl, beta, alpha);
        r.ComputeBackward(tpl, alpha, beta);
        r.ComputeForward(tpl, beta, alpha);
        flipflops = 3;
    }
    while (true) {
        const double alphaLL = std::log(alpha.Get(I, J)) + alpha.TotalLogScale() + r.CounterWeightSum(I);
        const double betaLL = std::log(beta.Get(0, 0)) + beta.TotalLogScale() + r.CounterWeightSum(I);
        if (std::abs(1.0 - alphaLL / betaLL) <= 0.0001) break;
        if (flipflops % 2 == 0)
            r.ComputeForward(tpl, beta, alpha);
        else
            r.ComputeBackward(tpl, alpha, beta);
        if (++flipflops == 6) break;
    }
    return flipflops;
}

// Reads of trial % 3 == 0 follow their template, 1 has a stretch of another
// sequence, 2 is unrelated; trials alternate score differences 30 and 12.5.
// The unrelated ones at 30 leave subnormal values in their matrices.
std::tuple<std::string, std::string, double> FarRead(int trial, std::mt19937& rng, RandomGenerator& gen,
                                                     const ModelConfig& model)
{
    const std::string tpl = TestFiles::RandomBases(rng, 300 + rng() % 500);
    std::string source = tpl;
    if (trial % 3 == 1)
        source.replace(source.size() / 3, source.size() / 4, TestFiles::RandomBases(rng, source.size() / 5));
    const std::string read = trial % 3 == 2 ? TestFiles::RandomBases(rng, tpl.size() + rng() % 40)
                                            : model.SampleRead(gen, source, "r").Read.Seq;
    return {tpl, read, trial % 2 ? 12.5 : 30.0};
}

}  // namespace

// The first fills of a read far from its template are wide and then
// replaced: they keep no values, the cells where the likelihood has
// underflowed to 0 are not computed, and products of subnormal numbers are
// computed in integers. None of it changes a bit of the matrices the
// agreement loop leaves, or its count; nor does filling again from the
// bands that the replaced fills noted.
TEST(Recursor, ReplacedFillsAndZeroRunsLeaveTheSameMatrices)
{
    std::mt19937 rng(404);
    RandomGenerator gen(405);
    const auto model = TestFiles::CreateModel(Key());
    int wide = 0, subnormal = 0, resumed = 0;
    for (int trial = 0; trial < 12; ++trial) {
        const auto [tpl, read, scoreDiff] = FarRead(trial, rng, gen, *model);
        const Template t(tpl, TestFiles::CreateModel(Key()));
        const auto recursor = t.CreateRecursor(MakeRead(read), scoreDiff);
        const size_t I = read.size(), J = tpl.size();

        ScaledMatrix alpha(I + 1, J + 1, ScaledMatrix::FORWARD), beta(I + 1, J + 1, ScaledMatrix::BACKWARD);
        int flipflops = -1;
        try {
            flipflops = recursor->ComputeForwardBackward(t, alpha, beta, 0.0001);
        } catch (const Quorin::Exception::AlphaBetaMismatch&) {
        }
        // However far the first fills grew, the matrices keep pools fitted
        // to what the last ones stored.
        for (const ScaledMatrix* m : {&alpha, &beta})
            EXPECT_LE(m->ReservedEntries(), m->FilledEntries() + m->FilledEntries() / 8) << trial;
        ScaledMatrix plainAlpha(I + 1, J + 1, ScaledMatrix::FORWARD);
        ScaledMatrix plainBeta(I + 1, J + 1, ScaledMatrix::BACKWARD);
        int plainFlipflops = 0;
        {
            detail::RecursorSwitches plain = detail::RecursorSwitches::Current();
            plain.zeroRunSkipping = false;
            plain.tinyProductsInIntegers = false;
            const detail::ScopedRecursorSwitches scoped(plain);
            plainFlipflops = PlainForwardBackward(*recursor, t, plainAlpha, plainBeta, I, J);
        }
        for (const ScaledMatrix* m : {&alpha, &beta})
            for (size_t j = 0; j < m->Columns(); ++j)
                for (size_t i = m->StoredRowRange(j).first; i < m->StoredRowRange(j).second; ++i)
                    subnormal += std::fpclassify(m->Get(i, j)) == FP_SUBNORMAL;

        if (flipflops >= 0) {
            EXPECT_EQ(flipflops, plainFlipflops) << trial;
        }
        if (plainFlipflops >= 3) ++wide;
        ExpectSameMatrix(alpha, plainAlpha);
        ExpectSameMatrix(beta, plainBeta);

        // The same fill noted, and made again from its note on matrices
        // that never held it.
        if (flipflops < 0) continue;
        FillNote record;
        record.bands = {1, 2, 3};
        ScaledMatrix notedAlpha(I + 1, J + 1, ScaledMatrix::FORWARD), notedBeta(I + 1, J + 1, ScaledMatrix::BACKWARD);
        EXPECT_EQ(recursor->ComputeForwardBackwardAndNote(t, notedAlpha, notedBeta, 0.0001, record, nullptr),
                  flipflops);
        ExpectSameMatrix(notedAlpha, plainAlpha);
        ExpectSameMatrix(notedBeta, plainBeta);
        EXPECT_EQ(record.bands.size(), flipflops >= 3 ? 8 * (J + 1) : 0) << trial;
        if (record.empty()) continue;
        ScaledMatrix againAlpha(I + 1, J + 1, ScaledMatrix::FORWARD), againBeta(I + 1, J + 1, ScaledMatrix::BACKWARD);
        EXPECT_EQ(recursor->FillFromRecord(t, againAlpha, againBeta, 0.0001, record), flipflops) << trial;
        ExpectSameMatrix(againAlpha, plainAlpha);
        ExpectSameMatrix(againBeta, plainBeta);
        ++resumed;
    }
    EXPECT_GE(resumed, 3);
    EXPECT_GE(wide, 3);
    EXPECT_GE(subnormal, 100);  // so products of subnormal numbers were made
}

namespace {

// A refill after an edit takes from the note of the fill before it the
// columns of the first backward fill, and of the forward fill after it,
// that the edit does not reach: the same
// matrices, count and note as a fill from scratch, through runs of
// substitutions, insertions and deletions anywhere in the template, some
// at once.
void ExpectRefillsAsFillsMadeWhole()
{
    std::mt19937 rng(505);
    RandomGenerator gen(506);
    const auto model = TestFiles::CreateModel(Key());
    const std::string bases = "ACGT";
    size_t refills = 0, taking = 0, takingForward = 0, rejoining = 0, rejoiningForward = 0, shifted = 0;
    for (int trial = 0; trial < 12; ++trial) {
        const auto [first, read, scoreDiff] = FarRead(trial, rng, gen, *model);
        std::string tpl = first;
        auto t = std::make_unique<Template>(tpl, TestFiles::CreateModel(Key()));
        const auto recursor = t->CreateRecursor(MakeRead(read), scoreDiff);
        const size_t I = read.size();
        FillNote note;
        {
            ScaledMatrix alpha(I + 1, tpl.size() + 1, ScaledMatrix::FORWARD);
            ScaledMatrix beta(I + 1, tpl.size() + 1, ScaledMatrix::BACKWARD);
            try {
                recursor->ComputeForwardBackwardAndNote(*t, alpha, beta, 0.001, note, nullptr);
            } catch (const Quorin::Exception::AlphaBetaMismatch&) {
                continue;
            }
        }
        for (int edit = 0; edit < 6 && !note.empty(); ++edit) {
            // One to three edits, from past the middle towards the end; the
            // first of every other run is a substitution just before a
            // multiple of 32, where the fill keeps states of its backward
            // fill, so that the columns taken can start right at the edit.
            const size_t n = edit % 2 == 0 ? 1 : 1 + rng() % 3;
            for (size_t k = 0; k < n; ++k) {
                size_t p = tpl.size() / 2 + rng() % (tpl.size() / 2 - 1);
                if (edit % 2 == 0 && k == 0) p = std::max<size_t>(32, p / 32 * 32) - 1;
                const char b = bases[rng() % 4];
                switch (edit % 2 == 0 && k == 0 ? 0 : (edit + k) % 3) {
                    case 0: tpl[p] = b == tpl[p] ? bases[(bases.find(b) + 1) % 4] : b; break;
                    case 1: tpl.insert(tpl.begin() + static_cast<std::ptrdiff_t>(p), b); break;
                    default: tpl.erase(tpl.begin() + static_cast<std::ptrdiff_t>(p)); break;
                }
            }
            std::vector<TemplateSite> sites;
            for (size_t i = 0; i < t->Length(); ++i)
                sites.push_back(t->Position(i));
            t = std::make_unique<Template>(tpl, TestFiles::CreateModel(Key()));
            const size_t J = tpl.size();
            const EditedTemplate edited = EditedSince(note, sites, *t);
            EXPECT_LE(edited.from, J);

            ScaledMatrix alpha(I + 1, J + 1, ScaledMatrix::FORWARD), beta(I + 1, J + 1, ScaledMatrix::BACKWARD);
            ScaledMatrix plainAlpha(I + 1, J + 1, ScaledMatrix::FORWARD);
            ScaledMatrix plainBeta(I + 1, J + 1, ScaledMatrix::BACKWARD);
            FillNote after, plain;
            int flipflops = -1, plainFlipflops = -2;
            try {
                plainFlipflops =
                    recursor->ComputeForwardBackwardAndNote(*t, plainAlpha, plainBeta, 0.001, plain, nullptr);
            } catch (const Quorin::Exception::AlphaBetaMismatch&) {
            }
            try {
                flipflops = recursor->ComputeForwardBackwardAndNote(*t, alpha, beta, 0.001, after, &edited);
            } catch (const Quorin::Exception::AlphaBetaMismatch&) {
                flipflops = -2;
            }
            ASSERT_EQ(flipflops, plainFlipflops) << trial << ' ' << edit;
            if (flipflops < 0) break;
            ExpectSameMatrix(alpha, plainAlpha);
            ExpectSameMatrix(beta, plainBeta);
            EXPECT_EQ(after.bands, plain.bands) << trial << ' ' << edit;
            EXPECT_EQ(after.firstForward, plain.firstForward) << trial << ' ' << edit;
            EXPECT_EQ(plain.takenColumns, 0u);
            // The states kept of the first backward fill and of the forward
            // fill after it, taken or made, are those of the fills made whole.
            for (FillNote::Trail FillNote::*trail : {&FillNote::backward, &FillNote::forward}) {
                const FillNote::Trail& mine = after.*trail;
                const FillNote::Trail& whole = plain.*trail;
                for (const auto& state : mine.states)
                    for (const auto& other : whole.states) {
                        if (other.column != state.column) continue;
                        ASSERT_EQ(std::make_pair(state.lo, state.hi), std::make_pair(other.lo, other.hi));
                        EXPECT_EQ(std::make_pair(state.hintBegin, state.hintEnd),
                                  std::make_pair(other.hintBegin, other.hintEnd));
                        EXPECT_TRUE(std::equal(mine.values.begin() + state.offset,
                                               mine.values.begin() + state.offset + (state.hi - state.lo),
                                               whole.values.begin() + other.offset))
                            << trial << ' ' << edit << ' ' << state.column;
                    }
            }
            EXPECT_EQ(plain.takenForwardColumns, 0u);
            takingForward += after.takenForwardColumns > 0;
            rejoining += after.backward.rejoined;
            rejoiningForward += after.forward.rejoined;
            ++refills;
            if (after.takenColumns > 0) {
                ++taking;
                shifted += edited.shift != 0;
            }
            note = std::move(after);
        }
    }
    EXPECT_GE(refills, 10u);
    EXPECT_GE(taking, 5u);
    EXPECT_GE(takingForward, 5u);
    EXPECT_GE(rejoining, 5u);
    EXPECT_GE(rejoiningForward, 5u);
    EXPECT_GE(shifted, 2u);
}

}  // namespace

// With the states as short templates keep them, and thinned as long
// templates' are.
TEST(Recursor, RefillsAfterEditsLeaveTheSameMatrices)
{
    for (const size_t f : {detail::StateFloor(), size_t{0}}) {
        SCOPED_TRACE(f);
        detail::RecursorSwitches switches = detail::RecursorSwitches::Current();
        switches.stateFloor = f;
        const detail::ScopedRecursorSwitches scoped(switches);
        ExpectRefillsAsFillsMadeWhole();
    }
}

TEST(Recursor, FirstColumnFinishing)
{
    ScaledMatrix m(3, 4, ScaledMatrix::BACKWARD);
    m.BeginColumn(1, 0, 1);
    m.FinishColumn(0, 1);
    m.SetLogScale(1, 2.0);
    m.BeginColumn(0, 0, 1);
    m.Set(0, 0, 0.25);
    FinishFirstColumn(m);
    EXPECT_EQ(m.Get(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(m.LogScale(0), std::log(0.25) + 2.0);
    EXPECT_EQ(m.UsedRowRange(0), std::make_pair(size_t{0}, size_t{1}));

    ScaledMatrix fwd(3, 4, ScaledMatrix::FORWARD);
    fwd.BeginColumn(0, 0, 1);
    FinishFirstColumn(fwd);  // nothing stored: the scale stays 0
    EXPECT_EQ(fwd.LogScale(0), 0.0);
    EXPECT_EQ(fwd.CurrentColumn(), SparseMatrix::NoColumn);
}

TEST(Recursor, BackwardExtensionOverMultiBaseDeletionsAtTheStart)
{
    // Deleting k bases after the first template base, for a read of the
    // original template: the original beta band of the deleted columns lies
    // far below the rows the shortened template needs near its start, so
    // the extension must reach every row from the top down to row 0.
    std::mt19937 rng(5);
    for (size_t k = 2; k <= 9; ++k) {
        const std::string tpl = TestFiles::RandomBases(rng, 30);
        const std::string shortened = tpl.substr(0, 1) + tpl.substr(1 + k);
        Fill f(Key(), tpl, tpl, 12.5);
        const Fill exact(Key(), shortened, tpl, 60.0);

        const size_t L = 1 + k;  // end of the deleted stretch in the original template
        const int32_t d = -static_cast<int32_t>(k);
        const Template mutated(shortened, TestFiles::CreateModel(Key()));
        ScaledMatrix ext(f.I + 1, static_cast<size_t>(static_cast<int32_t>(L) + d + 1), ScaledMatrix::BACKWARD);
        f.recursor->ExtendBackward(mutated, f.beta, L, ext, d);
        const double ll = std::log(ext.Get(0, 0)) + ext.LogScale(0) + f.beta.LogScale(L + 1) +
                          f.recursor->CounterWeightSum(f.I);
        // Rows below the band of beta's first column after the change are
        // still left out, which costs a little of the likelihood; losing the
        // rows near the top would lose all of it.
        ASSERT_TRUE(std::isfinite(ll)) << k;
        EXPECT_NEAR(ll, exact.LL(), 0.05 * std::abs(exact.LL())) << k;
    }
}


// A fill goes past the rows the column before reached only while a value
// holds at least the column's maximum so far over ExpScoreDiff, and the next
// column reaches only as far as the rows holding at least the column's
// maximum over it: down from the top for a forward fill, up from the bottom
// for a backward one. The stored values are scaled by the column's maximum,
// which keeps those ratios to within rounding: rows too close to a
// threshold to tell are left out.
TEST(Recursor, FillsStopWhereTheBandThresholdSays)
{
    constexpr double slack = 1e-9;
    size_t stops[2] = {}, ends[2] = {};
    for (const int seed : {11, 12, 13, 14}) {
        std::mt19937 rng(seed);
        const std::string tpl = TestFiles::RandomBases(rng, 150);
        RandomGenerator gen(seed + 50);
        const std::string read = TestFiles::CreateModel(Key())->SampleRead(gen, tpl, "r").Read.Seq;
        for (const double scoreDiff : {5.0, 12.5}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", score difference " << scoreDiff);
            const Template t(tpl, TestFiles::CreateModel(Key()));
            const auto recursor = t.CreateRecursor(MakeRead(read), scoreDiff);
            const size_t I = read.size(), J = tpl.size();
            ScaledMatrix alpha(I + 1, J + 1, ScaledMatrix::FORWARD);
            ScaledMatrix beta(I + 1, J + 1, ScaledMatrix::BACKWARD);
            recursor->ComputeForward(t, ScaledMatrix::Empty(), alpha);
            recursor->ComputeBackward(t, ScaledMatrix::Empty(), beta);
            const double E = recursor->ExpScoreDiff;
            for (const bool forward : {true, false}) {
                const ScaledMatrix& m = forward ? alpha : beta;
                for (size_t j = 1; j < J; ++j) {
                    const auto [b, e] = m.UsedRowRange(j);
                    if (b >= e) continue;
                    double top = 0.0;
                    for (size_t i = b; i < e; ++i)
                        top = std::max(top, m.Get(i, j));
                    const double t1 = top / E;
                    // The row the fill stopped at, where the column before
                    // no longer made it go on, and the next column's reach.
                    const auto [pb, pe] = m.UsedRowRange(forward ? j - 1 : j + 1);
                    const bool byThreshold = forward ? e < I && e >= pe : b > 1 && b <= pb;
                    if (byThreshold && top > 1e-290) {
                        const size_t last = forward ? e - 1 : b;
                        ASSERT_LE(m.Get(last, j), t1 * (1.0 + slack))
                            << "column " << j << " stopped at row " << last << ", above the threshold";
                        if (m.Get(last, j) < t1 * (1.0 - slack)) ++stops[forward];
                    }
                    if (j + 1 == J && forward) continue;
                    if (j == 1 && !forward) continue;
                    const auto [nb, ne] = m.UsedRowRange(forward ? j + 1 : j - 1);
                    const size_t reach = forward ? nb : ne;
                    ASSERT_GE(reach, b);
                    ASSERT_LE(reach, e);
                    // Rows outside the reach are below the threshold; the
                    // first row inside it reaches it.
                    for (size_t i = forward ? b : reach; i < (forward ? reach : e); ++i)
                        ASSERT_LT(m.Get(i, j), t1 * (1.0 + slack))
                            << "the next column leaves out row " << i << " of column " << j << ", which reaches the threshold";
                    if (forward ? reach < e : reach > b) {
                        ASSERT_GE(m.Get(forward ? reach : reach - 1, j), t1 * (1.0 - slack)) << "column " << j;
                        if (forward ? reach > b : reach < e) ++ends[forward];
                    }
                }
            }
        }
    }
    // Enough columns decided by each rule to tell.
    for (const bool forward : {true, false}) {
        EXPECT_GT(stops[forward], 100u) << forward;
        EXPECT_GT(ends[forward], 100u) << forward;
    }
}

// The scan for the next column's first row against its scalar twin: every
// start and end over values below, at and above the threshold, NaNs
// counting as not below.
TEST(Recursor, FirstRowNotBelowTheThreshold)
{
    const double t = 0.5, nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> v(23, 0.25);
    v[6] = t;
    v[13] = nan;
    v[19] = 2.0;
    for (size_t begin = 0; begin <= v.size(); ++begin)
        for (size_t end = begin; end <= v.size(); ++end) {
            const size_t want = detail::FirstNotBelowScalar(v.data(), begin, end, t);
            ASSERT_TRUE(want == end || !(v[want] < t));
            EXPECT_EQ(detail::FirstNotBelow(v.data(), begin, end, t), want) << begin << ' ' << end;
        }
}
