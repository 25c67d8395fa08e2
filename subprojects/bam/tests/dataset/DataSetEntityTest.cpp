/*
 * Tests the entity layers that dataset elements are built from: each layer adds its attributes on
 * top of Version, TimeStampedName comes from the meta type plus a time stamp, UniqueId is a random
 * version 4 UUID, and the two time-stamp formats are checked on fixed instants. It also checks
 * that each typed dataset carries its element name and meta type.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dataset/DataSetTimeStamp.h"
#include "quorin/bam/dataset/EntityTypes.h"
#include "quorin/bam/dataset/ExternalResource.h"
#include "dataset/TypedDataSets.h"

using namespace Quorin::BAM;

namespace {

std::vector<std::string> AttributeNames(const internal::DataSetElement& e)
{
    std::vector<std::string> names;
    for (const auto& a : e.Attributes())
        names.push_back(a.first);
    return names;
}

std::chrono::system_clock::time_point At(int64_t seconds, int64_t milliseconds)
{
    // Builds an instant from seconds since the epoch plus milliseconds, so the time-stamp tests
    // can control the millisecond part exactly.
    return std::chrono::system_clock::time_point{std::chrono::seconds{seconds} +
                                                 std::chrono::milliseconds{milliseconds}};
}

}  // namespace

TEST(DataSetEntityTest, LayersAddTheirAttributes)
{
    const internal::BaseEntityType base{"X", XsdSchema::NONE};
    // The base layer adds only Version; the input/output layer adds MetaType, ResourceId,
    // TimeStampedName and UniqueId on top of it.
    EXPECT_EQ(AttributeNames(base), std::vector<std::string>{"Version"});
    EXPECT_EQ(base.Attribute("Version"), "3.0.1");

    const internal::InputOutputDataType io{"Quorin.X.Y", "r.bam", "R", XsdSchema::BASE_DATA_MODEL};
    EXPECT_EQ(AttributeNames(io),
              (std::vector<std::string>{"MetaType", "ResourceId", "TimeStampedName", "UniqueId", "Version"}));
    EXPECT_EQ(io.Attribute("ResourceId"), "r.bam");
}

TEST(DataSetEntityTest, TimeStampedNamesLowerTheMetaType)
{
    const internal::StrictEntityType e{"Quorin.DataSet.AlignmentSet", "AlignmentSet", XsdSchema::DATASETS};
    // The meta type is lower-cased with dots replaced by underscores, then a dash and the
    // dataset-format time; the regex allows zero to three millisecond digits because that part is
    // not padded.
    const std::regex form{"quorin_dataset_alignmentset-\\d{6}_\\d{6}\\d{0,3}"};
    EXPECT_TRUE(std::regex_match(e.Attribute("TimeStampedName"), form)) << e.Attribute("TimeStampedName");
    const internal::StrictEntityType empty{"", "E", XsdSchema::NONE};
    // With an empty meta type the name starts directly with the dash.
    EXPECT_EQ(empty.Attribute("TimeStampedName").front(), '-');
}

TEST(DataSetEntityTest, UniqueIdsAreRandomVersionFourUuids)
{
    // The third group must start with 4 and the fourth with one of 8, 9, a or b.
    const std::regex form{"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"};
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = internal::MakeUniqueId();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // Two hundred ids must all be distinct.
    EXPECT_EQ(seen.size(), 200u);
    // Each new dataset gets its own UniqueId.
    EXPECT_NE(SubreadSet{}.Attribute("UniqueId"), SubreadSet{}.Attribute("UniqueId"));
}

TEST(DataSetEntityTest, TimeStampForms)
{
    // 2024-03-05T07:08:09 UTC
    const int64_t t = 1709622489;
    // ISO 8601 omits the fraction at zero milliseconds and zero-pads it to three digits otherwise,
    // so 7 ms gives ".007".
    EXPECT_EQ(ToIso8601(At(t, 0)), "2024-03-05T07:08:09Z");
    EXPECT_EQ(ToIso8601(At(t, 7)), "2024-03-05T07:08:09.007Z");
    EXPECT_EQ(ToDataSetFormat(At(t, 0)), "240305_070809");
    // The dataset format adds milliseconds without padding: 7 ms adds one digit, 250 ms adds
    // three.
    EXPECT_EQ(ToDataSetFormat(At(t, 7)), "240305_0708097");
    EXPECT_EQ(ToDataSetFormat(At(t, 250)), "240305_070809250");
}

TEST(DataSetEntityTest, TypedDataSetsCarryTheirNames)
{
    const DataSetBase generic;
    EXPECT_EQ(generic.QualifiedName(), "DataSet");
    EXPECT_EQ(generic.Schema(), XsdSchema::DATASETS);
    EXPECT_EQ(generic.Attribute("MetaType"), "Quorin.DataSet.DataSet");
    EXPECT_EQ(AttributeNames(generic),
              (std::vector<std::string>{"MetaType", "TimeStampedName", "UniqueId", "Version"}));
    EXPECT_EQ(generic.NumChildren(), 0u);
    // A generic dataset defaults to the DATASETS schema for its namespaces.
    EXPECT_EQ(generic.Namespaces().DefaultSchema(), XsdSchema::DATASETS);

    const std::vector<std::pair<std::string, DataSetBase>> sets = {
        {"AlignmentSet", AlignmentSet{}},       {"BarcodeSet", BarcodeSet{}},
        {"ConsensusAlignmentSet", ConsensusAlignmentSet{}}, {"ConsensusReadSet", ConsensusReadSet{}},
        {"ContigSet", ContigSet{}},             {"HdfSubreadSet", HdfSubreadSet{}},
        {"ReferenceSet", ReferenceSet{}},       {"SubreadSet", SubreadSet{}},
        {"TranscriptSet", TranscriptSet{}},
    };
    for (const auto& s : sets) {
        EXPECT_EQ(s.second.QualifiedName(), s.first);
        EXPECT_EQ(s.second.Attribute("MetaType"), "Quorin.DataSet." + s.first);
    }

    const ExternalResource fasta{"Quorin.ReferenceFile.ReferenceFastaFile", "rel/g.fasta"};
    EXPECT_EQ(fasta.QualifiedName(), "ExternalResource");
    EXPECT_EQ(fasta.Schema(), XsdSchema::BASE_DATA_MODEL);
    EXPECT_EQ(fasta.Attribute("ResourceId"), "rel/g.fasta");
}
