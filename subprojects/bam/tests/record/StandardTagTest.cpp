/*
 * Pins several lookup tables: the label and per-pulse flag of every StandardTag value, read-type
 * names to RecordType, sc and sz character codes, and the htslib version check together with the
 * long-CIGAR flag.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "support/TestSupport.h"
#include "record/HtslibVersion.h"
#include "quorin/bam/header/RecordType.h"
#include "quorin/bam/record/StandardTag.h"
#include "quorin/bam/record/TagCharCode.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;

TEST(StandardTag, TableRows)
{
    // Indexed by enum value 0 to 35; the last two rows carry a blank label.
    const std::string labels[] = {"pv", "pt", "bq", "bc", "cx", "dq", "dt", "zm", "iq", "ip", "pq", "CG",
                                  "mq", "np", "pa", "ps", "pm", "pi", "pd", "pc", "px", "pe", "pg", "pw",
                                  "qe", "qs", "rq", "RG", "sc", "sz", "sn", "sf", "sq", "st", "  ", "  "};
    const std::set<std::string> pulse = {"pv", "pt", "pq", "pa", "ps", "pm", "pi", "pd", "pc", "px", "pe", "pg", "sf"};
    for (int i = 0; i < 36; ++i) {
        const auto tag = static_cast<StandardTag>(i);
        EXPECT_EQ(labels[i], StandardTagLabel(tag)) << i;
        // A tag is per-pulse exactly when its label is in the set of 13, so IP and PW, which are
        // absent, test false.
        EXPECT_EQ(pulse.count(labels[i]) == 1, IsPerPulseTag(tag)) << i;
    }
    EXPECT_EQ(13u, pulse.size());
    EXPECT_EQ("CG", StandardTagLabel(StandardTag::CG));
    EXPECT_EQ("  ", StandardTagLabel(StandardTag::QUAL));
    EXPECT_FALSE(IsPerPulseTag(StandardTag::IP));
    EXPECT_FALSE(IsPerPulseTag(StandardTag::PW));
    EXPECT_TRUE(IsPerPulseTag(StandardTag::SF));
    // Values just outside 0 to 35 throw out_of_range instead of reading past the table.
    EXPECT_THROW(LookupStandardTag(static_cast<StandardTag>(36)), std::out_of_range);
    EXPECT_THROW(LookupStandardTag(static_cast<StandardTag>(-1)), std::out_of_range);
}

TEST(RecordType, FromReadTypeText)
{
    // Matching is exact and case sensitive, and POLYMERASE is another name for ZMW; anything else,
    // including a trailing space, is UNKNOWN.
    const std::vector<std::pair<std::string, RecordType>> cases = {
        {"ZMW", RecordType::ZMW},           {"POLYMERASE", RecordType::ZMW},
        {"HQREGION", RecordType::HQREGION}, {"SUBREAD", RecordType::SUBREAD},
        {"CCS", RecordType::CCS},           {"SCRAP", RecordType::SCRAP},
        {"TRANSCRIPT", RecordType::TRANSCRIPT}, {"UNKNOWN", RecordType::UNKNOWN},
        {"subread", RecordType::UNKNOWN},   {"", RecordType::UNKNOWN},
        {"SUBREAD ", RecordType::UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, RecordTypeFromReadType(c.first)) << c.first;
    EXPECT_EQ(RecordType::SUBREAD, RecordTypeFromReadType(ReadTypeText::SUBREAD));
}

TEST(TagCharCode, Lookups)
{
    // sc codes equal their character values; a character without a code maps to 0.
    for (char c : std::string{"ABHFL"})
        EXPECT_EQ(static_cast<int32_t>(c), static_cast<int32_t>(ScTagCodeFromChar(c)));
    for (char c : std::string{"CMNS"})
        EXPECT_EQ(c, static_cast<char>(SzTagCodeFromChar(c)));
    EXPECT_EQ(0, static_cast<int>(ScTagCodeFromChar('Z')));
    EXPECT_EQ(0, static_cast<int>(ScTagCodeFromChar('Z')));
    EXPECT_EQ(0, static_cast<int>(SzTagCodeFromChar('a')));
}

TEST(HtslibVersion, Check)
{
    // The cutoff is 1.7, and a '-' suffix does not change the result, so "1.6-3" fails while
    // "1.7-22-gabc" passes.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1.6", false}, {"1.7", true}, {"1.6-3", false}, {"1.10", true}, {"0.9", false},
        {"2.0", true},  {"1.16", true}, {"1.16.1", true}, {"1.7-22-gabc", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, HtslibVersionCheck(c.first)) << c.first;
    // Text with no dot before its first '-' is refused with this message; a non-numeric part
    // throws invalid_argument instead.
    EXPECT_EQ("invalid htslib version format: 16", RuntimeMessage([] { HtslibVersionCheck("16"); }));
    EXPECT_EQ("invalid htslib version format: 16-1.2", RuntimeMessage([] { HtslibVersionCheck("16-1.2"); }));
    EXPECT_EQ("invalid htslib version format: ", RuntimeMessage([] { HtslibVersionCheck(""); }));
    EXPECT_THROW(HtslibVersionCheck("x.y"), std::invalid_argument);
    // This machine's htslib (1.16) stores long CIGARs itself.
    EXPECT_TRUE(HtslibHandlesLongCigar);
}
