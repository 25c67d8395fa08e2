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

void ExpectSameProduct(double a, double b)
{
    const uint64_t want = BitsOf(HardwareProduct(a, b));
    const uint64_t got = BitsOf(detail::ExactProduct(a, b));
    if (std::isnan(HardwareProduct(a, b)))
        EXPECT_TRUE(std::isnan(detail::ExactProduct(a, b))) << a << " * " << b;
    else
        ASSERT_EQ(got, want) << std::hexfloat << a << " * " << b;
}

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
        {least, nan},         {-0x1p-1030, 0x1p-10}, {0x1p-1030, -0x1p-10}, {0x1.5555555555555p-1030, 0x1.3p-7},
    };
    for (const auto& [a, b] : cases) {
        ExpectSameProduct(a, b);
        ExpectSameProduct(b, a);
    }

    std::mt19937_64 rng(7);
    const auto random = [&rng](int lowField, int highField, int bits) {
        const uint64_t field = lowField + rng() % static_cast<uint64_t>(highField - lowField + 1);
        // Few mantissa bits make ties common.
        const uint64_t fraction = (rng() & ((uint64_t{1} << 52) - 1)) >> (52 - bits) << (52 - bits);
        return DoubleOf(field << 52 | fraction);
    };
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
}
