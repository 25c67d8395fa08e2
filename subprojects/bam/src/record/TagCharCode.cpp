/*
 * Turns single characters into ScTagCode and SzTagCode values.
 */
#include "quorin/bam/record/TagCharCode.h"

namespace Quorin {
namespace BAM {

ScTagCode ScTagCodeFromChar(char c)
{
    switch (c) {
        case 'A': return ScTagCode::A;
        case 'B': return ScTagCode::B;
        case 'H': return ScTagCode::H;
        case 'F': return ScTagCode::F;
        case 'L': return ScTagCode::L;
        // Any other character, lower case included, yields the enum's value 0 instead of throwing.
        default: return static_cast<ScTagCode>(0);
    }
}

SzTagCode SzTagCodeFromChar(char c)
{
    switch (c) {
        case 'C': return SzTagCode::C;
        case 'M': return SzTagCode::M;
        case 'N': return SzTagCode::N;
        case 'S': return SzTagCode::S;
        // Same rule here: an unknown character gives value 0.
        default: return static_cast<SzTagCode>(0);
    }
}

}  // namespace BAM
}  // namespace Quorin
