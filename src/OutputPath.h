#pragma once

#include <string>

namespace Quorin {
namespace Tarsel {

// Accepts the name of a result or junk sequence file: the suffix after the
// last '.' must be fa, fasta, fq or fastq, and a directory part, when there
// is one, must exist and be a directory. Returns the path unchanged; throws
// std::invalid_argument otherwise. Creates nothing.
std::string ValidateOutputPath(const std::string& path);

}  // namespace Tarsel
}  // namespace Quorin
