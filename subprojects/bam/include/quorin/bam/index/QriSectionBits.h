#pragma once

#include <cstdint>

namespace Quorin {
namespace BAM {

/// The sections a read index file carries, as bits of its 16-bit section
/// field. The basic section has no bit: it is present whenever the index has
/// rows.
struct QriSectionBits
{
    enum : uint16_t
    {
        BASIC = 0,
        MAPPED = 1,
        REFERENCE = 2,
        BARCODE = 4
    };
};

}  // namespace BAM
}  // namespace Quorin
