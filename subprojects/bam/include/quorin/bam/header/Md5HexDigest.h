#pragma once

#include <string>

namespace Quorin {
namespace BAM {

/// The MD5 digest of every byte of `text` (embedded NUL bytes included), as
/// 32 lower-case hexadecimal characters. Throws std::runtime_error "could not
/// initialize MD5 context" when no digest context can be made.
std::string Md5HexDigest(const std::string& text);

}  // namespace BAM
}  // namespace Quorin
