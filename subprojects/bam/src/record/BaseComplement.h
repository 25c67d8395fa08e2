#pragma once

#include <string>

namespace Quorin {
namespace BAM {

// Reverse complement of a base text in place. Letters are upper-cased and
// complemented by their IUPAC partner (A-T, C-G, U-A, M-K, R-Y, B-V, D-H; S, W
// and N onto themselves); letters that are no IUPAC code become NUL; "-" and
// "*" and other non-letters stay as they are.
void IupacReverseComplement(std::string& seq);

// Reverse complement of a pulse-call text, keeping the case of each call
// (A-T, C-G, U-A, N-N, and their lower-case forms); blank, "*" and "-" stay;
// any other byte becomes the byte 4.
std::string PulseReverseComplement(const std::string& pulses);

}  // namespace BAM
}  // namespace Quorin
