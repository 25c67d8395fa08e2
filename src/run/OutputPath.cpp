/*
 * Checks the names of the run's output files before any of them is opened. ValidateOutputPath
 * tests the suffix, then uses DirectoryPart and stat to test the containing directory.
 * RefuseUnsafeOutputs turns each name into a FileIdentity with IdentityOf. It compares each output
 * against the existing inputs and against the earlier outputs, throwing at the first match.
 */
#include "OutputPath.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace Quorin {
namespace Tarsel {
namespace {

// Returns everything before the last '/', rebuilt from the pieces between slashes: "a/b/c.fa"
// gives the pieces a, b and c.fa and returns "a/b", while a name without any '/' returns an empty
// text.
std::string DirectoryPart(const std::string& path)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', start)) {
        pieces.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    // With no slash at all, the whole name is the only piece; otherwise any text after the last
    // slash becomes the last piece.
    if (start == 0 || start < path.size()) pieces.push_back(path.substr(start));

    std::string directory;
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i > 0) directory += '/';
        directory += pieces[i];
    }
    return directory;
}

// Which file a name stands for: device and inode when it exists, else its
// absolute path with links of the existing part resolved and "." and ".."
// taken out.
struct FileIdentity
{
    std::string Name;
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Path;

    // An existing file never matches a missing one; two existing files compare only by device and
    // inode, so their Name and Path play no part.
    bool operator==(const FileIdentity& other) const
    {
        if (Exists != other.Exists) return false;
        if (Exists) return Device == other.Device && Inode == other.Inode;
        return Path == other.Path;
    }
};

FileIdentity IdentityOf(const std::string& name)
{
    FileIdentity identity;
    identity.Name = name;
    struct stat status;
    // stat follows links, so a symbolic link gets the identity of the file it points to.
    if (stat(name.c_str(), &status) == 0) {
        identity.Exists = true;
        identity.Device = status.st_dev;
        identity.Inode = status.st_ino;
        return identity;
    }
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(name, error);
    // If the absolute path cannot be built, the name as given is used; if canonicalising fails,
    // the absolute path is kept.
    if (error) path = name;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (!error) path = resolved;
    identity.Path = path.lexically_normal().string();
    return identity;
}

}  // namespace

std::string ValidateOutputPath(const std::string& path)
{
    const size_t dot = path.rfind('.');
    // The suffix comparison is case-sensitive: "out.fq" gives "fq" and passes, while "out.FA" is
    // refused.
    const std::string suffix = dot == std::string::npos ? path : path.substr(dot + 1);
    if (suffix != "fa" && suffix != "fasta" && suffix != "fq" && suffix != "fastq")
        throw std::invalid_argument("invalid output file type \"" + suffix +
                                    "\", only (.fasta|.fa|.fastq|.fq) "
                                    "are supported types for resultFile and junkFile");

    const std::string directory = DirectoryPart(path);
    if (!directory.empty()) {
        struct stat status;
        if (stat(directory.c_str(), &status) != 0)
            throw std::invalid_argument("invalid output directory \"" + directory +
                                        "\" does not exist");
        if (!S_ISDIR(status.st_mode))
            throw std::invalid_argument("invalid output directory \"" + directory +
                                        "\" is not a directory");
    }
    return path;
}

void RefuseUnsafeOutputs(const std::vector<std::string>& outputs,
                         const std::vector<std::string>& inputs)
{
    std::vector<FileIdentity> read;
    for (const std::string& input : inputs) {
        if (input.empty()) continue;
        FileIdentity in = IdentityOf(input);
        // Inputs that do not exist are dropped here, so an output that does not exist yet can
        // never match one.
        if (in.Exists) read.push_back(std::move(in));
    }
    std::vector<FileIdentity> written;
    for (const std::string& output : outputs) {
        if (output.empty()) continue;
        const FileIdentity out = IdentityOf(output);
        for (const FileIdentity& in : read)
            if (in == out)
                throw std::invalid_argument("output file \"" + output +
                                            "\" would overwrite input file \"" + in.Name + "\"");
        // Each output is checked only against the outputs before it, so with three names for one
        // file the error names the first and second.
        for (size_t k = 0; k < written.size(); ++k)
            if (written[k] == out)
                throw std::invalid_argument("output files \"" + written[k].Name + "\" and \"" +
                                            output + "\" are the same file");
        written.push_back(out);
    }
}

}  // namespace Tarsel
}  // namespace Quorin
