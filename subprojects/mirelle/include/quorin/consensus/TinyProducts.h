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

#include <cstddef>
#include <algorithm>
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

// Writes mr * 2^u as a double to `out`, where mr in [2^52, 2^53) is an
// exact value rounded to 53 bits: as it stands from 2^-1022 on, rounded
// again to the subnormal grid (whose last bit is worth 2^-1074) below.
// That second rounding is the exact value's own unless mr * 2^u sits
// exactly on a midpoint of the grid; then side() tells whether the exact
// value is above it (> 0), below it (< 0) or on it (0, a true tie, to even).
// Returns false where the value is too large for a double. The common
// cases take no branch that depends on the bits.
template <typename Side>
inline bool PackRounded(uint64_t sign, uint64_t mr, int64_t u, Side side, double& out)
{
    if (u >= -1074) {
        const uint64_t field = static_cast<uint64_t>(u + 1075);
        if (field >= 0x7ff) return false;
        out = DoubleOf(sign | (field << 52) | (mr & ((uint64_t{1} << 52) - 1)));
        return true;
    }
    // t bits of mr go; from 55 on all of them do (below half the least
    // subnormal), and 63 keeps the shifts defined.
    const int64_t t = -1074 - u < 63 ? -1074 - u : 63;
    const uint64_t q = mr >> t;
    const uint64_t rest = mr & ((uint64_t{1} << t) - 1), half = uint64_t{1} << (t - 1);
    uint64_t up = static_cast<uint64_t>(rest > half);
    if (rest == half) {
        const int s = side();
        up = static_cast<uint64_t>(s > 0 || (s == 0 && (q & 1)));
    }
    // q + up <= 2^52: a carry into bit 52 is the exponent field's 1, 2^-1022.
    out = DoubleOf(sign | (q + up));
    return true;
}

// a * b, bit for bit as IEEE 754 binary64 multiplication rounds it to
// nearest, ties to even, where the product or an operand is subnormal. The
// integer significands are multiplied in the hardware's normal range,
// where rounding to 53 bits is quick; PackRounded rounds that again to the
// subnormal grid, with the exact product to decide on a midpoint. An
// infinity, a NaN, a product near the top of the range or normal operands
// with a normal product go to the hardware, which has no slow path there.
inline double ExactProduct(double a, double b)
{
    const uint64_t ba = BitsOf(a), bb = BitsOf(b);
    const uint64_t sign = (ba ^ bb) & (uint64_t{1} << 63);
    const uint64_t ea = (ba >> 52) & 0x7ff, eb = (bb >> 52) & 0x7ff;
    if (ea == 0x7ff || eb == 0x7ff) return a * b;
    if (ea != 0 && eb != 0 && ea + eb >= 1024) return a * b;  // at least 2^-1022
    const uint64_t fraction = (uint64_t{1} << 52) - 1;
    // a * b = ma * mb * 2^x with integers ma, mb < 2^53; a 0 gives a product
    // of 0, and mr * 2^u far below the least subnormal.
    const uint64_t ma = (ba & fraction) | (static_cast<uint64_t>(ea != 0) << 52);
    const uint64_t mb = (bb & fraction) | (static_cast<uint64_t>(eb != 0) << 52);
    const int64_t x = -2148 + static_cast<int64_t>(ea - (ea != 0)) + static_cast<int64_t>(eb - (eb != 0));
    // ma * mb rounded to 53 bits, r = mr * 2^k
    const double r = static_cast<double>(static_cast<int64_t>(ma)) * static_cast<double>(static_cast<int64_t>(mb));
    const uint64_t br = BitsOf(r);
    const uint64_t mr = (br & fraction) | (uint64_t{1} << 52);
    const int64_t k = static_cast<int64_t>(br >> 52) - 1075;
    double out;
    const bool fits = PackRounded(sign, mr, k + x, [&] {
        // Below 2^53, r is the exact product.
        if (k <= 0) return 0;
        const unsigned __int128 exact = static_cast<unsigned __int128>(ma) * mb;
        const unsigned __int128 rounded = static_cast<unsigned __int128>(mr) << k;
        return exact > rounded ? 1 : exact < rounded ? -1 : 0;
    }, out);
    return fits ? out : a * b;
}

// x / d, bit for bit as IEEE 754 binary64 division rounds it to nearest,
// ties to even, where x or the quotient is subnormal and d is normal: the
// same two steps as ExactProduct. The quotient of the significands, x's
// moved up to the normal range, is divided by the hardware and rounded to
// 53 bits; PackRounded rounds that again, with the exact quotient to
// decide on a midpoint (it may be that midpoint itself: a true tie). A
// divisor that is 0, subnormal, infinite or not a number, a dividend that
// is infinite or not a number, and normal quotients of normal dividends go
// to the hardware.
[[gnu::noinline]] inline double ExactQuotient(double x, double d)
{
    const uint64_t bx = BitsOf(x), bd = BitsOf(d);
    const uint64_t sign = (bx ^ bd) & (uint64_t{1} << 63);
    const uint64_t ex = (bx >> 52) & 0x7ff, ed = (bd >> 52) & 0x7ff;
    if (ex == 0x7ff || ed == 0x7ff || ed == 0) return x / d;
    if ((bx << 1) == 0) return DoubleOf(sign);     // a signed 0
    if (ex != 0 && ex + 1021 >= ed) return x / d;  // at least 2^-1022
    const uint64_t fraction = (uint64_t{1} << 52) - 1, hidden = uint64_t{1} << 52;
    // x = mx * 2^xe with mx in [2^52, 2^53), d = md * 2^de likewise
    uint64_t mx = (bx & fraction) | (static_cast<uint64_t>(ex != 0) << 52);
    const int shift = __builtin_clzll(mx) - 11;
    mx <<= shift;
    const int64_t xe = static_cast<int64_t>(ex - (ex != 0)) - 1074 - shift;
    const uint64_t md = (bd & fraction) | hidden;
    const int64_t de = static_cast<int64_t>(ed) - 1075;
    // mx / md in (1/2, 2) rounded to 53 bits, r = mr * 2^k with k = -52 or -53
    const double r = static_cast<double>(static_cast<int64_t>(mx)) / static_cast<double>(static_cast<int64_t>(md));
    const uint64_t br = BitsOf(r);
    const uint64_t mr = (br & fraction) | hidden;
    const int64_t k = static_cast<int64_t>(br >> 52) - 1075;
    double out;
    const bool fits = PackRounded(sign, mr, k + xe - de, [&] {
        // mx / md against r: mx * 2^-k against mr * md.
        const unsigned __int128 exact = static_cast<unsigned __int128>(mx) << (-k);
        const unsigned __int128 rounded = static_cast<unsigned __int128>(mr) * md;
        return exact > rounded ? 1 : exact < rounded ? -1 : 0;
    }, out);
    return fits ? out : x / d;
}

// The least value from which x / d is quick for the hardware: x at least
// this (as a magnitude) gives a normal quotient of a normal x. 0 where d is
// not normal (then every x goes to the hardware).
inline double QuotientFloor(double d)
{
    const uint64_t ed = (BitsOf(d) >> 52) & 0x7ff;
    if (ed == 0 || ed == 0x7ff) return 0.0;
    // x >= 2^(ex - 1023) and d < 2^(ed - 1022): x / d > 2^(ex - ed - 1).
    const uint64_t field = ed > 1022 ? ed - 1021 : 1;
    return DoubleOf(field << 52);
}

// a * b for a subnormal (or 0) a and a normal b below 2 in magnitude: the
// product is below 2^-1021, where the last bit is worth 2^-1074 whether it
// is subnormal or not, so the exact product of the significands, shifted
// to that grid, is rounded there once (to nearest, ties to even) and its
// bits are those of the double. No detour through a 53-bit product and no
// midpoint to settle: the short dependent chain of the fills' products of
// tiny values.
inline double SubnormalProduct(double a, double b)
{
    const uint64_t ba = BitsOf(a), bb = BitsOf(b);
    const uint64_t sign = (ba ^ bb) & (uint64_t{1} << 63);
    const uint64_t fraction = (uint64_t{1} << 52) - 1;
    // a = ma * 2^-1074, b = mb * 2^(eb - 1075): a * b = ma * mb / 2^s in
    // units of 2^-1074, s = 1075 - eb from 52 on; ma * mb < 2^105, so from
    // s = 106 on all of it goes (below half a unit), which 106 does too.
    const uint64_t eb = (bb >> 52) & 0x7ff;
    const unsigned s = eb < 969 ? 106 : static_cast<unsigned>(1075 - eb);
    const unsigned __int128 exact = static_cast<unsigned __int128>(ba & fraction) * ((bb & fraction) | (fraction + 1));
    const uint64_t q = static_cast<uint64_t>(exact >> s);
    const unsigned __int128 rest = exact & ((static_cast<unsigned __int128>(1) << s) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (s - 1);
    const uint64_t up = static_cast<uint64_t>(rest > half) | (static_cast<uint64_t>(rest == half) & q & 1);
    // q + up <= 2^53: carries run into the exponent field as they should.
    return DoubleOf(sign | (q + up));
}

// a * b: by the hardware where both are normal and so is their product (as
// their exponents alone tell), by SubnormalProduct where a is subnormal
// and b a normal factor below 2, else through ExactProduct. The tests are
// ExactProduct's first ones, here without a call.
inline double TinyProduct(double a, double b)
{
    const uint64_t ea = (BitsOf(a) >> 52) & 0x7ff, eb = (BitsOf(b) >> 52) & 0x7ff;
    if (ea != 0 && eb != 0 && ea + eb >= 1024) return a * b;
    if (ea == 0 && eb - 1 < 1023) return SubnormalProduct(a, b);
    return ExactProduct(a, b);
}

// x * a, x * a * b and x * a * b * c, multiplied in that order: by the
// hardware where `quick`, else each through TinyProduct; the same bits
// either way.
inline double Product(bool quick, double x, double a) { return quick ? x * a : TinyProduct(x, a); }
inline double Product(bool quick, double x, double a, double b)
{
    return quick ? x * a * b : TinyProduct(TinyProduct(x, a), b);
}
inline double Product(bool quick, double x, double a, double b, double c)
{
    return quick ? x * a * b * c : TinyProduct(TinyProduct(TinyProduct(x, a), b), c);
}

// x / d: through ExactQuotient where x is not 0 and its magnitude is below
// `slow` (QuotientFloor(d), or 0 for the hardware alone), else by the
// hardware; the same bits either way.
inline double TinyQuotient(double x, double d, double slow)
{
    const double magnitude = x < 0.0 ? -x : x;
    return magnitude < slow && x != 0.0 ? ExactQuotient(x, d) : x / d;
}

// Bits of 2^-900, less 1. The fills' factors (transition and emission
// probabilities, the counter weight) keep their chains' products far above
// 2^-120, so inputs from 2^-900 on neither take nor give subnormal numbers
// along them: the hardware multiplies those at full speed. Smaller inputs
// go through ExactProduct, which still hands its normal cases back.
constexpr uint64_t QuickFloor = (uint64_t{1023 - 900} << 52) - 1;

// Whether x is 0 or at least the floor's value (or not a number):
// unsigned, 0 - 1 wraps to the top, so 0 passes like a large value.
inline bool QuickBits(uint64_t bits, uint64_t floor) { return bits - 1 >= floor; }
inline bool Quick(double x, uint64_t floor) { return QuickBits(BitsOf(x), floor); }

// Whether all three tests hold, every one made: a cell's tests are a few
// integer compares, cheaper than a branch per test on data that mixes both
// outcomes, so they are combined with & and not with &&.
inline bool AllOfThree(bool a, bool b, bool c) { return a & b & c; }

// Whether x, y and z are each quick against their own floors.
inline bool AllQuick(double x, uint64_t xFloor, double y, uint64_t yFloor, double z, uint64_t zFloor)
{
    return AllOfThree(Quick(x, xFloor), Quick(y, yFloor), Quick(z, zFloor));
}

inline bool AllQuick(double x, double y, double z, uint64_t floor) { return AllQuick(x, floor, y, floor, z, floor); }

// The three inputs of a fill's cell (diagonal, read and template move) as
// their bits, read once for the two tests every cell makes.
struct CellInputs
{
    CellInputs(double diagonal, double read, double tpl) : d(BitsOf(diagonal)), r(BitsOf(read)), t(BitsOf(tpl)) {}
    // All three are 0 (of either sign): no bit set but the sign bits.
    bool AllZero() const { return ((d | r | t) << 1) == 0; }
    // As AllQuick.
    bool AllQuick(uint64_t floor) const
    {
        return AllOfThree(QuickBits(d, floor), QuickBits(r, floor), QuickBits(t, floor));
    }

    uint64_t d, r, t;
};

// The floor (as QuickFloor, bits less 1) from which an input multiplied by
// a chain of factors, one after the other, meets no subnormal partial
// product, found from the factors' exponents: x >= 2^e and f >= 2^g give a
// rounded x * f >= 2^(e + g). Most inputs below 2^-900 that reach no
// subnormal number are then multiplied by the hardware instead of going
// through ExactProduct to be handed back. Which floor is used decides only
// the speed: both ways give the same bits.
class ChainFloor
{
public:
    // Multiplies by one of the n values at v: the least exponent counts. A
    // factor of 0 ends the chain (0 times a normal factor is quick).
    void Times(const double* v, size_t n)
    {
        if (ended_) return;
        uint64_t least = 0x7ff;
        for (size_t k = 0; k < n; ++k) {
            const uint64_t magnitude = BitsOf(v[k]) << 1 >> 1;
            if (magnitude == 0) continue;
            const uint64_t field = magnitude >> 52;
            if (field == 0 || field == 0x7ff) unknown_ = true;  // subnormal, infinite or not a number
            least = field < least ? field : least;
        }
        if (least == 0x7ff) {
            ended_ = true;
            return;
        }
        sum_ += static_cast<int64_t>(least) - 1023;
        lowest_ = sum_ < lowest_ ? sum_ : lowest_;
    }
    void Times(double f) { Times(&f, 1); }

    uint64_t Floor() const
    {
        if (unknown_) return QuickFloor;
        // The input itself normal, 2^(field - 1023) with field >= 1.
        const int64_t field = 1 - lowest_;
        if (field >= 0x7ff) return ~uint64_t{0} - 1;  // only 0 (and what is not a number) is quick
        return (static_cast<uint64_t>(field) << 52) - 1;
    }

private:
    int64_t sum_ = 0, lowest_ = 0;
    bool ended_ = false, unknown_ = false;
};

}  // namespace detail
}  // namespace Consensus
}  // namespace Quorin
