#pragma once

// The whole-run analysis (models, read indexes, barcode pairs, outputs) and
// the analysis of one sample (read set, clustering, phasing, ranking,
// duplicates, chimeras, writing).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <quorin/bam/dataset/DataSetDocument.h>
#include <quorin/cli/Results.h>

#include "readsets/BarcodePair.h"
#include "phasing/Consensus.h"

namespace Quorin {
namespace Tarsel {

class ReferenceSet;
class ResultWriters;

// 0 after a completed run, -1 when the run cannot start (models, chemistries,
// barcode schemes, an output that is an input or another output); every
// early return happens before any output is opened.
int AmpliconAnalysis(const CLI::Results& results, BAM::DataSetDocument& input, uint64_t maxReads,
                     std::shared_ptr<ReferenceSet> referenceSet);

void DoAmpliconAnalysis(const CLI::Results& results, BAM::DataSetDocument& input,
                        uint64_t maxReads, std::shared_ptr<ReferenceSet> referenceSet,
                        const std::optional<BarcodePair>& barcodePair, bool fastIndexing,
                        ResultWriters& writers);

// Finds (or, with generate_bam_index, builds) the read index of every BAM
// file; true when all are present and ignore_bam_index is off.
bool UseQuorinIndices(const CLI::Results& results, const BAM::DataSetDocument& input);

namespace detail {

// Loads model_path, then forces model_spec or checks that every chemistry of
// the input has a model. False (after a FATAL line) when the run cannot go on.
bool SelectModels(const CLI::Results& results, const BAM::DataSetDocument& input);

// Stable sort by TotalCoverage, largest first.
void RankResults(std::vector<ConsensusResult>& results);

// Marks every ranked result whose sequence, or its reverse complement,
// contains or is contained in the sequence of an earlier result as a
// duplicate of the first such result.
void MarkDuplicates(std::vector<ConsensusResult>& results);

// Labels every ranked result with one labeller for the sample.
void LabelChimeras(std::vector<ConsensusResult>& results, double scoreThreshold);

// True when the step with the positive switch `on` and the negative switch
// `off` runs: `on` true and `off` false (`off` is read only when `on` is true).
bool SwitchOn(const CLI::Results& results, const char* on, const char* off);

}  // namespace detail

}  // namespace Tarsel
}  // namespace Quorin
