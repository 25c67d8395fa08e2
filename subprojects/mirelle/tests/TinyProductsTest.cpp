#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <quorin/consensus/TinyProducts.h>

using namespace Quorin::Consensus;
using detail::BitsOf;
using detail::DoubleOf;

namespace {

// The hardware's product, which the integer one must match bit for bit.
double HardwareProduct(double a, double b)
{
    volatile double x = a;
    return x * b;
}

// ExactProduct and TinyProduct (which picks the hardware, SubnormalProduct
// or ExactProduct) against the hardware.
void ExpectSameProduct(double a, double b)
{
    const double want = HardwareProduct(a, b);
    for (const double got : {detail::ExactProduct(a, b), detail::TinyProduct(a, b)}) {
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(got)) << a << " * " << b;
        else
            ASSERT_EQ(BitsOf(got), BitsOf(want)) << std::hexfloat << a << " * " << b;
    }
}

double HardwareQuotient(double x, double d)
{
    volatile double v = x;
    return v / d;
}

// ExactQuotient and TinyQuotient (which picks it or the hardware by the
// quotient floor) against the hardware.
void ExpectSameQuotient(double x, double d)
{
    const double want = HardwareQuotient(x, d);
    for (const double got : {detail::ExactQuotient(x, d), detail::TinyQuotient(x, d, detail::QuotientFloor(d))}) {
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(got)) << x << " / " << d;
        else
            ASSERT_EQ(BitsOf(got), BitsOf(want)) << std::hexfloat << x << " / " << d;
    }
}

// A double of exponent field in [lowField, highField] whose significand
// keeps only its top `bits` bits (few bits make exact quotients and ties
// common).
struct RandomDoubles
{
    double operator()(int lowField, int highField, int bits)
    {
        const uint64_t field = lowField + rng() % static_cast<uint64_t>(highField - lowField + 1);
        const uint64_t fraction = (rng() & ((uint64_t{1} << 52) - 1)) >> (52 - bits) << (52 - bits);
        return DoubleOf(field << 52 | fraction);
    }
    std::mt19937_64 rng;
};

}  // namespace

TEST(TinyProducts, MatchTheHardwareBitForBit)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double least = std::numeric_limits<double>::denorm_min();
    const double normal = std::numeric_limits<double>::min();
    // Zeros, signs, the ends of the subnormal range, the step to the normal
    // range, overflow, and ties to even on the subnormal grid.
    const std::vector<std::pair<double, double>> cases = {
        {0.0, 0.5},           {-0.0, 0.5},          {least, 0.0},         {least, -1.0},
        {least, 0.5},         {3 * least, 0.5},     {5 * least, 0.5},     {least, 0.75},
        {least, 0.25},        {least, 1.5},         {least, 2.0},         {normal, 0.5},
        {normal, 1.0 - 0x1p-53}, {normal * 1.5, 0.75}, {0x1p-600, 0x1p-450}, {0x1p-600, 0x1p-474},
        {0x1p-600, 0x1p-475}, {0x1p-537, 0x1p-537}, {0x1.8p-600, 0x1p-475}, {0x1.fffffffffffffp-1022, 1.0},
        {0x1.fffffffffffffp-1022, 0x1.0000000000001p0}, {1e300, 1e300}, {1e-300, 1e300}, {0x1p-1000, 0x1p800},
        {0x1p1023, 1.999}, {inf, 0.5},        {inf, 0.0},           {nan, 0.5},
        {0x1.fffffffffffffp-1023, 1.9999999999999998}, {0x1.fffffffffffffp-1023, 1.0 + 0x1p-52},
        {3 * least, 0x1.8p-1}, {least, 0x1p-1}, {-least, 0x1.0000000000001p-1}, {0x1.fffffffffffffp-1023, 0x1p-1},
        {0x0.8000000000001p-1022, 0x1.fffffffffffffp0}, {0x0.0000000000001p-1022, 0x1p-53},
        {least, nan},         {-0x1p-1030, 0x1p-10}, {0x1p-1030, -0x1p-10}, {0x1.5555555555555p-1030, 0x1.3p-7},
    };
    for (const auto& [a, b] : cases) {
        ExpectSameProduct(a, b);
        ExpectSameProduct(b, a);
    }

    RandomDoubles random{std::mt19937_64(7)};
    // A few grid steps by a large factor: the significands' product needs
    // one to a few bits more than 53, and the 53-bit product often sits on
    // a midpoint of the subnormal grid that the exact one is just off.
    for (int k = 0; k < 100000; ++k) {
        const double a = static_cast<double>(1 + k % 64) * least;
        ExpectSameProduct(a, random(1023 + 20, 1023 + 60, 52));
        if (HasFatalFailure()) return;
    }
    // Subnormal values by factors below 2, as the fills' chains meet them:
    // few bits make exact products and ties, and factors from 1 to 2 reach
    // the least normal numbers.
    for (int k = 0; k < 200000; ++k) {
        const int bits = k % 4 == 0 ? 3 : 52;
        ExpectSameProduct(random(0, 0, bits), random(k % 2 ? 1010 : 960, 1023, k % 3 == 0 ? 2 : bits));
        if (HasFatalFailure()) return;
    }
    for (int k = 0; k < 400000; ++k) {
        const int bits = k % 4 == 0 ? 3 : 52;
        // A tiny value by a factor as the fills meet them, and any two
        // values near or below the normal range.
        ExpectSameProduct(random(0, 60, bits), random(900, 1100, bits));
        ExpectSameProduct(random(0, 1100, bits), random(0, 1100, bits));
        if (HasFatalFailure()) return;
    }
}

TEST(TinyProducts, QuickInputsAreZeroOrFarFromTheSubnormalRange)
{
    const double least = std::numeric_limits<double>::denorm_min();
    const uint64_t floor = detail::QuickFloor;
    EXPECT_TRUE(detail::AllQuick(0.0, 0x1p-900, 1.0, floor));
    EXPECT_TRUE(detail::AllQuick(std::numeric_limits<double>::infinity(), 1e300, 0.0, floor));
    EXPECT_FALSE(detail::AllQuick(0x1.fffffffffffffp-901, 1.0, 1.0, floor));
    EXPECT_FALSE(detail::AllQuick(1.0, least, 1.0, floor));
    EXPECT_FALSE(detail::AllQuick(1.0, 1.0, std::numeric_limits<double>::min(), floor));
    EXPECT_TRUE(detail::AllQuick(least, least, least, 0));  // a floor of 0 passes everything

    // A cell's inputs read as bits answer both tests as the doubles do.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> values{0.0, -0.0, least, -least, 0x1p-900, 0x1.fffffffffffffp-901, 1.0, nan,
                                     std::numeric_limits<double>::infinity()};
    for (const double x : values)
        for (const double y : values)
            for (const double z : values) {
                const detail::CellInputs in(x, y, z);
                EXPECT_EQ(in.AllZero(), x == 0.0 && y == 0.0 && z == 0.0) << x << ' ' << y << ' ' << z;
                for (const uint64_t f : {uint64_t{0}, floor})
                    EXPECT_EQ(in.AllQuick(f), detail::AllQuick(x, y, z, f)) << x << ' ' << y << ' ' << z;
            }
}

TEST(TinyProducts, QuotientsMatchTheHardwareBitForBit)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double least = std::numeric_limits<double>::denorm_min();
    const double normal = std::numeric_limits<double>::min();
    const double largestSubnormal = normal - least;
    // Zeros and signs; exact quotients; ties to even on the subnormal grid
    // (3 * least / 2 rounds up to 2 * least, 5 * least / 2 down to 2 *
    // least, least / 2 down to 0); just above and below a tie; the largest
    // subnormal and quotients that round up to the least normal; normal
    // dividends with subnormal quotients; divisors that are not normal.
    const std::vector<std::pair<double, double>> cases = {
        {0.0, 0.5},
        {-0.0, 0.5},
        {0.0, -3.0},
        {least, 1.0},
        {least, 2.0},
        {3 * least, 2.0},
        {5 * least, 2.0},
        {7 * least, 2.0},
        {least, 4.0},
        {3 * least, 4.0},
        {least, 0x1.0000000000001p1},
        {least, 0x1.fffffffffffffp0},
        {3 * least, 0x1.0000000000001p1},
        {3 * least, 0x1.fffffffffffffp0},
        {least, 3.0},
        {2 * least, 3.0},
        {least, 0.5},
        {least, 0x1p-52},
        {least, 0x1p-60},
        {largestSubnormal, 1.0},
        {largestSubnormal, 1.0 - 0x1p-53},
        {largestSubnormal, 0x1.ffffffffffffep-1},
        {largestSubnormal, 0.999},
        {largestSubnormal, 3.0},
        {normal, 1.0 + 0x1p-52},
        {normal, 2.0},
        {normal, 3.0},
        {normal * 3, 4.0},
        {0x1p-1000, 0x1p60},
        {0x1p-1000, 0x1p100},
        {0x1.8p-1000, 0x1p74},
        {0x1p-1000, 0x1.8p74},
        {normal, 0x1p-1000},
        {largestSubnormal, 0x1p-1074 * 0x1p52},
        {-least, 2.0},
        {least, -3.0},
        {-3 * least, -2.0},
        {least, 0.0},
        {least, least},
        {largestSubnormal, normal},
        {least, inf},
        {inf, 0.5},
        {nan, 0.5},
        {least, nan},
        {1.0, 0.5},
        {1e300, 1e-300},
    };
    for (const auto& [x, d] : cases)
        ExpectSameQuotient(x, d);

    RandomDoubles random{std::mt19937_64(11)};
    for (int k = 0; k < 400000; ++k) {
        const int bits = k % 4 == 0 ? 3 : 52;
        // A tiny value by a column's maximum as the scaling meets them, a
        // normal value by a large divisor, and any two values near or
        // below the normal range.
        ExpectSameQuotient(random(0, 60, bits), random(1000, 1030, bits));
        ExpectSameQuotient(random(0, 60, bits), random(1000, 1030, k % 3 == 0 ? 1 : bits));
        ExpectSameQuotient(random(1, 200, bits), random(1000, 1300, bits));
        ExpectSameQuotient(random(0, 1100, bits), random(0, 1100, bits));
        if (HasFatalFailure()) return;
    }
}

TEST(TinyProducts, QuotientFloorGivesNormalQuotients)
{
    // The least normal dividend at or above the floor still has a normal
    // quotient, even by the largest divisor of the floor's binade.
    for (const double d : {0x1p-1000, 0.25, 0.999, 1.0, 1.5, 0x1.fffffffffffffp0, 0x1p600, 0x1.fffffffffffffp1023}) {
        const double floor = detail::QuotientFloor(d);
        EXPECT_GE(HardwareQuotient(floor, d), std::numeric_limits<double>::min()) << d;
    }
    EXPECT_EQ(detail::QuotientFloor(std::numeric_limits<double>::denorm_min()), 0.0);
    EXPECT_EQ(detail::QuotientFloor(std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(detail::QuotientFloor(0.0), 0.0);
}

TEST(TinyProducts, ChainFloorKeepsEveryPartialProductNormal)
{
    const double normal = std::numeric_limits<double>::min();
    // A chain whose middle factor is one of a table's values, the least of
    // them counting, and a last factor above 1.
    const double table[] = {0.9, 0x1.fffffffffffffp-21, 0.0, 0.3};
    detail::ChainFloor chain;
    chain.Times(0.75);
    chain.Times(table, 4);
    chain.Times(1.9);
    const uint64_t floor = chain.Floor();
    const double least = DoubleOf(floor + 1);  // the least quick input
    double x = least;
    for (const double f : {0.75, table[1], 1.9}) {
        x = HardwareProduct(x, f);
        EXPECT_GE(x, normal) << std::hexfloat << least;
    }
    // The floor is tight to a binade or two, not a guess far up.
    EXPECT_EQ(least, 0x1p-1000);  // 2^-1022 over the least prefix, 2^-1 * 2^-21

    // A factor of 0 ends the chain; a subnormal one leaves the fixed floor.
    detail::ChainFloor ended, odd;
    ended.Times(0.0);
    ended.Times(0x1p-600);
    EXPECT_EQ(ended.Floor(), (uint64_t{1} << 52) - 1);
    odd.Times(std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(odd.Floor(), detail::QuickFloor);
}
