#pragma once

#include <cstdint>
#include <string>

#include "quorin/bam/header/BamHeader.h"

namespace Quorin {
namespace BAM {
namespace internal {

class BamInputPrivate
{
public:
    std::string filename;
    BamHeader header;
    int64_t firstRecordOffset = -1;
};

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
