#pragma once

// What both fill paths share: the state one fill carries from record to
// record, and the record's signal-to-noise ratios.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <quorin/data/SNR.h>

#include "RandomNumberGenerator.h"

namespace Quorin {
namespace BAM {
class BamRecord;
}

namespace Tarsel {
namespace internal {

// The generator lives here, on the fill's stack, so every sample's sampling
// starts from the same seed. All ReadIds of one movie share one name string.
struct FillState
{
    explicit FillState(const int32_t seed) : rng{static_cast<uint32_t>(seed)} {}

    RandomNumberGenerator rng;
    std::map<std::string, std::shared_ptr<const std::string>> movieNames;
    size_t passed = 0;
    size_t total = 0;
};

// The four channels of the record's 'sn' tag. A missing tag throws the tag
// accessor's error; a tag with fewer than four values is malformed in the
// same way and throws std::runtime_error.
Data::SNR RecordSnr(const BAM::BamRecord& record);

}  // namespace internal
}  // namespace Tarsel
}  // namespace Quorin
