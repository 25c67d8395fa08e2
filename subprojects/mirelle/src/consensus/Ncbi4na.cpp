/*
 * Converts IUPAC nucleotide letters of either case to NCBI4na codes through a 256-entry table
 * built once, and reduces the four single-base codes to NCBI2na. A character outside the table
 * maps to 0, which throws only when strict is set.
 */
#include <quorin/consensus/Ncbi4na.h>

#include <array>
#include <stdexcept>
#include <string>

namespace Quorin {
namespace Consensus {
namespace {

using CodeTable = std::array<uint8_t, 256>;

CodeTable MakeCodeTable()
{
    CodeTable table{};
    const struct
    {
        char letter;
        uint8_t code;
    } codes[] = {{'A', 1}, {'C', 2}, {'M', 3},  {'G', 4},  {'R', 5},  {'S', 6},  {'V', 7},  {'T', 8},
                 {'W', 9}, {'Y', 10}, {'H', 11}, {'K', 12}, {'D', 13}, {'B', 14}, {'N', 15}};
    for (const auto& c : codes) {
        table[static_cast<unsigned char>(c.letter)] = c.code;
        // Each uppercase letter's lowercase twin gets the same code.
        table[static_cast<unsigned char>(c.letter - 'A' + 'a')] = c.code;
    }
    return table;
}

}  // namespace

uint8_t AsciiToNcbi4na(const char letter, const bool strict)
{
    static const CodeTable table = MakeCodeTable();
    // The cast to unsigned char keeps bytes above 127 inside the table rather than indexing it
    // with a negative value.
    const uint8_t code = table[static_cast<unsigned char>(letter)];
    if (code == 0 && strict)
        throw std::runtime_error("Invalid ASCII value ('" + std::string(1, letter) + "', ordinal " +
                                 std::to_string(static_cast<int>(static_cast<signed char>(letter))) +
                                 ") for converting into NCBI4na format!");
    return code;
}

uint8_t Ncbi4naToNcbi2na(const uint8_t code)
{
    switch (code) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        // Only the codes of A, C, G and T map, to 0 through 3; ambiguity codes and 0 throw.
        default:
            throw std::runtime_error("Invalid NCBI4na value for converting into NCBI2na format!");
    }
}

}  // namespace Consensus
}  // namespace Quorin
