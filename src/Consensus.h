#pragma once

// The record in which phasing hands one haplotype consensus to the driver,
// and the name every output uses for it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <quorin/chimera/ChimeraLabel.h>

#if __has_include(<quorin/consensus/ConsensusQualityValues.h>)
#include <quorin/consensus/ConsensusQualityValues.h>
#define TARSEL_HAS_CONSENSUS_QVS 1
#endif

namespace Quorin {
namespace Tarsel {

#ifdef TARSEL_HAS_CONSENSUS_QVS
using ConsensusQualityValues = Quorin::Consensus::ConsensusQualityValues;
#else
// Per-position Phred values of a consensus, the overall values first; the
// same four lists the polishing library reports.
struct ConsensusQualityValues
{
    std::vector<int32_t> Qualities;
    std::vector<int32_t> DeletionQVs;
    std::vector<int32_t> InsertionQVs;
    std::vector<int32_t> SubstitutionQVs;
};
#endif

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
    std::optional<Quorin::Consensus::ChimeraLabel> Chimera;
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
