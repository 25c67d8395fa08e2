#pragma once

#include <cstdint>
#include <string>
#include <tuple>

namespace Quorin {
namespace Tarsel {

// "2.4.2"
std::string TarselVersion();
// (2, 4, 2): major, minor, patch
std::tuple<int32_t, int32_t, int32_t> TarselVersionTriple();
// The abbreviated commit id of the build, seven lower-case hex digits.
std::string TarselCommitId();
// The change log, one entry per line (';' in the build's text become line ends).
std::string TarselChangelog();

}  // namespace Tarsel
}  // namespace Quorin
