#include "OutputPath.h"

#include <stdexcept>
#include <vector>

#include <sys/stat.h>

namespace Quorin {
namespace Tarsel {
namespace {

std::string DirectoryPart(const std::string& path)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', start)) {
        pieces.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (start == 0 || start < path.size()) pieces.push_back(path.substr(start));

    std::string directory;
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i > 0) directory += '/';
        directory += pieces[i];
    }
    return directory;
}

}  // namespace

std::string ValidateOutputPath(const std::string& path)
{
    const size_t dot = path.rfind('.');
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

void RefuseOutputsOverInputs(const std::vector<std::string>& outputs,
                             const std::vector<std::string>& inputs)
{
    for (const std::string& output : outputs) {
        struct stat out;
        if (output.empty() || stat(output.c_str(), &out) != 0) continue;
        for (const std::string& input : inputs) {
            struct stat in;
            if (input.empty() || stat(input.c_str(), &in) != 0) continue;
            if (out.st_dev == in.st_dev && out.st_ino == in.st_ino)
                throw std::invalid_argument("output file \"" + output +
                                            "\" would overwrite input file \"" + input + "\"");
        }
    }
}

}  // namespace Tarsel
}  // namespace Quorin
