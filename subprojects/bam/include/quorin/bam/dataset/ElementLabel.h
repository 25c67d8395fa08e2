#pragma once

#include <cstddef>
#include <string>

namespace Quorin {
namespace BAM {

/// The tag name of a dataset element: the qualified name, split once at its
/// first colon into namespace prefix and local name. A label whose first
/// colon is its first character has no prefix. Later colons belong to the
/// local name.
class ElementLabel
{
public:
    /// `verbatim` marks a label taken from a file, which the XML writer
    /// writes back unchanged.
    explicit ElementLabel(std::string qualifiedName = std::string{}, bool verbatim = false);

    const std::string& QualifiedName() const { return qualifiedName_; }
    std::string Prefix() const { return qualifiedName_.substr(0, prefixLength_); }
    std::string LocalName() const { return qualifiedName_.substr(localOffset_, localLength_); }

    std::size_t PrefixLength() const { return prefixLength_; }
    /// Compares the local name without making a copy of it.
    bool LocalNameEquals(const std::string& text) const
    {
        return text.size() == localLength_ && qualifiedName_.compare(localOffset_, localLength_, text) == 0;
    }

    bool IsVerbatim() const { return verbatim_; }

private:
    std::string qualifiedName_;
    std::size_t prefixLength_ = 0;
    std::size_t localOffset_ = 0;
    std::size_t localLength_ = 0;
    bool verbatim_ = false;
};

}  // namespace BAM
}  // namespace Quorin
