/*
 * Turns a list of input file names into one dataset tree, choosing a reader from each name's
 * extension regardless of case. XML files are parsed as dataset documents, while BAM and FASTA
 * files each become a single external resource of a typed dataset. Files of file names are read
 * line by line, and their entries, resolved against the list's own directory, are opened
 * recursively. The trees from a list's inputs are merged into the first one. A chain of the files
 * of file names being opened is shared through the recursion, so a list that names itself is
 * caught.
 */
#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>

#include "DataSetCaseFold.h"
#include "quorin/bam/DataSetDocument.h"
#include "quorin/bam/DataSetXmlReader.h"
#include "quorin/bam/FileOps.h"
#include "quorin/bam/TypedDataSets.h"

namespace Quorin {
namespace BAM {
namespace {

// Identifies a file whatever name it is reached by, so a file of file names
// that lists itself, directly or through others, is caught.
struct FileIdentity
{
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

using FofnChain = std::vector<FileIdentity>;

std::unique_ptr<DataSetBase> OpenInputs(const std::vector<std::string>& names, FofnChain& chain);

std::unique_ptr<DataSetBase> OpenXml(const std::string& name)
{
    std::ifstream in{name};
    if (!in) throw std::runtime_error{"could not open XML file for reading: " + name};
    return DataSetXmlReader::Read(in);
}

std::unique_ptr<DataSetBase> OpenBam(const std::string& name)
{
    const BamInput bam{name};
    std::unique_ptr<DataSetBase> root;
    // A coordinate-sorted BAM becomes an AlignmentSet; any other sort order, including an empty
    // one, becomes a SubreadSet.
    if (bam.Header().SortOrder() == "coordinate")
        root = std::make_unique<AlignmentSet>();
    else
        root = std::make_unique<SubreadSet>();
    root->ExternalResources().Add(ExternalResource{bam});
    return root;
}

std::unique_ptr<DataSetBase> OpenFofn(const std::string& name, FofnChain& chain)
{
    const std::string directory = FileOps::ParentDirectory(name);
    std::ifstream in{name};
    if (!in) throw std::runtime_error{"could not open FOFN for reading: " + name};

    struct stat info;
    // When stat fails the file gets no identity, so it is neither checked against the chain nor
    // added to it.
    const bool identified = ::stat(name.c_str(), &info) == 0;
    if (identified) {
        const FileIdentity id{info.st_dev, info.st_ino};
        if (std::find(chain.begin(), chain.end(), id) != chain.end())
            throw std::runtime_error{"circular file of file names: " + name};
        // The identity stays on the chain only while this list's entries are opened, so the same
        // list named twice side by side is allowed; only a list nested inside itself is an error.
        chain.push_back(id);
    }

    std::vector<std::string> names = FileOps::ReadFofn(in);
    // Entries are resolved against this list's directory, not the working directory, so relative
    // lines work wherever the list is opened from.
    for (std::string& listed : names)
        listed = FileOps::ResolvePath(listed, directory);
    auto root = OpenInputs(names, chain);
    if (identified) chain.pop_back();
    return root;
}

std::unique_ptr<DataSetBase> OpenFasta(const std::string& name)
{
    auto root = std::make_unique<ReferenceSet>();
    root->ExternalResources().Add(ExternalResource{"Quorin.ReferenceFile.ReferenceFastaFile", name});
    return root;
}

std::unique_ptr<DataSetBase> OpenInput(const std::string& name, FofnChain& chain)
{
    // Extensions are tested in this order: "reads.BAM" goes to OpenBam, "ref.fa" goes to
    // OpenFasta, and "ref.fa.gz" matches none of them and throws.
    if (internal::EndsWithNoCase(name, ".XML")) return OpenXml(name);
    if (internal::EndsWithNoCase(name, ".BAM")) return OpenBam(name);
    if (internal::EndsWithNoCase(name, ".FOFN")) return OpenFofn(name, chain);
    if (internal::EndsWithNoCase(name, ".FASTA") || internal::EndsWithNoCase(name, ".FA")) return OpenFasta(name);
    throw std::runtime_error{"unsupported extension on input file: " + name};
}

std::unique_ptr<DataSetBase> OpenInputs(const std::vector<std::string>& names, FofnChain& chain)
{
    if (names.empty()) throw std::runtime_error{"empty input URI list"};
    std::vector<std::unique_ptr<DataSetBase>> roots;
    roots.reserve(names.size());
    for (const std::string& name : names)
        roots.push_back(OpenInput(name, chain));
    // Each later root is merged into the first with +=, so for inputs a, b and c the result is a
    // with b merged in, then c.
    for (std::size_t i = 1; i < roots.size(); ++i)
        *roots.front() += *roots[i];
    return std::move(roots.front());
}

}  // namespace

std::unique_ptr<DataSetBase> DataSetDocument::FromFiles(const std::vector<std::string>& filenames)
{
    // Each call starts with an empty chain, so cycle detection covers only the lists opened by
    // this one call.
    FofnChain chain;
    return OpenInputs(filenames, chain);
}

std::unique_ptr<DataSetBase> DataSetDocument::FromFile(const std::string& filename)
{
    return FromFiles(std::vector<std::string>{filename});
}

std::unique_ptr<DataSetBase> DataSetDocument::FromXmlText(const std::string& xml)
{
    if (xml.empty()) throw std::runtime_error{"empty XML string"};
    std::istringstream in{xml};
    return DataSetXmlReader::Read(in);
}

}  // namespace BAM
}  // namespace Quorin
