/*
 * Checks how dataset objects combine through +=: which dataset types may be merged, how child
 * elements and external resources are appended, how filters are added and how metadata counts are
 * summed. Each test builds small in-memory datasets, merges them and then compares child names,
 * attributes or counts. Two local helpers flatten a node's child names and its resource ids into
 * vectors for those comparisons. RuntimeMessage wraps each merge, so a refused merge is compared
 * by its error text, and a merge that throws nothing yields "<no runtime_error>".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

#include "dataset/TypedDataSets.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;

namespace {

// Collects the qualified name of every direct child in order, so a test checks both which children
// exist and their sequence.
std::vector<std::string> ChildNames(const internal::DataSetElement& e)
{
    std::vector<std::string> names;
    for (const auto& c : e.Children())
        names.push_back(c.QualifiedName());
    return names;
}

// Reads the ResourceId attribute of each external resource in list order, which shows which
// duplicates a merge dropped.
std::vector<std::string> ResourceIds(const DataSetBase& d)
{
    std::vector<std::string> ids;
    for (const auto& r : d.ExternalResources())
        ids.push_back(r.Attribute("ResourceId"));
    return ids;
}

}  // namespace

TEST(DataSetMergeTest, TypesMustMatchUnlessTheMergedSetIsGeneric)
{
    // Text of the runtime_error thrown when datasets of different kinds are merged.
    const std::string refused = "cannot merge different dataset types";
    {
        SubreadSet a;
        EXPECT_EQ(RuntimeMessage([&] { a += SubreadSet{}; }), "<no runtime_error>");
    }
    {
        AlignmentSet a;
        // A generic DataSetBase source merges into a typed target without error, while the reverse
        // case below is refused.
        EXPECT_EQ(RuntimeMessage([&] { a += DataSetBase{}; }), "<no runtime_error>");
    }
    {
        SubreadSet a;
        EXPECT_EQ(RuntimeMessage([&] { a += AlignmentSet{}; }), refused);
        // The refused merge leaves the target with no children, so the type check happens before
        // anything is appended.
        EXPECT_EQ(a.NumChildren(), 0u);  // nothing changed
    }
    {
        DataSetBase a;
        EXPECT_EQ(RuntimeMessage([&] { a += SubreadSet{}; }), refused);
    }
    {
        // Prefixes do not take part.
        SubreadSet a;
        SubreadSet b;
        // Although b's label carries a qrds prefix, only the local name is compared, so the merge
        // goes through.
        b.SetLabel(ElementLabel{"qrds:SubreadSet", true});
        EXPECT_EQ(RuntimeMessage([&] { a += b; }), "<no runtime_error>");
    }
}

TEST(DataSetMergeTest, MergeAppendsMissingChildrenInOrderAndCopiesTheSource)
{
    SubreadSet a;
    SubreadSet b;
    b.ExternalResources().Add(ExternalResource{"m", "shared.bam"});
    b.ExternalResources().Add(ExternalResource{"m", "b.bam"});
    b.SubDataSets() += SubreadSet{};
    a.ExternalResources().Add(ExternalResource{"m", "a.bam"});
    a.ExternalResources().Add(ExternalResource{"m", "shared.bam"});

    // Before the merge, a holds a.bam and shared.bam, and b holds shared.bam, b.bam and one
    // sub-dataset.
    a += b;
    // a's existing ExternalResources stays first, and the other children follow in this order.
    EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"ExternalResources", "DataSetMetadata", "Filters", "DataSets"}));
    // b's shared.bam is dropped because a already has that id, so b.bam lands last.
    EXPECT_EQ(ResourceIds(a), (std::vector<std::string>{"a.bam", "shared.bam", "b.bam"}));

    const auto subsets = a.SubDataSets();
    ASSERT_EQ(subsets.Size(), 1u);
    EXPECT_EQ(subsets[0].QualifiedName(), "SubreadSet");
    // The appended sub-dataset is a copy of b as a whole, carrying b's own UniqueId.
    EXPECT_EQ(subsets[0].Attribute("UniqueId"), b.Attribute("UniqueId"));
    EXPECT_EQ(subsets[0].SubDataSets().Size(), 1u);  // b's own sub-datasets sit inside the copy
    // The copy keeps both of b's resources, including the shared.bam that a's own list refused.
    EXPECT_EQ(subsets[0].ExternalResources().Size(), 2u);
    EXPECT_EQ(ChildNames(b), (std::vector<std::string>{"ExternalResources", "DataSets"}));  // b unchanged
}

TEST(DataSetMergeTest, ResourceListsKeepTheFirstOfEveryId)
{
    ExternalResources list;
    list.Add(ExternalResource{"m", "x"});
    list.Add(ExternalResource{"other", "x"});
    ExternalResources other;
    other.AddChild(ExternalResource{"m", "y"});
    other.AddChild(ExternalResource{"m2", "y"});
    other.AddChild(ExternalResource{"m", "x"});
    other.AddChild(internal::DataSetElement{"ExternalResource"});  // no id counts as empty
    // Worked example: list holds x(m) and x(other), and other brings y(m), y(m2), x(m) and one
    // element without an id; the expected result is three entries, x, y and the id-less one.
    list += other;
    ASSERT_EQ(list.Size(), 3u);
    // The surviving y has MetaType m, so the first entry for an id wins and the m2 entry is the
    // one dropped.
    EXPECT_EQ(list[1].Attribute("MetaType"), "m");
    // The element with no ResourceId reads as "", which differs from x and y, so it is kept.
    EXPECT_EQ(list[2].Attribute("ResourceId"), "");
}

TEST(DataSetMergeTest, FiltersAreAppendedWithoutComparison)
{
    DataSetBase a;
    Filter f;
    f.Properties().Add(Property{"rq", "0.9", ">="});
    a.Filters().Add(f);
    DataSetBase b;
    b.Filters().Add(f);
    // The same filter arriving from both sides is appended again with no duplicate check, giving
    // two.
    a += b;
    EXPECT_EQ(a.Filters().Size(), 2u);
    a.Filters() += a.Filters();  // merging a list into itself doubles it once
    EXPECT_EQ(a.Filters().Size(), 4u);
}

TEST(DataSetMergeTest, MetadataCountsAreAdded)
{
    struct Case
    {
        std::string ours, theirs, expected;
    };
    // Each case uses one string for both NumRecords and TotalLength, so a single expected value
    // checks both fields.
    const std::vector<Case> cases = {
        {"100", "250", "350"},
        {"7", "", "7"},
        {"", "7", "7"},
        {"", "", ""},
        {"5000000000", "5000000000", "10000000000"},  // beyond 32 bits
        {"-5", "3", "-2"},
        {"12", "x3", "12"},  // not a number: keep ours
        {"1.5", "2", "1.5"},
        {"9223372036854775807", "1", "9223372036854775807"},  // would overflow
        {"99999999999999999999", "1", "99999999999999999999"},
    };
    for (const Case& c : cases) {
        DataSetMetadata ours{c.ours, c.ours};
        const DataSetMetadata theirs{c.theirs, c.theirs};
        // Cases show the rules: an empty side adds nothing; 5000000000 + 5000000000 gives
        // 10000000000 without 32-bit wrap; ours stays when either side is not a whole number, when
        // ours does not fit, or when the sum would pass the 64-bit signed maximum.
        ours += theirs;
        EXPECT_EQ(ours.NumRecords(), c.expected) << c.ours << " + " << c.theirs;
        EXPECT_EQ(ours.TotalLength(), c.expected);
    }

    // A side without the children reads as empty; the missing child is made.
    DataSetMetadata ours{"3", "4"};
    // A bare DataSetMetadata element has no NumRecords child and reads as empty, so ours keeps 3.
    ours += internal::DataSetElement{"DataSetMetadata"};
    EXPECT_EQ(ours.NumRecords(), "3");
    internal::DataSetElement bare{"DataSetMetadata"};
    // View wraps the bare element in place; merging into it creates the missing NumRecords and
    // TotalLength children holding the source's values.
    DataSetMetadata::View{bare} += ours;
    EXPECT_EQ(bare.ChildText("NumRecords"), "3");
    EXPECT_EQ(bare.ChildText("TotalLength"), "4");
}

TEST(DataSetMergeTest, MergingADataSetIntoItselfIsSafe)
{
    SubreadSet a;
    a.ExternalResources().Add(ExternalResource{"m", "a.bam"});
    a.Metadata().NumRecords() = "2";
    // Self-merge: a.bam is found as a duplicate id and stays single, NumRecords becomes 2 + 2 = 4,
    // and one copy of a is appended as the only sub-dataset.
    a += a;
    EXPECT_EQ(a.ExternalResources().Size(), 1u);
    EXPECT_EQ(a.Metadata().NumRecords(), "4");
    EXPECT_EQ(a.SubDataSets().Size(), 1u);
}
