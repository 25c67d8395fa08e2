#pragma once

#include <string>
#include <vector>

namespace Quorin {
namespace Tarsel {

// Accepts the name of a result or junk sequence file: the suffix after the
// last '.' must be fa, fasta, fq or fastq, and a directory part, when there
// is one, must exist and be a directory. Returns the path unchanged; throws
// std::invalid_argument otherwise. Creates nothing.
std::string ValidateOutputPath(const std::string& path);

// Refuses outputs that would destroy data, as they are opened truncating:
// an output that is one of the run's input files (a log file over the input
// BAM would destroy it even before its records are read), and two outputs
// that are the same file (the later one would cut the earlier one short).
// Existing files are compared by device and inode, so a second name for the
// same file (a link, "./x") is caught too; names that do not exist yet are
// never inputs, and two of them are one file when their absolute, normalised
// paths agree. Empty names are passed over. Throws std::invalid_argument
// naming both files.
void RefuseUnsafeOutputs(const std::vector<std::string>& outputs,
                         const std::vector<std::string>& inputs);

}  // namespace Tarsel
}  // namespace Quorin
