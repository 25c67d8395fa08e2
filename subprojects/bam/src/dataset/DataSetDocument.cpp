/*
 * Holds a dataset tree as a document, together with the directory that its relative resource paths
 * are resolved against. Every constructor funnels into the one taking a root and a directory,
 * which fills in a missing creation time and version. The root comes from a dataset type, from
 * input files or from XML text. Queries walk the root's external resources and resolve each
 * ResourceId through ResolvePath, and saving writes the root out as XML. A name table maps dataset
 * types to element names and back.
 */
#include "quorin/bam/dataset/DataSetDocument.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "DataSetCaseFold.h"
#include "DataSetTimeStamp.h"
#include "DataSetXmlWriter.h"
#include "file/FileOps.h"
#include "TypedDataSets.h"

namespace Quorin {
namespace BAM {
namespace {

// The version a document writes into a root whose "Version" is empty.
const char* const kDocumentVersion = "4.0.0";

std::unique_ptr<DataSetBase> MakeRoot(DataSetType type)
{
    // Each enumerator has its own case, and a value outside the enumeration falls through to the
    // throw.
    switch (type) {
        case DataSetType::GENERIC:
            return std::make_unique<DataSetBase>();
        case DataSetType::ALIGNMENT:
            return std::make_unique<AlignmentSet>();
        case DataSetType::BARCODE:
            return std::make_unique<BarcodeSet>();
        case DataSetType::CONSENSUS_ALIGNMENT:
            return std::make_unique<ConsensusAlignmentSet>();
        case DataSetType::CONSENSUS_READ:
            return std::make_unique<ConsensusReadSet>();
        case DataSetType::CONTIG:
            return std::make_unique<ContigSet>();
        case DataSetType::HDF_SUBREAD:
            return std::make_unique<HdfSubreadSet>();
        case DataSetType::REFERENCE:
            return std::make_unique<ReferenceSet>();
        case DataSetType::SUBREAD:
            return std::make_unique<SubreadSet>();
        case DataSetType::TRANSCRIPT:
            return std::make_unique<TranscriptSet>();
    }
    throw std::runtime_error{"unsupported dataset type"};
}

// Fills an empty "CreatedAt" and an empty "Version" of the root.
void ApplyDefaults(DataSetBase& root)
{
    // A root read from a file keeps its own CreatedAt; only an empty one is set to the time the
    // document is built.
    if (root.Attribute("CreatedAt").empty())
        root.SetAttribute("CreatedAt", ToIso8601(std::chrono::system_clock::now()));
    if (root.Attribute("Version").empty()) root.SetAttribute("Version", kDocumentVersion);
}

// Inputs that are not XML datasets name their files relative to the working
// directory (a file of file names has already resolved its lines).
std::string DirectoryOf(const std::string& filename)
{
    // A BAM, FASTA or file of file names resolves against the working directory; any other name,
    // such as an XML file, resolves against the directory holding it.
    for (const char* ext : {".FOFN", ".BAM", ".FASTA", ".FA"}) {
        if (internal::EndsWithNoCase(filename, ext)) return FileOps::WorkingDirectory();
    }
    return FileOps::ParentDirectory(filename);
}

std::vector<std::string> ResolvedIdsByMetaType(const DataSetDocument& doc, const std::string& upperKind)
{
    const auto resources = doc.Root().ExternalResources();
    std::vector<std::string> paths;
    paths.reserve(resources.Size());
    // The kind is matched anywhere in the MetaType, ignoring case.
    // "Quorin.ReferenceFile.ReferenceFastaFile" counts as FASTA, and any MetaType containing "bam"
    // in any case counts as BAM. Only the root's own resources are scanned, not nested ones.
    for (const auto& resource : resources) {
        if (internal::ContainsNoCase(resource.Attribute("MetaType"), upperKind))
            paths.push_back(doc.ResolvePath(resource.Attribute("ResourceId")));
    }
    return paths;
}

void CollectAllIds(const DataSetDocument& doc, const ExternalResource::ConstView& resource,
                   std::vector<std::string>& ids)
{
    // Ids are collected depth first: each resource's own id, then its file indices, then its
    // nested resources with theirs.
    ids.push_back(doc.ResolvePath(resource.Attribute("ResourceId")));
    for (const auto& index : resource.FileIndices())
        ids.push_back(doc.ResolvePath(index.Attribute("ResourceId")));
    for (const auto& nested : resource.ExternalResources())
        CollectAllIds(doc, nested, ids);
}

}  // namespace

DataSetDocument::DataSetDocument(std::unique_ptr<DataSetBase> root, std::string directory)
    : root_{std::move(root)}, directory_{std::move(directory)}
{
    // This runs for every way of building a document, so the root always has CreatedAt and Version
    // once the constructor returns.
    ApplyDefaults(*root_);
}

DataSetDocument::DataSetDocument() : DataSetDocument{DataSetType::GENERIC} {}

DataSetDocument::DataSetDocument(DataSetType type) : DataSetDocument{MakeRoot(type), FileOps::WorkingDirectory()}
{
}

// The directory is picked from the file name, so relative ResourceIds in an XML file resolve
// against that file's own location.
DataSetDocument::DataSetDocument(const std::string& filename)
    : DataSetDocument{FromFile(filename), DirectoryOf(filename)}
{
}

// The root is built by opening the BAM's file name again through FromFile, which picks the reader
// by extension.
DataSetDocument::DataSetDocument(const BamInput& bam)
    : DataSetDocument{FromFile(bam.Filename()), FileOps::WorkingDirectory()}
{
}

DataSetDocument::DataSetDocument(const std::vector<std::string>& filenames)
    : DataSetDocument{FromFiles(filenames), FileOps::WorkingDirectory()}
{
}

// Copying builds a new root, so the two documents never share a tree.
DataSetDocument::DataSetDocument(const DataSetDocument& other)
    : root_{std::make_unique<DataSetBase>(*other.root_)}, directory_{other.directory_}
{
}

DataSetDocument& DataSetDocument::operator=(const DataSetDocument& other)
{
    if (this != &other) {
        root_ = std::make_unique<DataSetBase>(*other.root_);
        directory_ = other.directory_;
    }
    return *this;
}

DataSetDocument::DataSetDocument(DataSetDocument&&) noexcept = default;
DataSetDocument& DataSetDocument::operator=(DataSetDocument&&) noexcept = default;
DataSetDocument::~DataSetDocument() = default;

DataSetDocument DataSetDocument::FromXml(const std::string& xml)
{
    return DataSetDocument{FromXmlText(xml), FileOps::WorkingDirectory()};
}

// The other document's directory is not kept. Merged relative ResourceIds resolve against this
// document's directory afterwards.
DataSetDocument& DataSetDocument::operator+=(const DataSetDocument& other)
{
    *root_ += *other.root_;
    return *this;
}

std::string DataSetDocument::ResolvePath(const std::string& path) const
{
    return FileOps::ResolvePath(path, directory_);
}

std::vector<BamInput> DataSetDocument::ResolvedBamFiles() const
{
    // Each resolved path is turned into a BamInput, in resource order.
    const std::vector<std::string> paths = ResolvedIdsByMetaType(*this, "BAM");
    std::vector<BamInput> inputs;
    inputs.reserve(paths.size());
    for (const std::string& path : paths)
        inputs.emplace_back(path);
    return inputs;
}

std::vector<std::string> DataSetDocument::ResolvedFastaFiles() const
{
    return ResolvedIdsByMetaType(*this, "FASTA");
}

std::set<std::string> DataSetDocument::ChemistryNames() const
{
    std::set<std::string> names;
    for (const BamInput& bam : ResolvedBamFiles()) {
        // One BAM that is not a Quorin BAM makes the whole call throw, even after other BAMs have
        // been read. The set keeps each chemistry name once across all read groups of all files.
        if (!bam.IsQuorinBam()) throw std::runtime_error{"only Quorin BAMs are supported"};
        for (const ReadGroupRecord& readGroup : bam.Header().ReadGroups())
            names.insert(readGroup.SequencingChemistry());
    }
    return names;
}

std::vector<std::string> DataSetDocument::ResolvedResourceIds() const
{
    // Only top-level resources are listed here; AllResolvedResourceIds also includes file indices
    // and nested resources.
    std::vector<std::string> ids;
    for (const auto& resource : root_->ExternalResources())
        ids.push_back(ResolvePath(resource.Attribute("ResourceId")));
    return ids;
}

std::vector<std::string> DataSetDocument::AllResolvedResourceIds() const
{
    std::vector<std::string> ids;
    for (const auto& resource : root_->ExternalResources())
        CollectAllIds(*this, resource, ids);
    return ids;
}

void DataSetDocument::Save(const std::string& filename) const { WriteToFile(*root_, filename); }

void DataSetDocument::SaveToStream(std::ostream& out) const { WriteToStream(*root_, out); }

DataSetType DataSetDocument::TypeFromName(const std::string& name)
{
    // The table is built once, on first call, from TypeName for every value up to TRANSCRIPT, so
    // both directions stay in step. at() throws std::out_of_range for any other name, and the
    // lookup is case-sensitive, so "subreadset" fails.
    static const std::unordered_map<std::string, DataSetType> table = [] {
        std::unordered_map<std::string, DataSetType> t;
        for (int i = 0; i <= static_cast<int>(DataSetType::TRANSCRIPT); ++i)
            t.emplace(TypeName(static_cast<DataSetType>(i)), static_cast<DataSetType>(i));
        return t;
    }();
    return table.at(name);
}

std::string DataSetDocument::TypeName(DataSetType type)
{
    switch (type) {
        case DataSetType::GENERIC:
            return "DataSet";
        case DataSetType::ALIGNMENT:
            return "AlignmentSet";
        case DataSetType::BARCODE:
            return "BarcodeSet";
        case DataSetType::CONSENSUS_ALIGNMENT:
            return "ConsensusAlignmentSet";
        case DataSetType::CONSENSUS_READ:
            return "ConsensusReadSet";
        case DataSetType::CONTIG:
            return "ContigSet";
        case DataSetType::HDF_SUBREAD:
            return "HdfSubreadSet";
        case DataSetType::REFERENCE:
            return "ReferenceSet";
        case DataSetType::SUBREAD:
            return "SubreadSet";
        case DataSetType::TRANSCRIPT:
            return "TranscriptSet";
    }
    throw std::runtime_error{"unsupported dataset type"};
}

void DataSetDocument::WriteToStream(const DataSetBase& root, std::ostream& out)
{
    DataSetXmlWriter::Write(root, out);
}

void DataSetDocument::WriteToFile(const DataSetBase& root, const std::string& filename)
{
    // Produce the whole document first, so a failure leaves no half-written
    // or truncated file behind.
    std::ostringstream text;
    WriteToStream(root, text);
    std::ofstream out{filename, std::ios::out | std::ios::trunc | std::ios::binary};
    if (!out) throw std::runtime_error{"could not open XML file for writing: " + filename};
    out << text.str();
    // Flushing before the final check makes a failed write show up here as an exception, rather
    // than being lost when the stream closes.
    out.flush();
    if (!out) throw std::runtime_error{"could not write XML file: " + filename};
}

}  // namespace BAM
}  // namespace Quorin
