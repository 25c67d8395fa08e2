/*
 * Checks the schema registry, which pairs each XsdSchema value with a namespace prefix and URI.
 * The tests look at the default entries, the exact reverse lookup from URI to schema, how Insert
 * and SetDefaultSchema change the registry, and the static map from element local names to
 * schemas.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "quorin/bam/dataset/XsdSchemaRegistry.h"

using namespace Quorin::BAM;

TEST(XsdSchemaRegistryTest, DefaultEntriesShareOneHost)
{
    const XsdSchemaRegistry registry;
    // A default-built registry uses DATASETS as its default schema, with prefix qrds.
    EXPECT_EQ(registry.DefaultSchema(), XsdSchema::DATASETS);
    EXPECT_EQ(registry.DefaultEntry().prefix, "qrds");
    EXPECT_EQ(registry.Entry(XsdSchema::SAMPLE_INFO).prefix, "qrsample");
    // COMMON_MESSAGES has no prefix of its own, yet its URI still sits under the shared host.
    EXPECT_EQ(registry.Entry(XsdSchema::COMMON_MESSAGES).prefix, "");
    EXPECT_EQ(registry.Entry(XsdSchema::COMMON_MESSAGES).uri,
              XsdSchemaRegistry::NamespaceHost() + "/QuorinCommonMessages.xsd");
    EXPECT_EQ(registry.Entry(XsdSchema::NONE).uri, "");
    // For values 1 to 14, each URI starts with the host followed by "/Quorin", and looking that
    // URI up returns the same value.
    for (int s = 1; s <= 14; ++s) {
        const std::string& uri = registry.Entry(static_cast<XsdSchema>(s)).uri;
        EXPECT_EQ(uri.rfind(XsdSchemaRegistry::NamespaceHost() + "/Quorin", 0), 0u) << uri;
        EXPECT_EQ(registry.SchemaOfUri(uri), static_cast<XsdSchema>(s));
    }
    // Entry rejects the value one past the last with out_of_range.
    EXPECT_THROW(registry.Entry(static_cast<XsdSchema>(15)), std::out_of_range);
}

TEST(XsdSchemaRegistryTest, UriLookupIsExactAndFindsTheLowestSchema)
{
    XsdSchemaRegistry registry;
    const std::string datasets = registry.Entry(XsdSchema::DATASETS).uri;
    EXPECT_EQ(registry.SchemaOfUri(""), XsdSchema::NONE);
    // URI lookup is exact: a trailing slash or different case gives NONE.
    EXPECT_EQ(registry.SchemaOfUri(datasets + "/"), XsdSchema::NONE);
    std::string upper = datasets;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(registry.SchemaOfUri(upper), XsdSchema::NONE);

    // Two entries now share the datasets URI, and lookup returns BASE_DATA_MODEL as the lower of
    // the two; Insert also replaces the prefix.
    registry.Insert(XsdSchema::BASE_DATA_MODEL, SchemaNamespace{"newbase", datasets});
    EXPECT_EQ(registry.SchemaOfUri(datasets), XsdSchema::BASE_DATA_MODEL);
    EXPECT_EQ(registry.Entry(XsdSchema::BASE_DATA_MODEL).prefix, "newbase");

    // NONE can hold an entry too, and its URI is then found as NONE.
    registry.Insert(XsdSchema::NONE, SchemaNamespace{"zz", "urn:only-here"});
    EXPECT_EQ(registry.SchemaOfUri("urn:only-here"), XsdSchema::NONE);
    EXPECT_EQ(registry.Entry(XsdSchema::NONE).prefix, "zz");

    registry.SetDefaultSchema(XsdSchema::SAMPLE_INFO);
    EXPECT_EQ(registry.DefaultEntry().prefix, "qrsample");
}

TEST(XsdSchemaRegistryTest, ElementNamesMapToTheirSchemas)
{
    struct Case
    {
        const char* name;
        XsdSchema schema;
    };
    // Names match exactly and case-sensitively: DataSetMetdata maps to DATASETS while
    // DataSetMetadata gives NONE, and a prefix is not stripped, so qrds:SubreadSet gives NONE.
    const std::vector<Case> cases = {
        {"SubreadSet", XsdSchema::DATASETS},       {"Property", XsdSchema::BASE_DATA_MODEL},
        {"Trivet", XsdSchema::COLLECTION_METADATA}, {"BioSamples", XsdSchema::SAMPLE_INFO},
        {"DataSetMetdata", XsdSchema::DATASETS},   {"DataSetMetadata", XsdSchema::NONE},
        {"subreadset", XsdSchema::NONE},           {"qrds:SubreadSet", XsdSchema::NONE},
        {"SampleStd", XsdSchema::BASE_DATA_MODEL},  {"TranscriptSet", XsdSchema::DATASETS},
        {"WellSample", XsdSchema::COLLECTION_METADATA},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XsdSchemaRegistry::SchemaOfElement(c.name), c.schema) << c.name;
}
