#pragma once

#include <map>
#include <string>

#include "quorin/bam/record/Tag.h"

namespace Quorin {
namespace BAM {

// All auxiliary fields of one record by two-letter name. std::string orders
// by unsigned byte value, so upper-case names come before lower-case ones.
using TagMap = std::map<std::string, Tag>;

}  // namespace BAM
}  // namespace Quorin
