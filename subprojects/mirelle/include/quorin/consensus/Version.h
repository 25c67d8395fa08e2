#pragma once

#include <cstdint>
#include <string>
#include <tuple>

namespace Quorin {
namespace Consensus {

// "3.0.0"
std::string MirelleVersion();
// (3, 0, 0): major, minor, patch
std::tuple<int32_t, int32_t, int32_t> MirelleVersionTriple();
// The abbreviated commit id of the build, seven lower-case hex digits.
std::string MirelleCommitId();
// The change log, one entry per line.
std::string MirelleChangelog();

}  // namespace Consensus
}  // namespace Quorin
