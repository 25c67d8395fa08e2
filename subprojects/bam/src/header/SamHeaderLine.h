#pragma once

#include <string>

#include "quorin/bam/file/Split.h"

namespace Quorin {
namespace BAM {
namespace internal {

// Walks the fields of one header line, handing each field's tag (its first two
// characters) and value (everything from its fourth character on) to `fn`, in
// order. The first four characters (the record type and its tab) and the third
// character of each field (its ':') are not looked at. A line shorter than four
// characters, or a field shorter than three, throws std::out_of_range.
template <typename Fn>
void ForEachSamField(const std::string& line, Fn&& fn)
{
    for (const auto& field : Split(line.substr(4), '\t')) {
        std::string value = field.substr(3);
        fn(field.substr(0, 2), std::move(value));
    }
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
