/*
 * Pins Cigar parsing, printing and raw-word decoding, including the lenient edge cases and the
 * refusal of the 'M' operation at every entry point. Raw words keep the length in the high 28 bits
 * and the operation in the low 4, and kinds are numbered in the order of "MIDNSHP=X".
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <stdexcept>

#include "quorin/bam/record/Cigar.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;

namespace {
const char* const kMatchRefusal =
    "CIGAR operation 'M' is not allowed in Quorin BAM files. Use 'X/=' instead.";

}  // namespace

TEST(Cigar, ParseAndPrintRoundTrip)
{
    const Cigar c = Cigar::Parse("10=2X5I");
    ASSERT_EQ(3u, c.size());
    EXPECT_EQ(CigarOperation(CigarOpKind::EQUAL, 10), c[0]);
    EXPECT_EQ(CigarOperation(CigarOpKind::DIFF, 2), c[1]);
    EXPECT_EQ(CigarOperation(CigarOpKind::INS, 5), c[2]);
    EXPECT_EQ("10=2X5I", c.ToText());
    EXPECT_EQ("10=2X5I", Cigar::ToText(c));

    const Cigar all = Cigar::Parse("1I2D3N4S5H6P7=8X");
    EXPECT_EQ("1I2D3N4S5H6P7=8X", all.ToText());
    EXPECT_TRUE(Cigar::Parse("").empty());
    EXPECT_EQ("", Cigar{}.ToText());
}

TEST(Cigar, ParseOddities)
{
    // Trailing digits are ignored.
    const Cigar trailing = Cigar::Parse("5=7");
    ASSERT_EQ(1u, trailing.size());
    EXPECT_EQ(CigarOperation(CigarOpKind::EQUAL, 5), trailing[0]);

    // Unknown characters (including 'B', which only prints) become INVALID.
    const Cigar back = Cigar::Parse("4B");
    ASSERT_EQ(1u, back.size());
    EXPECT_EQ(CigarOpKind::INVALID, back[0].Kind());
    EXPECT_EQ(4u, back[0].Length());
    EXPECT_EQ("4?", back.ToText());
    // Lowercase letters are not operations either.
    EXPECT_EQ(CigarOpKind::INVALID, Cigar::Parse("3m")[0].Kind());

    // Lengths keep their low 32 bits.
    EXPECT_EQ(1u, Cigar::Parse("4294967297=")[0].Length());

    // A bare operation and a length with no operation both throw invalid_argument, while a length
    // past 64 bits throws out_of_range.
    EXPECT_THROW(Cigar::Parse("="), std::invalid_argument);
    EXPECT_THROW(Cigar::Parse("3=X"), std::invalid_argument);
    EXPECT_THROW(Cigar::Parse("99999999999999999999999="), std::out_of_range);
}

TEST(Cigar, MatchIsRefusedEverywhere)
{
    EXPECT_EQ(kMatchRefusal, RuntimeMessage([] { Cigar::Parse("3M"); }));
    // 0x30 is length 3 with operation code 0, which is 'M'.
    const uint32_t word = 0x30;
    EXPECT_EQ(kMatchRefusal, RuntimeMessage([&] { Cigar::FromRawOps(&word, 1); }));
    EXPECT_EQ(kMatchRefusal, RuntimeMessage([] { CigarOperation(CigarOpKind::MATCH, 1); }));
    CigarOperation op{CigarOpKind::EQUAL, 1};
    EXPECT_EQ(kMatchRefusal, RuntimeMessage([&] { op.SetKind(CigarOpKind::MATCH); }));
    // The refused SetKind leaves the operation's kind unchanged.
    EXPECT_EQ(CigarOpKind::EQUAL, op.Kind());
}

TEST(Cigar, FromRawOps)
{
    // Operation codes 7, 8, 4 and 2 are '=', 'X', 'S' and 'D'; the last word holds the largest
    // 28-bit length, 268435455.
    const uint32_t words[] = {(10u << 4) | 7, (2u << 4) | 8, (3u << 4) | 4, (0xFFFFFFFu << 4) | 2};
    const Cigar c = Cigar::FromRawOps(words, 4);
    EXPECT_EQ("10=2X3S268435455D", c.ToText());
    // A null pointer with a count of zero yields an empty Cigar.
    EXPECT_TRUE(Cigar::FromRawOps(nullptr, 0).empty());
}

TEST(CigarOperation, CharAndKindTables)
{
    const std::string chars = "MIDNSHP=X";
    for (std::size_t i = 0; i < chars.size(); ++i) {
        EXPECT_EQ(static_cast<int>(i), static_cast<int>(CigarOperation::CharToKind(chars[i])));
        EXPECT_EQ(chars[i], CigarOperation::KindToChar(static_cast<CigarOpKind>(i)));
    }
    // 'B' has a printable kind, index 9, but is not accepted as input; lowercase and other
    // characters map to INVALID.
    for (char c : std::string{"Bsid?x "})
        EXPECT_EQ(CigarOpKind::INVALID, CigarOperation::CharToKind(c)) << c;
    EXPECT_EQ('B', CigarOperation::KindToChar(static_cast<CigarOpKind>(9)));
    // Kinds past 'B' that have no character print as '?'.
    EXPECT_EQ('?', CigarOperation::KindToChar(static_cast<CigarOpKind>(12)));
    EXPECT_EQ('?', CigarOperation::KindToChar(CigarOpKind::INVALID));
}
