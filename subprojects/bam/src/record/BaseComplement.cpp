/*
 * Complements base and pulse-call texts through two 256-entry lookup tables, each built once on
 * first use by a function-local static and only read afterwards. IupacReverseComplement maps every
 * byte through its table in place and then reverses the string. PulseReverseComplement reads its
 * input from the end and writes a new string, so the input stays untouched.
 */
#include "BaseComplement.h"

#include <algorithm>
#include <array>

namespace Quorin {
namespace BAM {
namespace {

using Table = std::array<char, 256>;

Table MakeIupacTable()
{
    Table t{};
    // Starting from the identity keeps digits, '-', '*' and other non-letters unchanged; only
    // letters are overwritten below.
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<char>(i);
    const char* from = "ACGTUMKRYBVDHSWN";
    const char* to = "TGCAAKMYRVBHDSWN";
    for (int i = 0; from[i] != '\0'; ++i) {
        t[static_cast<unsigned char>(from[i])] = to[i];
        // A lower-case letter maps to the same upper-case partner as its capital, e.g. 'g' and 'G'
        // both become 'C'.
        t[static_cast<unsigned char>(from[i] - 'A' + 'a')] = to[i];
    }
    for (const char c : std::string("EFIJLOPQXZ")) {
        t[static_cast<unsigned char>(c)] = '\0';
        t[static_cast<unsigned char>(c - 'A' + 'a')] = '\0';
    }
    return t;
}

Table MakePulseTable()
{
    Table t{};
    t.fill('\4');
    const char* from = "ACGTUNacgtu -*";
    const char* to = "TGCAANtgcaa -*";
    for (int i = 0; from[i] != '\0'; ++i)
        t[static_cast<unsigned char>(from[i])] = to[i];
    return t;
}

const Table& IupacTable()
{
    static const Table table = MakeIupacTable();
    return table;
}

const Table& PulseTable()
{
    static const Table table = MakePulseTable();
    return table;
}

}  // namespace

void IupacReverseComplement(std::string& seq)
{
    const Table& t = IupacTable();
    for (char& c : seq)
        c = t[static_cast<unsigned char>(c)];
    std::reverse(seq.begin(), seq.end());
}

std::string PulseReverseComplement(const std::string& pulses)
{
    const Table& t = PulseTable();
    std::string result(pulses.size(), '\0');
    const size_t n = pulses.size();
    for (size_t i = 0; i < n; ++i)
        result[i] = t[static_cast<unsigned char>(pulses[n - 1 - i])];
    return result;
}

}  // namespace BAM
}  // namespace Quorin
