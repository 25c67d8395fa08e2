#pragma once

// Run, the driver: takes either program's parsed command line; gives its exit
// status after every sample has gone through readsets/, clustering/, phasing/,
// ranking, duplicate and chimera marking, and reports/. Called by main/.

#include <quorin/bam/dataset/DataSetDocument.h>
#include <quorin/cli/Results.h>

namespace Quorin {
namespace Tarsel {

enum class Program
{
    Guided,  // tarselgc: positional GUIDE and INPUT
    Plain    // tarsel: positional INPUT, guides through cluster_guide
};

// The run body of either program: checks the positional arguments, opens the
// input, builds the guides, installs the run's logger and fatal handlers,
// checks the base features and runs the whole-run analysis. Returns 1 for
// wrong positional arguments, -1 for a resolved tool contract whose nproc is
// 0, else the analysis's value; ends the process with status 255 for
// conflicting log options and missing base features.
int RunBody(const CLI::Results& results, Program program);

// Logs (FATAL, the run goes on) when a full-length option is set and the
// input has a non-Quorin BAM file or no barcoded read group.
void CheckFullLengthInput(const CLI::Results& results, const BAM::DataSetDocument& input);

}  // namespace Tarsel
}  // namespace Quorin
