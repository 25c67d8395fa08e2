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

// Refuses an output that is one of the run's input files: outputs are opened
// truncating, and a log or report file named like the input BAM, the guide or
// the barcode file would destroy it (a log file over the input BAM even
// before its records are read). Files are compared by device and inode, so a
// second name for the same file (a link, "./x") is caught too; names that do
// not exist yet are never inputs. Throws std::invalid_argument naming both.
void RefuseOutputsOverInputs(const std::vector<std::string>& outputs,
                             const std::vector<std::string>& inputs);

}  // namespace Tarsel
}  // namespace Quorin
