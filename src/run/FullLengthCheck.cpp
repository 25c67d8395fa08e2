// The run body's check of full-length options against the input.

#include <quorin/bam/file/BamInput.h>
#include <quorin/bam/header/ReadGroupRecord.h>

#include "common/LogAs.h"
#include "RunBody.h"

#define RUNNER_LOG(level) TARSEL_LOG_AS("Runner", level)

namespace Quorin {
namespace Tarsel {

void CheckFullLengthInput(const CLI::Results& results, const BAM::DataSetDocument& input)
{
    // Only these three options need barcoded input; with all three off nothing is checked.
    if (!results["full_length"].get<bool>() && !results["full_length_preference"].get<bool>() &&
        !results["full_length_clustering"].get<bool>())
        return;

    bool anyBarcoded = false;
    for (const auto& bam : input.ResolvedBamFiles()) {
        if (!bam.IsQuorinBam())
            RUNNER_LOG(FATAL) << "INPUT: only valid Quorin BAM or DataSet XML files are supported";
        // One read group with barcode data in any BAM file is enough for the whole input.
        for (const auto& readGroup : bam.Header().ReadGroups())
            anyBarcoded = anyBarcoded || readGroup.HasBarcodeData();
    }
    // The message names the options by their camel-case spellings.
    if (!anyBarcoded)
        RUNNER_LOG(FATAL) << "options --fullLength, --fullLengthPreference, "
                             "--fullLengthClustering: are only valid when input data is barcoded";
}

}  // namespace Tarsel
}  // namespace Quorin
