#pragma once

#include <cstdint>

namespace Quorin {
namespace Consensus {

// NCBI4na: one bit per base (A 1, C 2, G 4, T 8), an IUPAC letter as the
// union of its bases, lower case as upper case. Any other byte is 0, or,
// when `strict`, throws std::runtime_error "Invalid ASCII value ('x',
// ordinal n) for converting into NCBI4na format!".
uint8_t AsciiToNcbi4na(char letter, bool strict = false);

// The 2-bit code (A 0, C 1, G 2, T 3) of a one-base NCBI4na code; any other
// code throws std::runtime_error.
uint8_t Ncbi4naToNcbi2na(uint8_t code);

// Number of bases an NCBI4na code stands for.
inline int Ncbi4naBaseCount(const uint8_t code)
{
    return (code & 1) + ((code >> 1) & 1) + ((code >> 2) & 1) + ((code >> 3) & 1);
}

}  // namespace Consensus
}  // namespace Quorin
