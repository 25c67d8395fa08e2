#pragma once

#include <exception>
#include <string>

namespace Quorin {
namespace BAM {

/// A binding kit, sequencing kit and basecaller version that no chemistry
/// table knows. The message lists the three values, one per line.
class InvalidSequencingChemistryException : public std::exception
{
public:
    InvalidSequencingChemistryException(std::string bindingKit, std::string sequencingKit,
                                        std::string basecallerVersion);

    const std::string& BindingKit() const noexcept { return bindingKit_; }
    const std::string& SequencingKit() const noexcept { return sequencingKit_; }
    const std::string& BasecallerVersion() const noexcept { return basecallerVersion_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string bindingKit_;
    std::string sequencingKit_;
    std::string basecallerVersion_;
    std::string message_;
};

}  // namespace BAM
}  // namespace Quorin
