#pragma once

#include <cstdint>

namespace Quorin {
namespace BAM {

// The local-context flags of a read ('cx' tag): what lies around the read in
// its molecule and in which direction it was sequenced.
enum LocalContextBits : uint8_t
{
    NO_LOCAL_CONTEXT = 0,
    ADAPTER_BEFORE = 1,
    ADAPTER_AFTER = 2,
    BARCODE_BEFORE = 4,
    BARCODE_AFTER = 8,
    FORWARD_PASS = 16,
    REVERSE_PASS = 32
};

}  // namespace BAM
}  // namespace Quorin
