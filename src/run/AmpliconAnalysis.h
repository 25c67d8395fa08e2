#pragma once

// The whole-run analysis (models, read indexes, barcode pairs, outputs) and
// the analysis of one sample (read set, clustering, phasing, ranking,
// duplicates, chimeras, writing).

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <quorin/bam/dataset/DataSetDocument.h>
#include <quorin/cli/Results.h>
#include <quorin/logging/Logger.h>

#include "clustering/ReadCluster.h"
#include "readsets/BarcodePair.h"
#include "readsets/ComplexDataSet.h"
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

// A sample read, and (when prepared ahead of its turn) every subset
// clustered and drafted. Errors are kept and raised by FinishSample where
// the analysis of the sample in its turn would raise them, and the log lines
// of work done ahead are held and written by FinishSample where they would
// have been logged: preparing a sample beside another's phasing changes
// nothing that is written.
struct PreparedSample
{
    struct Subset
    {
        bool tooFew = false;
        uint64_t firstCluster = 0;  // the sample-wide number of its first cluster
        std::vector<ReadCluster> clusters;
        std::vector<std::string> drafts;
        // A draft's error is raised when its cluster's turn comes, as if it
        // had been made then.
        std::vector<std::exception_ptr> draftErrors;
        // Met while clustering: raised when the subset's turn comes.
        std::exception_ptr error;
        Logging::LineHold lines;
    };

    std::unique_ptr<ComplexDataSet> readSet;
    std::exception_ptr fillError;
    Logging::LineHold fillLines;
    // The subsets prepared so far, in order (a deque: each one's held lines
    // stay in place as more are added).
    std::deque<Subset> subsets;
};

// Reads the sample; `ahead` also prepares every subset and holds the lines
// logged meanwhile. In turn, FinishSample prepares each subset before its
// phasing, as the log has always shown it.
std::unique_ptr<PreparedSample> PrepareSample(const CLI::Results& results, const BAM::DataSetDocument& input,
                                              uint64_t maxReads, std::shared_ptr<ReferenceSet> referenceSet,
                                              const std::optional<BarcodePair>& barcodePair, bool fastIndexing,
                                              bool ahead = false);

// Phasing, ranking, duplicates, chimeras and writing of a prepared sample.
void FinishSample(const CLI::Results& results, PreparedSample& sample, ResultWriters& writers);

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
