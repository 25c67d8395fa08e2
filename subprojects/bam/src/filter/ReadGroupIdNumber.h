#pragma once

#include <cstdint>
#include <string>

namespace Quorin {
namespace BAM {
namespace internal {

// A read-group id text read as a hexadecimal number, its low 32 bits kept as
// a signed number: the form of the read index's rgId column. Throws the
// "stoul" errors of a text that is no hexadecimal number.
inline int32_t ReadGroupIdNumber(const std::string& id)
{
    return static_cast<int32_t>(static_cast<uint32_t>(std::stoul(id, nullptr, 16)));
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
