#pragma once

namespace Tarsel {
namespace BuildInfo {

// The commit the build was made from: seven lower-case hex digits,
// "0000000" when the source tree is not a git checkout.
const char* GitCommit();

}  // namespace BuildInfo
}  // namespace Tarsel
