#pragma once

#include <string>

namespace Quorin {
namespace Data {

// Base-text utilities. Complements follow the IUPAC pairs (A-T, C-G, M-K,
// R-Y, B-V, D-H; N, S, W and '-' onto themselves), keeping the case. Any
// other byte throws std::invalid_argument "<byte> is an invalid base!".

// Whether Complement accepts the byte.
bool HasComplement(char base);
char Complement(char base);
std::string Complement(const std::string& bases);
std::string Reverse(const std::string& bases);
std::string ReverseComplement(const std::string& bases);

}  // namespace Data
}  // namespace Quorin
