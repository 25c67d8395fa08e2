/*
 * Tests how element labels split at a colon and how DataSetElement stores attributes and children,
 * looks children up by name and copies deeply. It also checks the typed views: a const accessor
 * returns a view over one shared empty element without changing the tree, while a non-const
 * accessor appends a schema-tagged child once and then returns views that refer to it. Missing
 * attributes and child texts read as references to a single shared empty string, so tests compare
 * addresses to prove nothing was created.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "quorin/bam/dataset/DataSetBase.h"
#include "quorin/bam/dataset/DataSetElement.h"
#include "dataset/TypedDataSets.h"

using namespace Quorin::BAM;
using internal::DataSetElement;

TEST(ElementLabelTest, SplitsAtTheFirstColonAfterTheStart)
{
    struct Case
    {
        std::string name, prefix, local;
    };
    const std::vector<Case> cases = {
        {"SubreadSet", "", "SubreadSet"}, {"qrds:SubreadSet", "qrds", "SubreadSet"},
        {":Odd", "", ":Odd"},             {"a:b:c", "a", "b:c"},
        {"pre:", "pre", ""},              {"", "", ""},
    };
    for (const Case& c : cases) {
        const ElementLabel label{c.name};
        EXPECT_EQ(label.Prefix(), c.prefix) << c.name;
        EXPECT_EQ(label.LocalName(), c.local) << c.name;
        EXPECT_EQ(label.QualifiedName(), c.name);
        EXPECT_FALSE(label.IsVerbatim());
    }
    // PrefixLength counts the prefix without its colon: "qrds" gives 4.
    EXPECT_EQ(ElementLabel("qrds:X").PrefixLength(), 4u);
    EXPECT_TRUE(ElementLabel("x", true).IsVerbatim());
}

TEST(DataSetElementTest, ChildLookupTriesLocalNameThenQualifiedName)
{
    DataSetElement parent{"Parent"};
    EXPECT_EQ(parent.IndexOfChild("Filter"), -1);

    parent.AddChild(DataSetElement{"x:Filter"});
    parent.AddChild(DataSetElement{"y:Filter"});
    parent.AddChild(DataSetElement{"z:"});
    parent.AddChild(DataSetElement{"Other"});

    // Lookup goes through children in order, so with two Filters under different prefixes the
    // first one is returned.
    EXPECT_EQ(parent.IndexOfChild("Filter"), 0);    // bare name under any prefix, first wins
    EXPECT_EQ(parent.IndexOfChild("y:Filter"), 1);  // prefixed name finds the exact label
    EXPECT_EQ(parent.IndexOfChild("w:Filter"), -1);
    EXPECT_EQ(parent.IndexOfChild(""), 2);  // empty text matches an empty local name
    EXPECT_EQ(parent.IndexOfChild("Other"), 3);
    EXPECT_TRUE(parent.HasChild("Other"));
    // Names compare case-sensitively.
    EXPECT_FALSE(parent.HasChild("other"));
}

TEST(DataSetElementTest, AttributesAreListedInNameOrderAndMissingOnesReadEmpty)
{
    DataSetElement e{"E"};
    e.SetAttribute("Version", "1");
    e.SetAttribute("MetaType", "m");
    e.SetAttribute("CreatedAt", "t");
    // Setting an existing name again replaces its value, so the set still holds three attributes.
    e.SetAttribute("Version", "2");
    std::vector<std::string> names;
    for (const auto& a : e.Attributes())
        names.push_back(a.first);
    // Attributes are listed in name order, not in the order they were set.
    EXPECT_EQ(names, (std::vector<std::string>{"CreatedAt", "MetaType", "Version"}));
    EXPECT_EQ(e.Attribute("Version"), "2");

    // A missing attribute is returned as a reference to the shared empty string and is not added,
    // so the count stays at three.
    EXPECT_EQ(&e.Attribute("Missing"), &internal::SharedEmptyString());
    EXPECT_EQ(e.Attributes().size(), 3u);
}

TEST(DataSetElementTest, ChildAndChildTextCreateOnlyThroughModifyingAccess)
{
    DataSetElement e{"E"};
    const DataSetElement& ce = e;
    // Through a const reference, Child throws for a missing name while ChildText returns the
    // shared empty string; neither adds a child.
    EXPECT_THROW(ce.Child("A"), std::out_of_range);
    EXPECT_EQ(&ce.ChildText("A"), &internal::SharedEmptyString());
    EXPECT_EQ(e.NumChildren(), 0u);

    // Non-const ChildText appends a child with schema NONE and returns a reference to its text, so
    // this assignment writes into the tree.
    e.ChildText("A") = "text";  // created, then written
    ASSERT_EQ(e.NumChildren(), 1u);
    EXPECT_EQ(e.ChildAt(0).Schema(), XsdSchema::NONE);
    EXPECT_EQ(ce.ChildText("A"), "text");

    e.AddChild(DataSetElement{"A"});
    e.SetChildText("A", "first");  // only the first match changes
    EXPECT_EQ(e.ChildAt(0).Text(), "first");
    EXPECT_EQ(e.ChildAt(1).Text(), "");
    // When no child matches, SetChildText appends a new child at the end.
    e.SetChildText("B", "new");
    EXPECT_EQ(e.ChildAt(2).QualifiedName(), "B");
    EXPECT_EQ(e.ChildAt(2).Schema(), XsdSchema::NONE);
    EXPECT_THROW(e.ChildAt(3), std::out_of_range);
}

TEST(DataSetElementTest, CopiesAreDeepAndIndependent)
{
    DataSetElement source{"Root"};
    source.AddChild(DataSetElement{"Child"});
    source.ChildAt(0).SetAttribute("k", "v");

    DataSetElement copy{source};
    // Changes to the copy's child and its extra child do not reach source, so children are copied,
    // not shared.
    copy.ChildAt(0).SetAttribute("k", "changed");
    copy.AddChild(DataSetElement{"Extra"});

    EXPECT_EQ(source.NumChildren(), 1u);
    EXPECT_EQ(source.ChildAt(0).Attribute("k"), "v");
    EXPECT_EQ(copy.NumChildren(), 2u);
}

TEST(DataSetElementTest, TypedAccessorsGiveTheSharedEmptyElementOrAppendOneChild)
{
    SubreadSet dataset;
    const DataSetBase& cdataset = dataset;

    // The const accessor returns a view over the shared empty Filters element and leaves the
    // dataset without children.
    const auto filters = cdataset.Filters();
    EXPECT_EQ(&filters.Element(), &internal::EmptyElement<Filters>());
    EXPECT_EQ(filters.Size(), 0u);
    EXPECT_EQ(dataset.NumChildren(), 0u);

    // The non-const accessor appends a Filters child tagged with the DATASETS schema.
    const auto created = dataset.Filters();
    ASSERT_EQ(dataset.NumChildren(), 1u);
    EXPECT_EQ(created.QualifiedName(), "Filters");
    EXPECT_EQ(created.Schema(), XsdSchema::DATASETS);
    EXPECT_EQ(&created.Element(), &dataset.ChildAt(0));  // a view, not a copy

    dataset.Filters();
    EXPECT_EQ(dataset.NumChildren(), 1u);  // the second call finds the same child
    const Filters::ConstView readOnly = dataset.Filters();  // modifiable views convert
    EXPECT_EQ(&readOnly.Element(), &created.Element());

    // The metadata's empty form carries both counts, empty.
    const auto metadata = dataset.Metadata();
    // The appended metadata element already holds TotalLength and NumRecords, in that order.
    EXPECT_EQ(metadata.NumChildren(), 2u);
    EXPECT_EQ(metadata.ChildAt(0).QualifiedName(), "TotalLength");
    EXPECT_EQ(metadata.ChildAt(1).QualifiedName(), "NumRecords");
    // Writing through a modifiable view changes the document, as the const read on the next line
    // shows.
    metadata.NumRecords() = "12";
    EXPECT_EQ(cdataset.Metadata().NumRecords(), "12");
}

TEST(DataSetElementTest, ListViewsIterateItemsAndCheckIndices)
{
    DataSetBase dataset;
    dataset.ExternalResources().Add(ExternalResource{"m", "a.bam"});
    dataset.ExternalResources().Add(ExternalResource{"m", "b.bam"});
    // The view refers to the second resource, so adding through it nests c.bam inside b.bam.
    auto nested = dataset.ExternalResources()[1].ExternalResources();
    nested.Add(ExternalResource{"n", "c.bam"});

    const DataSetBase& c = dataset;
    std::vector<std::string> ids;
    for (const auto& resource : c.ExternalResources()) {
        ids.push_back(resource.Attribute("ResourceId"));
        for (const auto& inner : resource.ExternalResources())
            ids.push_back(inner.Attribute("ResourceId"));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"a.bam", "b.bam", "c.bam"}));
    // Only the two top-level resources count; the nested one does not make index 2 valid.
    EXPECT_THROW(c.ExternalResources()[2], std::out_of_range);
    EXPECT_EQ(c.ExternalResources()[0].ExternalResources().Size(), 0u);
}

TEST(DataSetElementTest, FilterPropertiesAreReadThroughViews)
{
    Filter filter;
    filter.Properties().Add(Property{"rq", "0.8", ">="});
    Filters filters;
    filters.Add(filter);

    const Filters& c = filters;
    ASSERT_EQ(c.Size(), 1u);
    const auto properties = c[0].Properties();
    ASSERT_EQ(properties.Size(), 1u);
    EXPECT_EQ(properties[0].Attribute("Name"), "rq");
    EXPECT_EQ(properties[0].Attribute("Value"), "0.8");
    EXPECT_EQ(properties[0].Attribute("Operator"), ">=");
    // A property is tagged with the base data model schema, not the datasets schema.
    EXPECT_EQ(properties[0].Schema(), XsdSchema::BASE_DATA_MODEL);

    // The property's own accessors; an absent attribute reads empty.
    EXPECT_EQ(properties[0].Name(), "rq");
    EXPECT_EQ(properties[0].Value(), "0.8");
    EXPECT_EQ(properties[0].Operator(), ">=");
    internal::DataSetElement bare{"Property"};
    bare.SetAttribute("Name", "zm");
    // A ConstView can wrap any element directly, not only ones reached through a typed parent.
    const Property::ConstView view{bare};
    EXPECT_EQ(view.Name(), "zm");
    EXPECT_EQ(view.Operator(), "");
    // A missing Value reads as the shared empty string itself, not a new empty string.
    EXPECT_EQ(&view.Value(), &internal::SharedEmptyString());
    const Property made{"cx", "3", "&"};
    EXPECT_EQ(made.Name() + made.Value() + made.Operator(), "cx3&");
}

TEST(DataSetElementTest, ListItemsBindToAnyKindOfLoopVariable)
{
    DataSetBase dataset;
    dataset.ExternalResources().Add(ExternalResource{"m", "a.bam"});
    // A reference loop variable writes into the stored resource, and the by-value loop below reads
    // that change.
    for (auto& resource : dataset.ExternalResources())
        resource.SetAttribute("Seen", "yes");
    for (auto resource : dataset.ExternalResources())
        EXPECT_EQ(resource.Attribute("Seen"), "yes");
    const auto list = dataset.ExternalResources();
    EXPECT_EQ(list.begin()->Attribute("ResourceId"), "a.bam");
}
