#pragma once

#include <locale>
#include <string>

namespace Quorin {
namespace BAM {
namespace internal {

// File-type and meta-type tests ignore letter case: both texts are
// upper-cased through the global locale before they are compared.
inline std::string ToUpperCase(std::string text)
{
    const std::locale locale;
    for (char& c : text)
        c = std::toupper(c, locale);
    return text;
}

// `text` ends in `suffix` (given in upper case), ignoring case.
inline bool EndsWithNoCase(const std::string& text, const std::string& upperSuffix)
{
    if (text.size() < upperSuffix.size()) return false;
    return ToUpperCase(text.substr(text.size() - upperSuffix.size())) == upperSuffix;
}

// `text` contains `part` (given in upper case), ignoring case.
inline bool ContainsNoCase(const std::string& text, const std::string& upperPart)
{
    return ToUpperCase(text).find(upperPart) != std::string::npos;
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
