/*
 * Checks that Split on a separator gives parts with the same boundaries as std::getline. It uses
 * fixed edge cases and 2000 random texts.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "quorin/bam/file/Split.h"

using Quorin::BAM::Split;
using Parts = std::vector<std::string>;

TEST(Split, Cases)
{
    // A trailing separator adds no empty part, a leading one adds one, empty text gives no parts,
    // and spaces are kept.
    const std::vector<std::pair<std::string, Parts>> cases = {
        {"a/b//c", {"a", "b", "", "c"}},
        {"a/", {"a"}},
        {"/a", {"", "a"}},
        {"/", {""}},
        {"//", {"", ""}},
        {"", {}},
        {"abc", {"abc"}},
        {" a / b ", {" a ", " b "}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, Split(c.first, '/')) << "text: '" << c.first << "'";
}

// The parts must be exactly what successive std::getline calls extract.
TEST(Split, MatchesGetlineOnRandomTexts)
{
    // The fixed seed makes the random texts the same on every run. Half of the alphabet is ';', so
    // empty parts are common.
    std::srand(42);
    for (int n = 0; n < 2000; ++n) {
        std::string text;
        const int len = std::rand() % 12;
        for (int i = 0; i < len; ++i)
            text += "ab;;"[std::rand() % 4];
        Parts expected;
        std::istringstream in{text};
        std::string part;
        while (std::getline(in, part, ';'))
            expected.push_back(part);
        EXPECT_EQ(expected, Split(text, ';')) << "text: '" << text << "'";
    }
}
