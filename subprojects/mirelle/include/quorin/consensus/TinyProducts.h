#pragma once

// Products of the tiny values at the edges of a fill's bands.
//
// Far from a read's alignment path the forward and backward values sink
// through the subnormal range on their way to 0. x86 cores take a microcode
// assist of about a hundred cycles for every multiplication with a subnormal
// operand or result, which made such cells many times dearer than the
// others, a large share of all fill time in reads far from their
// templates. Flushing them to 0 would change the matrices (and could turn a
// tiny score into an infinite one); instead those products are computed in
// integer arithmetic here, rounded exactly as the hardware rounds them (to
// nearest, ties to even), so every bit stays as it was.

#include <cstdint>
#include <cstring>

namespace Quorin {
namespace Consensus {
namespace detail {

inline uint64_t BitsOf(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline double DoubleOf(uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// a * b, bit for bit as IEEE 754 binary64 multiplication rounds it to
// nearest, ties to even, where the product or an operand is subnormal. The
// integer significands are multiplied in the hardware's normal range,
// where rounding to 53 bits is quick; that result is then rounded again to
// the subnormal grid in integers, which gives the product's own rounding
// unless it sits exactly on a midpoint of that grid: then the exact
// product decides. An infinity, a NaN, a product near the top of the range
// or normal operands with a normal product go to the hardware, which has
// no slow path there.
inline double ExactProduct(double a, double b)
{
    const uint64_t ba = BitsOf(a), bb = BitsOf(b);
    const uint64_t sign = (ba ^ bb) & (uint64_t{1} << 63);
    const uint64_t ea = (ba >> 52) & 0x7ff, eb = (bb >> 52) & 0x7ff;
    if (ea == 0x7ff || eb == 0x7ff) return a * b;
    if ((ba << 1) == 0 || (bb << 1) == 0) return DoubleOf(sign);  // a signed 0
    if (ea != 0 && eb != 0 && ea + eb >= 1024) return a * b;      // at least 2^-1022
    const uint64_t fraction = (uint64_t{1} << 52) - 1, hidden = uint64_t{1} << 52;
    // a * b = ma * mb * 2^x with integers ma, mb < 2^53
    uint64_t ma = ba & fraction, mb = bb & fraction;
    int64_t x = -2148;
    if (ea != 0) {
        ma |= hidden;
        x += static_cast<int64_t>(ea) - 1;
    }
    if (eb != 0) {
        mb |= hidden;
        x += static_cast<int64_t>(eb) - 1;
    }
    // ma * mb rounded to 53 bits, r = mr * 2^k
    const double r = static_cast<double>(static_cast<int64_t>(ma)) * static_cast<double>(static_cast<int64_t>(mb));
    const uint64_t br = BitsOf(r);
    const uint64_t mr = (br & fraction) | hidden;
    const int64_t k = static_cast<int64_t>(br >> 52) - 1075;
    const int64_t u = k + x;  // the 53-bit product is mr * 2^u
    if (u >= -1074) {
        // At least 2^-1022: the product rounds as r did.
        const uint64_t field = static_cast<uint64_t>(u + 1075);
        if (field >= 0x7ff) return a * b;
        return DoubleOf(sign | (field << 52) | (mr & fraction));
    }
    // Below 2^-1022 the last bit is worth 2^-1074: t bits of mr go.
    const int64_t t = -1074 - u;
    if (t > 54) return DoubleOf(sign);  // below half the least subnormal
    uint64_t q = mr >> t;
    const uint64_t rest = mr & ((uint64_t{1} << t) - 1), half = uint64_t{1} << (t - 1);
    if (rest > half) {
        ++q;
    } else if (rest == half) {
        // r is a midpoint; below 2^53 it is the exact product, a true tie.
        int above = 0;
        if (k > 0) {
            const unsigned __int128 exact = static_cast<unsigned __int128>(ma) * mb;
            const unsigned __int128 rounded = static_cast<unsigned __int128>(mr) << k;
            above = exact > rounded ? 1 : exact < rounded ? -1 : 0;
        }
        if (above > 0 || (above == 0 && (q & 1))) ++q;
    }
    // q <= 2^52: a carry into bit 52 is the exponent field's 1, 2^-1022.
    return DoubleOf(sign | q);
}

// Bits of 2^-900, less 1. The fills' factors (transition and emission
// probabilities, the counter weight) keep their chains' products far above
// 2^-120, so inputs from 2^-900 on neither take nor give subnormal numbers
// along them: the hardware multiplies those at full speed. Smaller inputs
// go through ExactProduct, which still hands its normal cases back.
constexpr uint64_t QuickFloor = (uint64_t{1023 - 900} << 52) - 1;

// Whether x, y and z are each 0 or at least the floor's value (or not a number):
// unsigned, 0 - 1 wraps to the top, so 0 passes like a large value.
inline bool AllQuick(double x, double y, double z, uint64_t floor)
{
    return (BitsOf(x) - 1 >= floor) & (BitsOf(y) - 1 >= floor) & (BitsOf(z) - 1 >= floor);
}

// Whether fills multiply tiny values in integers (true unless a test turns
// it off to compare with the hardware's own products).
inline bool& TinyProductsInIntegers()
{
    static bool on = true;
    return on;
}

}  // namespace detail
}  // namespace Consensus
}  // namespace Quorin
