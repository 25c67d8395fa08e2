/*
 * Tests Compare's conversions between operator texts and the eight Type values. It covers every
 * accepted spelling, the refusal of anything else with a message quoting the text, and each type's
 * enum name and symbolic and word texts. It also checks that out-of-range type values throw from
 * both NameOf and OperatorText.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

#include "quorin/bam/filter/Compare.h"

using Quorin::BAM::Compare;
using BamTest::RuntimeMessage;

TEST(Compare, EveryOperatorTextGivesItsType)
{
    // Each pair is an accepted spelling and the type it must give. These are symbols, XML-escaped
    // forms such as "&lt;", and short words. CONTAINS and NOT_CONTAINS are accepted only as
    // symbols here.
    const std::vector<std::pair<std::string, Compare::Type>> texts = {
        {"==", Compare::EQUAL},
        {"=", Compare::EQUAL},
        {"eq", Compare::EQUAL},
        {"!=", Compare::NOT_EQUAL},
        {"ne", Compare::NOT_EQUAL},
        {"<", Compare::LESS_THAN},
        {"lt", Compare::LESS_THAN},
        {"&lt;", Compare::LESS_THAN},
        {"<=", Compare::LESS_THAN_EQUAL},
        {"lte", Compare::LESS_THAN_EQUAL},
        {"&lt;=", Compare::LESS_THAN_EQUAL},
        {">", Compare::GREATER_THAN},
        {"gt", Compare::GREATER_THAN},
        {"&gt;", Compare::GREATER_THAN},
        {">=", Compare::GREATER_THAN_EQUAL},
        {"gte", Compare::GREATER_THAN_EQUAL},
        {"&gt;=", Compare::GREATER_THAN_EQUAL},
        {"&", Compare::CONTAINS},
        {"~", Compare::NOT_CONTAINS},
    };
    for (const auto& t : texts)
        EXPECT_EQ(t.second, Compare::FromOperatorText(t.first)) << t.first;
}

TEST(Compare, OtherTextsAreRefusedWithTheText)
{
    // Matching is exact and case-sensitive. Spellings like "EQ", " ==" and the empty text are
    // refused, and so are "and" and "not", although OperatorText returns those words for CONTAINS
    // and NOT_CONTAINS.
    for (const std::string text : {"EQ", "Eq", "<>", "!", " ==", "and", "not", ""})
        EXPECT_EQ(text + " is not a valid comparison operator.",
                  RuntimeMessage([&] { Compare::FromOperatorText(text); }))
            << "'" << text << "'";
}

TEST(Compare, NamesAndTextsOfEveryType)
{
    // Row index equals the enum value. The columns are NameOf, OperatorText with false (symbol)
    // and OperatorText with true (word).
    const std::vector<std::vector<std::string>> rows = {
        {"Compare::EQUAL", "==", "eq"},
        {"Compare::NOT_EQUAL", "!=", "ne"},
        {"Compare::LESS_THAN", "<", "lt"},
        {"Compare::LESS_THAN_EQUAL", "<=", "lte"},
        {"Compare::GREATER_THAN", ">", "gt"},
        {"Compare::GREATER_THAN_EQUAL", ">=", "gte"},
        {"Compare::CONTAINS", "&", "and"},
        {"Compare::NOT_CONTAINS", "~", "not"},
    };
    // Casting the loop counter to the type relies on the enum values running from 0 to 7 in the
    // order of the rows.
    for (int value = 0; value < 8; ++value) {
        const auto type = static_cast<Compare::Type>(value);
        EXPECT_EQ(rows[value][0], Compare::NameOf(type));
        EXPECT_EQ(rows[value][1], Compare::OperatorText(type, false));
        EXPECT_EQ(rows[value][2], Compare::OperatorText(type, true));
        // The symbolic text always leads back to the type.
        EXPECT_EQ(type, Compare::FromOperatorText(Compare::OperatorText(type)));
    }
    // 8 is one past the last value and -1 is below the first. Both must throw from NameOf and from
    // OperatorText.
    for (const int bad : {8, -1}) {
        const auto type = static_cast<Compare::Type>(bad);
        EXPECT_EQ("invalid comparison type encountered",
                  RuntimeMessage([&] { Compare::NameOf(type); }));
        EXPECT_EQ("invalid comparison type encountered",
                  RuntimeMessage([&] { Compare::OperatorText(type, true); }));
    }
}
