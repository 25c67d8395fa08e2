#include "quorin/bam/header/VersionNumber.h"

#include <stdexcept>

#include "quorin/bam/file/Split.h"

namespace Quorin {
namespace BAM {

VersionNumber::VersionNumber(const std::string& text)
{
    if (text.empty()) throw std::runtime_error{"invalid version number - empty string"};

    const auto parts = Split(text, '.');
    try {
        // No part at all (a text of dots only still gives one empty part)
        // reads like an unreadable first part.
        major_ = std::stoi(parts.empty() ? std::string{} : parts[0]);
        if (parts.size() > 1) minor_ = std::stoi(parts[1]);
        if (parts.size() > 2) revision_ = std::stoi(parts[2]);
    } catch (const std::exception&) {
        throw std::runtime_error{"invalid version number (" + text + "): failed to parse"};
    }

    if (major_ < 0 || minor_ < 0 || revision_ < 0)
        throw std::runtime_error{"version cannot contain negative numbers"};
}

VersionNumber VersionNumber::FromText(const std::string& text) { return VersionNumber{text}; }

std::string VersionNumber::ToText() const
{
    return std::to_string(major_) + '.' + std::to_string(minor_) + '.' + std::to_string(revision_);
}

}  // namespace BAM
}  // namespace Quorin
