/*
 * Decides during static initialisation whether the linked htslib is 1.7 or later, by parsing its
 * version text.
 */
#include "HtslibVersion.h"

#include <stdexcept>

#include <htslib/hts.h>

#include "quorin/bam/file/Split.h"

namespace Quorin {
namespace BAM {

bool HtslibVersionCheck(const std::string& versionText)
{
    const auto fields = Split(versionText, '-');
    if (fields.empty()) throw std::runtime_error{"invalid htslib version format: " + versionText};
    const auto numbers = Split(fields.front(), '.');
    if (numbers.size() < 2) throw std::runtime_error{"invalid htslib version format: " + versionText};
    const int major = std::stoi(numbers[0]);
    const int minor = std::stoi(numbers[1]);
    // Example: "1.6-3" gives major 1, minor 6 and false; "1.16" gives true; any major of 0 gives
    // false.
    return major > 0 && !(major == 1 && minor <= 6);
}

bool HtslibHandlesLongCigar = HtslibVersionCheck(hts_version());

}  // namespace BAM
}  // namespace Quorin
