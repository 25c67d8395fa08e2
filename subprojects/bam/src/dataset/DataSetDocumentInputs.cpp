/*
 * Turns a list of input file names into one dataset tree, choosing a reader from each name's
 * extension regardless of case. XML files are parsed as dataset documents, while BAM and FASTA
 * files each become a single external resource of a typed dataset. Files of file names are read,
 * and their entries, resolved against the list's own directory, are opened recursively. The trees
 * from a list's inputs are merged into the first one. One FofnChain is threaded through the whole
 * recursion and rejects three things: a list nested inside itself, nesting past a depth limit, and
 * too many listed names overall.
 */
#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>

#include "DataSetCaseFold.h"
#include "quorin/bam/dataset/DataSetDocument.h"
#include "DataSetXmlReader.h"
#include "file/FileOps.h"
#include "TypedDataSets.h"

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

// The files of file names being opened, outermost first, and the number of
// names all of them listed so far. Both are bounded: a chain of files each
// naming the next would otherwise recurse until the stack overflows, and
// files that each name the next one twice would open 2^depth inputs.
struct FofnChain
{
    std::vector<FileIdentity> open;
    // Counts the files of file names currently being opened, including those whose stat failed and
    // that therefore have no identity.
    std::size_t depth = 0;
    // A running total over the whole call that is never decreased, so sibling lists count toward
    // the same limit.
    std::size_t listed = 0;
};

constexpr std::size_t MaxFofnDepth = 100;
constexpr std::size_t MaxFofnNames = 10000;

std::unique_ptr<DataSetBase> OpenInputs(const std::vector<std::string>& names, FofnChain& chain);

std::unique_ptr<DataSetBase> OpenXml(const std::string& name)
{
    std::ifstream in{name};
    // A directory name is rejected here, along with any path the stream cannot open.
    if (!in || FileOps::IsDirectory(name))
        throw std::runtime_error{"could not open XML file for reading: " + name};
    return DataSetXmlReader::Read(in);
}

std::unique_ptr<DataSetBase> OpenBam(const std::string& name)
{
    const BamInput bam{name};
    std::unique_ptr<DataSetBase> root;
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
    if (!in || FileOps::IsDirectory(name))
        throw std::runtime_error{"could not open FOFN for reading: " + name};

    struct stat info;
    const bool identified = ::stat(name.c_str(), &info) == 0;
    if (identified) {
        const FileIdentity id{info.st_dev, info.st_ino};
        // The cycle check runs before the list is read, so a list that names itself fails before
        // any of its entries are opened.
        if (std::find(chain.open.begin(), chain.open.end(), id) != chain.open.end())
            throw std::runtime_error{"circular file of file names: " + name};
    }
    // The top-level list is opened at depth 0, so the list reached at depth 100, the 101st level
    // of nesting, throws.
    if (chain.depth == MaxFofnDepth)
        throw std::runtime_error{"files of file names nested deeper than " +
                                 std::to_string(MaxFofnDepth) + " levels: " + name};

    std::vector<std::string> names = FileOps::ReadFofn(in);
    chain.listed += names.size();
    // For example, two sibling lists of 6000 names each bring the total to 12000, so the second
    // one throws before any of its entries are opened.
    if (chain.listed > MaxFofnNames)
        throw std::runtime_error{"files of file names list more than " +
                                 std::to_string(MaxFofnNames) + " names: " + name};
    for (std::string& listed : names)
        listed = FileOps::ResolvePath(listed, directory);

    // The identity is pushed only after every check has passed and is popped once the entries are
    // done. The same list named twice side by side is therefore allowed; only a list nested inside
    // itself is an error.
    if (identified) chain.open.push_back(FileIdentity{info.st_dev, info.st_ino});
    ++chain.depth;
    auto root = OpenInputs(names, chain);
    --chain.depth;
    if (identified) chain.open.pop_back();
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
    // Each later root is merged into the first with +=, so the first input's dataset type is the
    // one returned.
    for (std::size_t i = 1; i < roots.size(); ++i)
        *roots.front() += *roots[i];
    return std::move(roots.front());
}

}  // namespace

std::unique_ptr<DataSetBase> DataSetDocument::FromFiles(const std::vector<std::string>& filenames)
{
    // Each call starts a fresh chain, so the depth limit, the name limit and the cycle check all
    // apply per call.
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
