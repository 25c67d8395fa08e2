#pragma once

#include <cstddef>
#include <cstdint>

#include <quorin/bam/filter/Compare.h>

namespace Quorin {
namespace BAM {

class QriIndexData;

// What the ZMW modulo filter divides: the hole number itself, or its 32-bit
// hash_combine mix (which spreads neighbouring holes over the remainders).
enum class ZmwHashType : int32_t
{
    UINT32_CAST = 0,
    HASH_COMBINE = 1
};

// Selects a share of the ZMWs: passes a row when (hash of its hole number)
// mod `denominator` compares with `value`. A denominator of 0 passes no row.
// Throws at the test: "unsupported filter hash type" for an unknown hash
// type (checked first), "unsupported compare type requested" for an operator
// beyond the six orderings.
class QriZmwModuloFilter
{
public:
    QriZmwModuloFilter(uint32_t denominator, uint32_t value, ZmwHashType hashType,
                       Compare::Type type);

    bool Accepts(const QriIndexData& index, std::size_t row) const;

    uint32_t Denominator() const { return denominator_; }
    uint32_t Value() const { return value_; }
    ZmwHashType HashType() const { return hashType_; }
    Compare::Type Type() const { return type_; }

private:
    uint32_t denominator_;
    uint32_t value_;
    ZmwHashType hashType_;
    Compare::Type type_;
};

}  // namespace BAM
}  // namespace Quorin
