/*
 * Tests BamHeader::Merge on headers built from SAM text that differ in sort order, `qr` version
 * tag, `@SQ` checksum and read groups. The helpers tag every read group, program and comment with
 * its header's version, so merged results show where each entry came from. MergeError checks that
 * a failed merge leaves the receiving header's text unchanged and returns the message.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "quorin/bam/header/BamHeader.h"

using namespace Quorin::BAM;
using Strings = std::vector<std::string>;

namespace {

// An empty `version` omits the `qr` tag. A different `m5` is the only way two headers' sequence
// lists differ.
BamHeader Make(const std::string& sortOrder, const std::string& version, const Strings& readGroups,
               const std::string& m5 = "abc")
{
    std::string text = "@HD\tVN:1.6\tSO:" + sortOrder;
    if (!version.empty()) text += "\tqr:" + version;
    text += "\n@SQ\tSN:chr1\tLN:10\tM5:" + m5 + "\n";
    for (const auto& id : readGroups)
        text += "@RG\tID:" + id + "\tDS:READTYPE=CCS\tSM:" + id + version + "\n";
    text += "@PG\tID:p" + version + "\n@CO\tfrom " + version + "\n";
    return BamHeader{text};
}

// Builds a header whose version is too old, which parsing refuses.
BamHeader WithOldVersion(BamHeader header)
{
    // Setting 3.0.0 throws because it is below the minimum, and the error is swallowed; the merge
    // tests below show the header then reports 3.0.0.
    try {
        header.SetQuorinBamVersion("3.0.0");
    } catch (const std::runtime_error&) {
    }
    return header;
}

// `receiving` is a copy, but copies share data, so the before/after comparison sees the state of
// the caller's header.
std::string MergeError(BamHeader receiving, const BamHeader& other)
{
    const std::string before = receiving.ToSamText();
    try {
        receiving.Merge(other);
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(before, receiving.ToSamText()) << "a failed merge changed the header";
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(BamHeaderMerge, AddsMissingReadGroupsAndProgramsAndAppendsComments)
{
    BamHeader receiving = Make("coordinate", "3.0.1", {"A", "B"});
    // A copy made before the merge shares data, so it sees the merged result.
    const BamHeader shared = receiving;
    const BamHeader other = Make("coordinate", "3.0.5", {"B", "C"});

    receiving.Merge(other);
    EXPECT_EQ((Strings{"A", "B", "C"}), shared.ReadGroupIds());
    // B exists on both sides, and the receiving header's B is kept.
    EXPECT_EQ("B3.0.1", shared.ReadGroup("B").Sample());  // the receiving one stays
    EXPECT_EQ("C3.0.5", shared.ReadGroup("C").Sample());
    // Programs are combined by id, while comments are appended in order.
    EXPECT_EQ((Strings{"p3.0.1", "p3.0.5"}), shared.ProgramIds());
    EXPECT_EQ((Strings{"from 3.0.1", "from 3.0.5"}), shared.Comments());
    // The receiving header keeps its own version.
    EXPECT_EQ("3.0.1", shared.QuorinBamVersion());
    // The header merged in is not changed.
    EXPECT_EQ((Strings{"B", "C"}), other.ReadGroupIds());
}

TEST(BamHeaderMerge, ReportsEveryFailedCheck)
{
    const std::string head = "could not merge BAM headers:\n";
    EXPECT_EQ(head + "  mismatched sort orders (@HD:SO) : (unsorted, coordinate)\n",
              MergeError(Make("unsorted", "3.0.1", {}), Make("coordinate", "3.0.1", {})));
    EXPECT_EQ(head + "  mismatched sequence lists (@SQ entries)\n",
              MergeError(Make("coordinate", "3.0.1", {}), Make("coordinate", "3.0.1", {}, "other")));
    // In queryname order, differing sequence lists are not an error, unlike the coordinate case
    // above.
    EXPECT_EQ("no error", MergeError(Make("queryname", "3.0.1", {}), Make("queryname", "3.0.1", {}, "other")));

    const BamHeader old = WithOldVersion(Make("coordinate", "3.0.1", {}));
    // The versions appear in the message as (receiving, other), whichever side is too old.
    EXPECT_EQ(head + "  incompatible Quorin BAM versions (@HD:qr) : (3.0.0, 3.0.5)\n",
              MergeError(old, Make("coordinate", "3.0.5", {})));
    EXPECT_EQ(head + "  incompatible Quorin BAM versions (@HD:qr) : (3.0.5, 3.0.0)\n",
              MergeError(Make("coordinate", "3.0.5", {}), old));
    // The other text is not parsed once the receiving version fails.
    EXPECT_EQ(head + "  incompatible Quorin BAM versions (@HD:qr) : (3.0.0, )\n",
              MergeError(old, Make("coordinate", "", {})));

    const BamHeader allBad = WithOldVersion(Make("coordinate", "3.0.1", {}));
    // Every failed check is listed in one message, in the order sort order, version, sequences.
    EXPECT_EQ(head + "  mismatched sort orders (@HD:SO) : (coordinate, unsorted)\n" +
                  "  incompatible Quorin BAM versions (@HD:qr) : (3.0.0, 3.0.1)\n" +
                  "  mismatched sequence lists (@SQ entries)\n",
              MergeError(allBad, Make("unsorted", "3.0.1", {}, "other")));
}

TEST(BamHeaderMerge, MissingVersionsFailWithTheParseError)
{
    // A missing `qr` on either side fails with the version parse error alone, not the merge list.
    EXPECT_EQ("invalid version number - empty string",
              MergeError(Make("coordinate", "", {}), Make("coordinate", "3.0.1", {})));
    EXPECT_EQ("invalid version number - empty string",
              MergeError(Make("coordinate", "3.0.1", {}), Make("coordinate", "", {})));
}

TEST(BamHeaderMerge, MergingWithItselfDoublesTheComments)
{
    BamHeader header = Make("coordinate", "3.0.2", {"A"});
    // Merging with itself keeps read groups and programs single but appends every comment again.
    header.Merge(header);
    EXPECT_EQ((Strings{"A"}), header.ReadGroupIds());
    EXPECT_EQ((Strings{"from 3.0.2", "from 3.0.2"}), header.Comments());
}
