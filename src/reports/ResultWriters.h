#pragma once

// Reports, the last stage: takes every sample's ranked ConsensusResults with
// its read set; gives the result and junk FASTQ files and the CSV reports.
// Called by run/, which opens the writers once and hands over each sample.

// The output files of a run: the result and junk FASTQ files and the CSV
// reports, with the classification of every consensus as good, chimeric or
// noise.

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <quorin/cli/Results.h>
#include <quorin/data/ReadId.h>

#include "phasing/Consensus.h"

namespace Quorin {
namespace Tarsel {

class ComplexDataSet;

// What the reports need of one sample's read set.
struct ReportSubset
{
    std::string Name;                           // locus name
    std::vector<Data::ReadId> OfferedReadIds;   // every read handed to the sub-set
    std::vector<Data::ReadId> SampledReadIds;   // the kept reads, by index
};

struct ReportSample
{
    std::string BarcodeName;  // "0" without a barcode pair
    bool IsBarcoded = false;
    std::vector<ReportSubset> Subsets;
};

// The subread report of a sample: prefix + ".csv", or prefix + "." + the
// barcode pair's name + ".csv" for a barcoded sample ('/' in the name
// becomes '_', so that a name cannot lead out of the prefix's directory).
std::string SubreadsReportPath(const std::string& prefix,
                               const std::optional<std::string>& barcodeName);

class ResultWriters
{
public:
    // Result classes.
    static constexpr char Good = 'G';
    static constexpr char Chimeric = 'C';
    static constexpr char Noise = 'N';

    // Validates the two sequence-file names, opens all six files (truncating)
    // and writes the CSV headers. A file that cannot be opened throws
    // std::runtime_error "could not open output file for writing: " and its name.
    ResultWriters(const CLI::Results& results, bool guided);

    ResultWriters(const ResultWriters&) = delete;
    ResultWriters& operator=(const ResultWriters&) = delete;

    // Everything of one sample, the results in their final order; `phased`
    // holds, per sub-set, the indices of the reads eligible for phasing.
    void WriteSubset(const std::vector<ConsensusResult>& results,
                     const std::vector<std::set<size_t>>& phased, const ComplexDataSet& dataSet);
    void WriteSubset(const std::vector<ConsensusResult>& results,
                     const std::vector<std::set<size_t>>& phased, const ReportSample& sample);

    std::map<std::string, char> WriteSequences(const std::vector<ConsensusResult>& results);
    void WriteSequence(std::ostream& out, const ConsensusResult& result, bool belowMinimum,
                       bool duplicate);

    void WriteInputReport(const std::vector<ConsensusResult>& results,
                          const std::map<std::string, char>& classes,
                          const std::vector<std::set<size_t>>& phased, const ReportSample& sample);
    void WriteInputReportTotals();
    void WriteLocusReport(const ReportSample& sample);
    void WriteWhitelistReport(const ReportSample& sample);
    void WriteSubreadsReport(const std::vector<ConsensusResult>& results,
                             const ReportSample& sample);

private:
    std::ofstream resultStream_;
    std::ofstream junkStream_;
    std::ofstream summaryStream_;
    std::ofstream inputReportStream_;
    std::ofstream locusReportStream_;
    std::ofstream whitelistReportStream_;
    bool chimeraColumns_;
    float minPredictedAccuracy_;
    uint64_t takeN_;
    uint64_t trimEnds_;
    std::string subreadsReportPrefix_;
    bool guided_;
    uint64_t goodTotal_ = 0;
    uint64_t chimeraTotal_ = 0;
    uint64_t noiseTotal_ = 0;
};

}  // namespace Tarsel
}  // namespace Quorin
