#pragma once

#include <string>

namespace Quorin {
namespace BAM {

/// One field of a SAM header line: "\t" + tag + ":" + value.
std::string FormatSamTag(const std::string& tag, const std::string& value);

}  // namespace BAM
}  // namespace Quorin
