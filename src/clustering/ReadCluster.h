#pragma once

#include <cstdint>
#include <vector>

namespace Quorin {
namespace Tarsel {

// Row indices of one cluster of reads, into one read set.
using ReadCluster = std::vector<uint64_t>;

}  // namespace Tarsel
}  // namespace Quorin
