/*
 * Splits a qualified name at its first colon into prefix and local part. Example: "qrds:Filter"
 * gives prefix length 4, local offset 5 and local length 6.
 */
#include "quorin/bam/dataset/ElementLabel.h"

#include <utility>

namespace Quorin {
namespace BAM {

ElementLabel::ElementLabel(std::string qualifiedName, bool verbatim)
    : qualifiedName_{std::move(qualifiedName)}, verbatim_{verbatim}
{
    const std::size_t colon = qualifiedName_.find(':');
    // A colon at position 0 counts as no prefix, so ":x" is kept whole with local length 2.
    if (colon != std::string::npos && colon > 0) {
        prefixLength_ = colon;
        localOffset_ = colon + 1;
        localLength_ = qualifiedName_.size() - colon - 1;
    } else {
        localLength_ = qualifiedName_.size();
    }
}

}  // namespace BAM
}  // namespace Quorin
