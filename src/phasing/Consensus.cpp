/*
 * Builds the one output name of a consensus result and turns Phred quality values into a predicted
 * accuracy.
 */
#include "Consensus.h"

#include <cmath>

namespace Quorin {
namespace Tarsel {

std::string ConsensusResult::FastaName(const ConsensusResult& result)
{
    return "Barcode" + result.BarcodeName + "_Cluster" + std::to_string(result.CoarseCluster) +
           "_Phase" + std::to_string(result.Phase) + "_NumReads" +
           std::to_string(result.NumReads);
}

double PredictedAccuracyOf(const std::vector<int32_t>& qualities)
{
    double errors = 0.0;
    for (const int32_t q : qualities)
        errors += std::pow(10.0, static_cast<double>(q) / -10.0);
    // Example: qualities {10, 20} give errors 0.1 + 0.01, so the result is 1 - 0.11 / 2 = 0.945.
    return 1.0 - errors / static_cast<double>(qualities.size());
}

}  // namespace Tarsel
}  // namespace Quorin
