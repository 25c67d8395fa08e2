#pragma once

// The files a run reads and the files it writes, for the check that no
// output destroys data (RefuseUnsafeOutputs).

#include <optional>
#include <string>
#include <vector>

#include <quorin/bam/dataset/DataSetDocument.h>
#include <quorin/cli/Results.h>

#include "readsets/Barcodes.h"

namespace Quorin {
namespace Tarsel {

// Every file the run reads: the positional arguments and cluster_guide, the
// resources of the input and of a guide dataset with their read indexes,
// the barcode and whitelist files, and model_path with the model files of a
// model directory.
std::vector<std::string> RunInputFiles(const CLI::Results& results,
                                       const BAM::DataSetDocument& input);

// The log file and the result, junk and report files every run writes.
std::vector<std::string> RunOutputFiles(const CLI::Results& results);

// The same and the subread report of every sample: one per barcode pair to
// analyse, or the one of the whole input when `pairs` has no value.
std::vector<std::string> RunOutputFiles(const CLI::Results& results,
                                        const std::optional<BarcodePairSet>& pairs);

}  // namespace Tarsel
}  // namespace Quorin
