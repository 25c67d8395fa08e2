/*
 * Builds one tab-led SAM header field, so FormatSamTag("ID", "x") yields "\tID:x" with a single
 * allocation.
 */
#include "FormatSamTag.h"

namespace Quorin {
namespace BAM {

std::string FormatSamTag(const std::string& tag, const std::string& value)
{
    std::string field;
    field.reserve(tag.size() + value.size() + 2);
    field += '\t';
    field += tag;
    field += ':';
    field += value;
    return field;
}

}  // namespace BAM
}  // namespace Quorin
