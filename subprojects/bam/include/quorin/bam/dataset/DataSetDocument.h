#pragma once

// Datasets, where reading an input starts: takes an input path (XML dataset,
// BAM, FASTA or file of file names); gives the dataset tree with its filters and
// the files it names. Called by src/run/, src/readsets/, file/, index/ and filter/.

#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quorin/bam/file/BamInput.h"
#include "quorin/bam/dataset/DataSetBase.h"
#include "quorin/bam/dataset/DataSetType.h"
#include "quorin/bam/dataset/XsdSchemaRegistry.h"

namespace Quorin {
namespace BAM {

/// One opened input, whatever its kind: an XML dataset, a BAM file, a FASTA
/// file or a file of file names (".xml", ".bam", ".fasta"/".fa", ".fofn",
/// any letter case). Owns the dataset's root element and the directory that
/// relative resource paths are resolved against: the XML file's own
/// directory for an XML input, the working directory for every other input.
///
/// Every constructor leaves the root with a non-empty "CreatedAt" (the
/// current UTC time when it had none) and a non-empty "Version".
class DataSetDocument
{
public:
    /// An empty generic dataset.
    DataSetDocument();
    /// An empty dataset of the given type; throws std::runtime_error
    /// "unsupported dataset type" for a value outside the enumeration.
    explicit DataSetDocument(DataSetType type);
    /// Opens the input named by `filename` (see FromFile for its errors).
    explicit DataSetDocument(const std::string& filename);
    explicit DataSetDocument(const BamInput& bam);
    /// The merge of the datasets of several inputs (see FromFiles).
    explicit DataSetDocument(const std::vector<std::string>& filenames);

    /// Deep copy of the element tree and registry; the root becomes a plain
    /// DataSetBase with the same label.
    DataSetDocument(const DataSetDocument& other);
    DataSetDocument& operator=(const DataSetDocument& other);
    /// A moved-from document may only be destroyed or assigned to.
    DataSetDocument(DataSetDocument&&) noexcept;
    DataSetDocument& operator=(DataSetDocument&&) noexcept;
    ~DataSetDocument();

    /// A document over dataset XML text (relative paths resolve against the
    /// working directory). Throws as FromXmlText.
    static DataSetDocument FromXml(const std::string& xml);

    const DataSetBase& Root() const { return *root_; }
    DataSetBase& Root() { return *root_; }

    const XsdSchemaRegistry& Namespaces() const { return root_->Namespaces(); }
    XsdSchemaRegistry& Namespaces() { return root_->Namespaces(); }

    /// Merges the other document's dataset into this one; see
    /// DataSetBase::operator+=.
    DataSetDocument& operator+=(const DataSetDocument& other);

    /// `path` resolved against the document's directory (FileOps::ResolvePath).
    std::string ResolvePath(const std::string& path) const;

    /// One opened BamInput per top-level resource whose "MetaType" contains
    /// "bam" (any case), in resource order. Opens every file on each call.
    std::vector<BamInput> ResolvedBamFiles() const;
    /// The resolved paths of the top-level resources whose "MetaType"
    /// contains "fasta" (any case), in resource order; nothing is opened.
    std::vector<std::string> ResolvedFastaFiles() const;
    /// The sequencing chemistries of all read groups of all BAM files.
    /// Throws std::runtime_error "only Quorin BAMs are supported" for a BAM
    /// file without a Quorin format version, and the chemistry lookup errors.
    std::set<std::string> ChemistryNames() const;

    /// The resolved "ResourceId" of every top-level resource.
    std::vector<std::string> ResolvedResourceIds() const;
    /// The same for every resource, each followed by its index files and
    /// then, depth-first, by its nested resources.
    std::vector<std::string> AllResolvedResourceIds() const;

    /// Writes the dataset as XML; throws std::runtime_error "could not open
    /// XML file for writing: <name>" or "could not write XML file: <name>".
    /// The file is opened only once the whole document has been produced.
    void Save(const std::string& filename) const;
    void SaveToStream(std::ostream& out) const;

    /// The type of a root element name (exact); throws std::out_of_range for
    /// any other name.
    static DataSetType TypeFromName(const std::string& name);
    /// The element name of a type; throws std::runtime_error "unsupported
    /// dataset type" for a value outside the enumeration.
    static std::string TypeName(DataSetType type);

    /// The dataset root of one input name; see FromFiles.
    static std::unique_ptr<DataSetBase> FromFile(const std::string& filename);
    /// The dataset root of a list of inputs: each name becomes a dataset by
    /// its extension (an XML dataset as read; a BAM file a SubreadSet, or an
    /// AlignmentSet when coordinate-sorted, with the file as its one
    /// resource; a FASTA file a ReferenceSet with the file as its resource;
    /// a file of file names the datasets of its lines, resolved against its
    /// directory), and the datasets are merged into the first in order.
    /// Throws std::runtime_error "empty input URI list", "could not open XML
    /// file for reading: <name>", "could not open FOFN for reading: <name>",
    /// "circular file of file names: <name>", "files of file names nested
    /// deeper than 100 levels: <name>", "files of file names list more than
    /// 10000 names: <name>", "unsupported extension on input file: <name>",
    /// "cannot merge different dataset types", and the errors
    /// of BAM opening, path resolution and the XML reader.
    static std::unique_ptr<DataSetBase> FromFiles(const std::vector<std::string>& filenames);
    /// Throws std::runtime_error "empty XML string" and the XML reader's errors.
    static std::unique_ptr<DataSetBase> FromXmlText(const std::string& xml);
    static void WriteToStream(const DataSetBase& root, std::ostream& out);
    static void WriteToFile(const DataSetBase& root, const std::string& filename);

private:
    DataSetDocument(std::unique_ptr<DataSetBase> root, std::string directory);

    std::unique_ptr<DataSetBase> root_;
    std::string directory_;
};

}  // namespace BAM
}  // namespace Quorin
