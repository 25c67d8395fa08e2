#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quorin/bam/record/CigarOperation.h"

namespace Quorin {
namespace BAM {

// A CIGAR: the ordered list of its operations. An empty Cigar is valid.
class Cigar : public std::vector<CigarOperation>
{
public:
    using std::vector<CigarOperation>::vector;

    // Parses SAM CIGAR text such as "10=2X5I". An unknown operation character
    // yields an INVALID operation rather than an error (callers inspecting
    // aligner output rely on that); digits after the last operation are
    // ignored; lengths keep the low 32 bits of the decimal value.
    // Throws: std::runtime_error for 'M' (see CigarOperation),
    // std::invalid_argument ("stoul") for an operation without digits,
    // std::out_of_range ("stoul") for a number beyond 64 bits.
    static Cigar Parse(const std::string& text);

    // One operation per packed BAM word (length << 4 | code). A word with
    // code 0 ('M') is refused like any other MATCH operation.
    static Cigar FromRawOps(const uint32_t* words, std::size_t count);

    // SAM text: each length in decimal followed by its operation character.
    std::string ToText() const;
    static std::string ToText(const Cigar& cigar) { return cigar.ToText(); }
};

}  // namespace BAM
}  // namespace Quorin
