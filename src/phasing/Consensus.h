#pragma once

// The record in which phasing hands one haplotype consensus to the driver,
// and the name every output uses for it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <quorin/chimera/ChimeraLabel.h>
#include <quorin/consensus/Polish.h>

namespace Quorin {
namespace Tarsel {

using Consensus::ConsensusQualityValues;

struct ConsensusResult
{
    std::string BarcodeName;  // the pair's name, "0" without a barcode pair
    uint64_t CoarseCluster = 0;
    uint64_t Phase = 0;
    uint64_t NumReads = 0;
    std::string Sequence;
    ConsensusQualityValues QualityValues;
    uint64_t TotalCoverage = 0;
    double PredictedAccuracy = 0.0;
    bool Converged = false;
    std::optional<std::map<std::string, float>> ReadWeights;  // read id text -> weight
    // Absent unless the chimera filter ran.
    std::optional<Quorin::Consensus::ChimeraLabel> ChimeraLabel;
    std::string DuplicateOf;  // FASTA name of the better-supported result, or empty
    std::string ReferenceGroup;

    // "Barcode<name>_Cluster<c>_Phase<p>_NumReads<n>": the one name of a
    // consensus in every output.
    static std::string FastaName(const ConsensusResult& result);
};

// 1 - mean error probability of Phred values: NaN for an empty list.
double PredictedAccuracyOf(const std::vector<int32_t>& qualities);

}  // namespace Tarsel
}  // namespace Quorin
