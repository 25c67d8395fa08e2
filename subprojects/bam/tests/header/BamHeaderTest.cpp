/*
 * Tests BamHeader on headers built through its setters: lookups on empty and filled headers, the
 * order lists keep, data shared by copies but not by clones, setters that refuse field and line
 * separators, and the minimum version check.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "quorin/bam/header/BamHeader.h"

using namespace Quorin::BAM;
using Strings = std::vector<std::string>;

TEST(BamHeader, EmptyHeaderHasNothingAndLookupsMiss)
{
    const BamHeader header;
    EXPECT_TRUE(header.ReadGroups().empty());
    EXPECT_TRUE(header.Programs().empty());
    EXPECT_TRUE(header.Sequences().empty());
    EXPECT_TRUE(header.SequenceNames().empty());
    EXPECT_TRUE(header.ReadGroupIds().empty());
    EXPECT_TRUE(header.ProgramIds().empty());
    EXPECT_TRUE(header.Comments().empty());
    // Looking up a sequence by name returns an empty record on a miss, while SequenceId throws.
    EXPECT_EQ(SequenceRecord{}, header.Sequence("chr1"));

    // Each entry pairs a capture-less lambda, stored as a function pointer, with the exact message
    // its lookup must throw.
    const struct
    {
        void (*call)(const BamHeader&);
        const char* message;
    } misses[] = {{[](const BamHeader& h) { h.ReadGroup("a"); }, "read group ID not found"},
                  {[](const BamHeader& h) { h.Program("a"); }, "program ID not found"},
                  {[](const BamHeader& h) { h.SequenceId("a"); }, "sequence not found"}};
    for (const auto& miss : misses) {
        try {
            miss.call(header);
            ADD_FAILURE() << "no error for " << miss.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(miss.message, e.what());
        }
    }
    // Lookup by position throws out_of_range for 0 on an empty list and for any negative index.
    EXPECT_THROW(header.Sequence(0), std::out_of_range);
    EXPECT_THROW(header.Sequence(-1), std::out_of_range);
}

TEST(BamHeader, SequencesKeepListOrderAndIndexTheLastOfAName)
{
    BamHeader header;
    // Duplicate names stay in the list, but a name lookup gives the last one: id 2 with length 30.
    header.AddSequence({"chr1", "10"}).AddSequence({"chr2", "20"}).AddSequence({"chr1", "30"});
    EXPECT_EQ((Strings{"chr1", "chr2", "chr1"}), header.SequenceNames());
    EXPECT_EQ(2, header.SequenceId("chr1"));
    EXPECT_EQ("30", header.Sequence("chr1").Length());
    EXPECT_EQ("10", header.Sequence(0).Length());
    EXPECT_THROW(header.Sequence(3), std::out_of_range);

    // SetSequences replaces the list and the name lookup, so chr1 is gone and chrX is id 0.
    header.SetSequences({{"chrX", "5"}});
    EXPECT_THROW(header.SequenceId("chr1"), std::runtime_error);
    EXPECT_EQ(SequenceRecord{}, header.Sequence("chr1"));
    EXPECT_EQ(0, header.SequenceId("chrX"));
    EXPECT_TRUE(header.HasSequence("chrX"));

    header.ClearSequences();
    EXPECT_TRUE(header.Sequences().empty());
    EXPECT_FALSE(header.HasSequence("chrX"));
}

TEST(BamHeader, ReadGroupsAndProgramsAreKeptByIdInByteOrder)
{
    BamHeader header;
    // Ids are kept sorted by bytes, so "a" < "ab" < "b".
    header.AddReadGroup(ReadGroupRecord{"b"}).AddReadGroup(ReadGroupRecord{"a"}).AddReadGroup(ReadGroupRecord{"ab"});
    EXPECT_EQ((Strings{"a", "ab", "b"}), header.ReadGroupIds());
    const auto groups = header.ReadGroups();
    ASSERT_EQ(3u, groups.size());
    EXPECT_EQ("ab", groups[1].Id());

    // Adding an existing id replaces its record and keeps the count at 3.
    header.AddReadGroup(ReadGroupRecord{"a"}.SetSample("replaced"));
    EXPECT_EQ(3u, header.ReadGroups().size());
    EXPECT_EQ("replaced", header.ReadGroup("a").Sample());

    // Within one SetReadGroups call the later duplicate wins.
    header.SetReadGroups({ReadGroupRecord{"z"}, ReadGroupRecord{"z"}.SetSample("later")});
    EXPECT_EQ((Strings{"z"}), header.ReadGroupIds());
    EXPECT_EQ("later", header.ReadGroup("z").Sample());

    header.AddProgram(ProgramRecord{"p2"}).AddProgram(ProgramRecord{"p1"});
    header.AddProgram(ProgramRecord{"p2"}.SetName("second"));
    EXPECT_EQ((Strings{"p1", "p2"}), header.ProgramIds());
    EXPECT_EQ("second", header.Program("p2").Name());
    header.SetPrograms({ProgramRecord{"q"}});
    EXPECT_EQ((Strings{"q"}), header.ProgramIds());
}

// Copies share one data block, so a change made through `copy` shows in `header`, while a clone
// made earlier stays empty.
TEST(BamHeader, CopiesShareDataAndClonesDoNot)
{
    BamHeader header;
    const BamHeader clone = header.Clone();
    BamHeader copy = header;
    copy.AddReadGroup(ReadGroupRecord{"rg"}).AddComment("c");
    EXPECT_EQ((Strings{"rg"}), header.ReadGroupIds());
    EXPECT_EQ((Strings{"c"}), header.Comments());
    EXPECT_TRUE(clone.ReadGroupIds().empty());

    // Returned lists are copies.
    auto ids = header.ReadGroupIds();
    ids.push_back("x");
    EXPECT_EQ(1u, header.ReadGroupIds().size());
}

TEST(BamHeader, SettersRefuseSeparators)
{
    BamHeader header;
    // Tabs, newlines and carriage returns could inject tags or lines into the SAM text, so setters
    // refuse them.
    EXPECT_THROW(header.SetSortOrder("coordinate\tqr:9.9.9"), std::invalid_argument);
    EXPECT_THROW(header.SetVersion("1.6\n@SQ\tSN:x"), std::invalid_argument);
    EXPECT_THROW(header.SetQuorinBamVersion("3.0.5\t"), std::invalid_argument);
    EXPECT_THROW(header.AddComment("one\n@RG\tID:x"), std::invalid_argument);
    EXPECT_THROW(header.SetComments({"ok", "bad\r"}), std::invalid_argument);
    // Refused calls leave the fields unset, and SetComments keeps none of its list when one entry
    // fails.
    EXPECT_TRUE(header.Comments().empty());
    EXPECT_EQ("", header.SortOrder());
    EXPECT_EQ("", header.QuorinBamVersion());
    header.AddComment("tabs\tare fine in comments");
    // The text fills in `VN:1.6`, `SO:unknown` and `qr:3.0.5` although the getters above returned
    // empty strings.
    EXPECT_EQ("@HD\tVN:1.6\tSO:unknown\tqr:3.0.5\n@CO\ttabs\tare fine in comments\n", header.ToSamText());
}

TEST(BamHeader, QuorinBamVersionIsCheckedAgainstTheMinimum)
{
    BamHeader header;
    // A two-part version above the minimum is accepted and kept as given.
    header.SetQuorinBamVersion("3.1");
    EXPECT_EQ("3.1", header.QuorinBamVersion());

    for (const char* old : {"3.0.0", "3.0", "2.9.9"}) {
        try {
            header.SetQuorinBamVersion(old);
            ADD_FAILURE() << old << " accepted";
        } catch (const std::runtime_error& e) {
            // The message shows the version as VersionNumber writes it, so a short form like 3.0
            // may be padded out.
            EXPECT_EQ("invalid Quorin BAM version number (" + VersionNumber{old}.ToText() +
                          ") is older than the minimum supported version (3.0.1)",
                      std::string{e.what()});
        }
    }
    try {
        // An empty string fails as a parse error rather than the minimum check.
        header.SetQuorinBamVersion("");
        ADD_FAILURE() << "empty version accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("invalid version number - empty string", e.what());
    }
    // Non-numeric parts also throw runtime_error.
    EXPECT_THROW(header.SetQuorinBamVersion("x.1"), std::runtime_error);
}
