#pragma once

#include <cstdint>
#include <string>
#include <tuple>

namespace Quorin {
namespace BAM {

/// A three-part version number, major.minor.revision, as carried by the
/// "qr" tag of a BAM header and by other version texts of the library.
class VersionNumber
{
public:
    constexpr VersionNumber() = default;
    constexpr VersionNumber(int32_t major, int32_t minor, int32_t revision)
        : major_{major}, minor_{minor}, revision_{revision}
    {}

    /// Parses "major[.minor[.revision[...]]]"; see FromText.
    explicit VersionNumber(const std::string& text);

    /// Parses a version text. Parts are split at '.', read as decimal
    /// integers the way std::stoi reads them, missing parts stay 0 and parts
    /// after the third are ignored. Throws std::runtime_error for an empty
    /// text, an unreadable part, or a negative part.
    static VersionNumber FromText(const std::string& text);

    constexpr int32_t Major() const { return major_; }
    constexpr int32_t Minor() const { return minor_; }
    constexpr int32_t Revision() const { return revision_; }

    /// "major.minor.revision", all three in plain decimal.
    std::string ToText() const;

    friend constexpr bool operator==(const VersionNumber& a, const VersionNumber& b)
    {
        return a.major_ == b.major_ && a.minor_ == b.minor_ && a.revision_ == b.revision_;
    }
    friend constexpr bool operator!=(const VersionNumber& a, const VersionNumber& b) { return !(a == b); }
    friend bool operator<(const VersionNumber& a, const VersionNumber& b)
    {
        return std::tie(a.major_, a.minor_, a.revision_) < std::tie(b.major_, b.minor_, b.revision_);
    }
    friend bool operator>(const VersionNumber& a, const VersionNumber& b) { return b < a; }
    friend bool operator<=(const VersionNumber& a, const VersionNumber& b) { return !(b < a); }
    friend bool operator>=(const VersionNumber& a, const VersionNumber& b) { return !(a < b); }

private:
    int32_t major_ = 0;
    int32_t minor_ = 0;
    int32_t revision_ = 0;
};

}  // namespace BAM
}  // namespace Quorin
