#pragma once

#include <string>

namespace Quorin {
namespace BAM {

/// One FASTA record: the whole header line after '>' (nothing trimmed, a
/// carriage return before the line feed included) and the sequence lines
/// joined without any white space.
class FastaSequence
{
public:
    FastaSequence() = default;
    FastaSequence(std::string name, std::string bases);

    const std::string& Name() const { return name_; }
    const std::string& Bases() const { return bases_; }

private:
    std::string name_;
    std::string bases_;
};

}  // namespace BAM
}  // namespace Quorin
