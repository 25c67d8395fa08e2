/*
 * Holds, for each schema, the namespace prefix and URI written in dataset XML, plus a fixed table
 * from element local names to schemas. A registry starts from DefaultEntries with DATASETS as its
 * default schema. The reader changes entries and the default from a file's declarations, and the
 * writer asks Entry for prefixes and URIs. SchemaOfElement consults one shared table, built during
 * static initialization and only read afterwards.
 */
#include "quorin/bam/dataset/XsdSchemaRegistry.h"

#include <unordered_map>
#include <utility>

namespace Quorin {
namespace BAM {
namespace {

// Every namespace URI the library assigns is this host followed by the path
// of the schema document.
constexpr char kNamespaceHost[] = "http://schemas.quorin.example";

// Each schema listed here gets an entry, so Entry finds them on a fresh registry. Schemas with an
// empty prefix are written under bare names in the default namespace.
std::map<XsdSchema, SchemaNamespace> DefaultEntries()
{
    const auto uri = [](const char* path) { return std::string{kNamespaceHost} + path; };
    std::map<XsdSchema, SchemaNamespace> entries;
    // NONE has neither a prefix nor a URI.
    entries.emplace(XsdSchema::NONE, SchemaNamespace{"", ""});
    entries.emplace(XsdSchema::AUTOMATION_CONSTRAINTS,
                    SchemaNamespace{"", uri("/QuorinAutomationConstraints.xsd")});
    entries.emplace(XsdSchema::BASE_DATA_MODEL, SchemaNamespace{"qrbase", uri("/QuorinBaseDataModel.xsd")});
    entries.emplace(XsdSchema::COLLECTION_METADATA,
                    SchemaNamespace{"qrmeta", uri("/QuorinCollectionMetadata.xsd")});
    entries.emplace(XsdSchema::COMMON_MESSAGES, SchemaNamespace{"", uri("/QuorinCommonMessages.xsd")});
    entries.emplace(XsdSchema::DATA_MODEL, SchemaNamespace{"qrdm", uri("/QuorinDataModel.xsd")});
    entries.emplace(XsdSchema::DATA_STORE, SchemaNamespace{"", uri("/QuorinDataStore.xsd")});
    entries.emplace(XsdSchema::DATASETS, SchemaNamespace{"qrds", uri("/QuorinDatasets.xsd")});
    entries.emplace(XsdSchema::DECLARED_DATA, SchemaNamespace{"", uri("/QuorinDeclData.xsd")});
    entries.emplace(XsdSchema::PART_NUMBERS, SchemaNamespace{"qrpn", uri("/QuorinPartNumbers.xsd")});
    entries.emplace(XsdSchema::PRIMARY_METRICS, SchemaNamespace{"", uri("/QuorinPrimaryMetrics.xsd")});
    entries.emplace(XsdSchema::REAGENT_KIT, SchemaNamespace{"qrrk", uri("/QuorinReagentKit.xsd")});
    entries.emplace(XsdSchema::RIGHTS_AND_ROLES, SchemaNamespace{"", uri("/QuorinRightsAndRoles.xsd")});
    entries.emplace(XsdSchema::SAMPLE_INFO, SchemaNamespace{"qrsample", uri("/QuorinSampleInfo.xsd")});
    entries.emplace(XsdSchema::SEEDING_DATA, SchemaNamespace{"", uri("/QuorinSeedingData.xsd")});
    return entries;
}

using ElementTable = std::unordered_map<std::string, XsdSchema>;

ElementTable MakeElementTable()
{
    ElementTable table;
    // emplace keeps the first schema when a name is added again.
    const auto add = [&table](XsdSchema schema, std::initializer_list<const char*> names) {
        for (const char* name : names)
            table.emplace(name, schema);
    };
    add(XsdSchema::BASE_DATA_MODEL,
        {"AutomationParameter", "AutomationParameters", "BinCount", "BinCounts", "BinLabel", "BinLabels",
         "BinWidth", "ExternalResource", "ExternalResources", "FileIndex", "FileIndices", "MaxBinValue",
         "MaxOutlierValue", "MetricDescription", "NumBins", "Properties", "Property", "Sample95thPct",
         "SampleMean", "SampleMed", "SampleSize", "SampleStd"});
    // "DataSetMetdata" is the spelling the table has always carried; the
    // correctly spelled element therefore has no schema of its own here.
    add(XsdSchema::DATASETS,
        {"AdapterDimerFraction", "AlignmentSet", "BarcodeConstruction", "BarcodeSet", "ConsensusAlignmentSet",
         "ConsensusReadSet", "Contig", "Contigs", "ContigSet", "ControlReadLenDist", "ControlReadQualDist",
         "DataSetMetdata", "DataSet", "DataSets", "Filter", "Filters", "HdfSubreadSet", "InsertReadLenDist",
         "InsertReadQualDist", "MedianInsertDist", "NumRecords", "NumSequencingZmws", "Organism", "ParentTool",
         "Ploidy", "ProdDist", "Provenance", "ReadLenDist", "ReadQualDist", "ReadTypeDist", "ReferenceSet",
         "ShortInsertFraction", "SubreadSet", "SummaryStats", "TotalLength", "TranscriptSet"});
    add(XsdSchema::COLLECTION_METADATA,
        {"Automation", "AutomationName", "CellIndex", "Trivet", "CollectionFileCopy", "CollectionMetadata",
         "CollectionNumber", "CollectionPathUri", "Collections", "Concentration", "ConfigFileName", "CopyFiles",
         "InstCtrlVer", "MetricsVerbosity", "Name", "OutputOptions", "PlateId", "Primary", "Readout",
         "ResultsFolder", "RunDetails", "RunId", "SampleReuseEnabled", "SequencingCondition", "SigProcVer",
         "SizeSelectionEnabled", "StageHotstartEnabled", "UseCount", "WellName", "WellSample"});
    // Names not listed here map to NONE in SchemaOfElement.
    add(XsdSchema::SAMPLE_INFO, {"BioSample", "BioSamplePointer", "BioSamplePointers", "BioSamples"});
    return table;
}

// Built once and only read afterwards, so any thread may consult it.
const ElementTable& KnownElements()
{
    // A function-local static is built once, on the first call; the language guards its
    // initialization against concurrent first calls.
    static const ElementTable table = MakeElementTable();
    return table;
}

// Fill the table before main, so no first lookup has to build it.
[[maybe_unused]] const bool kElementTableBuilt = !KnownElements().empty();

}  // namespace

SchemaNamespace::SchemaNamespace(std::string prefix_, std::string uri_)
    : prefix{std::move(prefix_)}, uri{std::move(uri_)}
{
}

// A new registry starts from the defaults with DATASETS as its default schema; the reader may
// change both.
XsdSchemaRegistry::XsdSchemaRegistry() : entries_{DefaultEntries()}, defaultSchema_{XsdSchema::DATASETS} {}

// at() throws std::out_of_range for a schema without an entry.
const SchemaNamespace& XsdSchemaRegistry::Entry(XsdSchema schema) const { return entries_.at(schema); }

const SchemaNamespace& XsdSchemaRegistry::DefaultEntry() const { return Entry(defaultSchema_); }

XsdSchema XsdSchemaRegistry::DefaultSchema() const { return defaultSchema_; }

// Accepts any schema. If the schema has no entry, the next DefaultEntry call throws.
void XsdSchemaRegistry::SetDefaultSchema(XsdSchema schema) { defaultSchema_ = schema; }

void XsdSchemaRegistry::Insert(XsdSchema schema, SchemaNamespace entry)
{
    // Replaces the whole entry of a known schema, prefix and URI together, or adds a new one.
    const auto it = entries_.find(schema);
    if (it == entries_.end())
        entries_.emplace(schema, std::move(entry));
    else
        it->second = std::move(entry);
}

XsdSchema XsdSchemaRegistry::SchemaOfUri(const std::string& uri) const
{
    // Walks the map in schema order and returns the first schema with that URI, so when two
    // entries share a URI the lower schema wins.
    for (const auto& entry : entries_) {
        if (entry.second.uri == uri) return entry.first;
    }
    // A URI that no entry holds gives NONE.
    return XsdSchema::NONE;
}

XsdSchema XsdSchemaRegistry::SchemaOfElement(const std::string& localName)
{
    const ElementTable& table = KnownElements();
    const auto it = table.find(localName);
    return it == table.end() ? XsdSchema::NONE : it->second;
}

const std::string& XsdSchemaRegistry::NamespaceHost()
{
    // Keeps the host in a lasting string, so callers can hold the returned reference.
    static const std::string host{kNamespaceHost};
    return host;
}

}  // namespace BAM
}  // namespace Quorin
