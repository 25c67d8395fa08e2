#include "QriZmwModuloFilter.h"

#include <stdexcept>

#include "quorin/bam/index/QriIndexData.h"
#include "quorin/bam/filter/QriValueFilterBase.h"

namespace Quorin {
namespace BAM {

namespace {

// Boost's 64-bit hash_combine mix over the high and then the low 16 bits of
// the hole number, cut to 32 bits. Fixed here so that selections do not
// depend on a library version.
uint32_t HashCombine(uint32_t holeNumber)
{
    constexpr uint64_t m = 0xC6A4A7935BD1E995ULL;
    uint64_t seed = 0;
    for (const uint64_t part : {uint64_t{holeNumber >> 16}, uint64_t{holeNumber & 0xFFFFu}}) {
        uint64_t k = part * m;
        k ^= k >> 47;
        k *= m;
        seed ^= k;
        seed *= m;
        seed += 0xE6546B64ULL;
    }
    return static_cast<uint32_t>(seed);
}

}  // namespace

QriZmwModuloFilter::QriZmwModuloFilter(uint32_t denominator, uint32_t value,
                                       ZmwHashType hashType, Compare::Type type)
    : denominator_{denominator}, value_{value}, hashType_{hashType}, type_{type}
{}

bool QriZmwModuloFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    uint32_t hole = static_cast<uint32_t>(index.basicData.holeNumber.at(row));
    switch (hashType_) {
        case ZmwHashType::UINT32_CAST:
            break;
        case ZmwHashType::HASH_COMBINE:
            hole = HashCombine(hole);
            break;
        default:
            throw std::runtime_error{"unsupported filter hash type"};
    }
    if (type_ < Compare::EQUAL || type_ > Compare::GREATER_THAN_EQUAL)
        throw std::runtime_error{"unsupported compare type requested"};
    if (denominator_ == 0)
        return false;
    return internal::CompareValues(hole % denominator_, value_, type_);
}

}  // namespace BAM
}  // namespace Quorin
