#pragma once

#include <string>
#include <vector>

namespace Quorin {
namespace BAM {

// Cuts `text` at every `delim`, dropping the delimiters. Parts come out the way
// successive std::getline calls would extract them: an empty text gives no
// part, a trailing delimiter adds no empty last part, adjacent delimiters give
// an empty part between them. Never throws (beyond allocation).
std::vector<std::string> Split(const std::string& text, char delim);

}  // namespace BAM
}  // namespace Quorin
