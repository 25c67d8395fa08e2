#pragma once

#include <string>
#include <vector>

#include <quorin/bam/dataset/DataSetDocument.h>

namespace Quorin {
namespace Tarsel {

// True when every read group of every BAM file of the input declares the Ipd
// and PulseWidth base features, except read groups of the base-only
// chemistries "K1-R1" and "M/K2-R2/beta". Stops at the first failing read
// group. Chemistry lookup errors pass through.
bool BaseFeatureCheck(const BAM::DataSetDocument& input);

// Expands paths that may name files of file names (".fofn", nested) into the
// BAM paths they stand for; any other kind of path throws
// std::invalid_argument "not a .fofn or .bam file!".
std::vector<std::string> FlattenFofns(const std::vector<std::string>& paths);
void FlattenFofn(std::vector<std::string>& bamPaths, const std::string& path);

}  // namespace Tarsel
}  // namespace Quorin
