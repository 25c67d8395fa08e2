/*
 * Complements and reverses base strings through a 256-entry table built once on first use, where a
 * zero entry marks a byte with no complement. Single-base and whole-string complement throw at the
 * first such byte. Reverse-complement reads the input from its end, and plain reversal checks
 * nothing.
 */
#include <quorin/data/Sequence.h>

#include <array>
#include <stdexcept>

namespace Quorin {
namespace Data {
namespace {

using ComplementTable = std::array<char, 256>;

ComplementTable MakeComplementTable()
{
    ComplementTable table{};  // 0: not a base
    const char* pairs[] = {"AT", "CG", "MK", "RY", "BV", "DH", "NN", "SS", "WW"};
    for (const char* p : pairs) {
        // Each pair is also entered in lower case, so case is kept: 'a' maps to 't' and 'T' to
        // 'A'. Pairs such as NN map a letter to itself.
        for (const int lower : {0, 1}) {
            const char a = lower ? static_cast<char>(p[0] - 'A' + 'a') : p[0];
            const char b = lower ? static_cast<char>(p[1] - 'A' + 'a') : p[1];
            table[static_cast<unsigned char>(a)] = b;
            table[static_cast<unsigned char>(b)] = a;
        }
    }
    // A gap '-' complements to itself instead of throwing.
    table[static_cast<unsigned char>('-')] = '-';
    return table;
}

const ComplementTable& Table()
{
    static const ComplementTable table = MakeComplementTable();
    return table;
}

char ComplementOrThrow(const ComplementTable& table, const char base)
{
    const char c = table[static_cast<unsigned char>(base)];
    if (c == 0) throw std::invalid_argument(std::string(1, base) + " is an invalid base!");
    return c;
}

}  // namespace

bool HasComplement(const char base) { return Table()[static_cast<unsigned char>(base)] != 0; }

char Complement(const char base) { return ComplementOrThrow(Table(), base); }

std::string Complement(const std::string& bases)
{
    const auto& table = Table();
    std::string out;
    out.reserve(bases.size());
    for (const char b : bases)
        out.push_back(ComplementOrThrow(table, b));
    return out;
}

std::string Reverse(const std::string& bases) { return std::string(bases.rbegin(), bases.rend()); }

std::string ReverseComplement(const std::string& bases)
{
    const auto& table = Table();
    std::string out;
    out.reserve(bases.size());
    // Complementing while walking backward does both steps in one pass: "ACg" gives "cGT".
    for (auto it = bases.rbegin(); it != bases.rend(); ++it)
        out.push_back(ComplementOrThrow(table, *it));
    return out;
}

}  // namespace Data
}  // namespace Quorin
