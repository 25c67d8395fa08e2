/*
 * Splits text at each delimiter.
 */
#include "quorin/bam/file/Split.h"

namespace Quorin {
namespace BAM {

std::vector<std::string> Split(const std::string& text, char delim)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // "a,,b" gives "a", "", "b". "a," gives only "a". An empty text gives no parts.
    while (start < text.size()) {
        const std::size_t end = text.find(delim, start);
        if (end == std::string::npos) {
            parts.emplace_back(text, start);
            break;
        }
        parts.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return parts;
}

}  // namespace BAM
}  // namespace Quorin
