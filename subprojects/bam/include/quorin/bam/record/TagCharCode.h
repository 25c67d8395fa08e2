#pragma once

#include <cstdint>

namespace Quorin {
namespace BAM {

// Values of the one-character tag "sc".
enum class ScTagCode : int32_t
{
    A = 'A',
    B = 'B',
    H = 'H',
    F = 'F',
    L = 'L'
};

// Values of the one-character tag "sz".
enum class SzTagCode : char
{
    C = 'C',
    M = 'M',
    N = 'N',
    S = 'S'
};

// The code of a tag character; a character without one gives the value 0.
ScTagCode ScTagCodeFromChar(char c);
SzTagCode SzTagCodeFromChar(char c);

}  // namespace BAM
}  // namespace Quorin
