#pragma once

#include <exception>
#include <string>

namespace Quorin {
namespace BAM {

/// A chemistry bundle's mapping file that cannot be used. The message is
/// "invalid " + path + ": " + detail.
class BundleChemistryMappingException : public std::exception
{
public:
    BundleChemistryMappingException(std::string path, const std::string& detail);

    const std::string& Path() const noexcept { return path_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string path_;
    std::string message_;
};

}  // namespace BAM
}  // namespace Quorin
