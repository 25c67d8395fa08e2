/*
 * Writes a run's outputs: the accepted and rejected consensus sequences as FASTQ, one summary CSV
 * row per written sequence, and per-sample input, locus, whitelist and optional subreads reports.
 * The constructor opens every file and writes the headers. WriteSubset then classes each result as
 * good, chimeric or noise first, and the input report reuses those classes. Good, chimera and
 * noise counts accumulate across samples in members that WriteInputReportTotals turns into the
 * closing All row. Every line is flushed as soon as it is written.
 */
#include "ResultWriters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "run/OutputPath.h"

namespace Quorin {
namespace Tarsel {
namespace {

// Floating values as the stream's default (general, six digits); a value
// that is not a number is written "nan" whatever its sign bit.
struct Num
{
    double value;
};

std::ostream& operator<<(std::ostream& out, Num n)
{
    if (std::isnan(n.value)) return out << "nan";
    return out << n.value;
}

// Ends a line and flushes, so each file is complete up to its last line.
std::ostream& EndLine(std::ostream& out) { return out << '\n' << std::flush; }

using Zmw = std::pair<std::string, uint64_t>;

// A read without a movie name keys on the empty string, so such reads with equal hole numbers
// count as one ZMW.
Zmw ZmwOf(const Data::ReadId& id)
{
    return {id.MovieName ? *id.MovieName : std::string{}, id.HoleNumber};
}

// Counts of molecules are 16-bit; a larger value wraps instead of being an
// undefined conversion.
int16_t ToCount(float value) { return static_cast<int16_t>(static_cast<int64_t>(value)); }

// std::round rounds halves away from zero, so 2.5 becomes 3.
int16_t Nearest(float value) { return ToCount(std::round(value)); }

// Opens an output truncating it. A file that cannot be opened is an error:
// the run would otherwise end with success and the file's rows lost.
void OpenOutput(std::ofstream& stream, const std::string& path)
{
    stream.open(path, std::ios::out | std::ios::trunc);
    if (!stream) throw std::runtime_error("could not open output file for writing: " + path);
}

}  // namespace

std::string SubreadsReportPath(const std::string& prefix,
                               const std::optional<std::string>& barcodeName)
{
    std::string path = prefix;
    if (barcodeName) {
        // A barcode name comes from the barcode file: it may not lead the
        // report out of the prefix's directory.
        std::string name = *barcodeName;
        // For example, barcode "bc1/bc2" with prefix "out" gives "out.bc1_bc2.csv".
        std::replace(name.begin(), name.end(), '/', '_');
        path += "." + name;
    }
    return path + ".csv";
}

ResultWriters::ResultWriters(const CLI::Results& results, bool guided)
{
    // Only the result and junk paths pass through ValidateOutputPath; the report paths are opened
    // as given.
    OpenOutput(resultStream_, ValidateOutputPath(results["result_file"].get<std::string>()));
    OpenOutput(junkStream_, ValidateOutputPath(results["junk_file"].get<std::string>()));
    OpenOutput(summaryStream_, results["report_file"].get<std::string>());
    OpenOutput(inputReportStream_, results["input_report_file"].get<std::string>());
    OpenOutput(locusReportStream_, results["locus_report_file"].get<std::string>());
    OpenOutput(whitelistReportStream_, results["whitelist_report_file"].get<std::string>());

    // The chimera columns appear only when chimera_filter is on and no_chimera_filter is off.
    chimeraColumns_ = results["chimera_filter"].get<bool>()
                          ? !results["no_chimera_filter"].get<bool>()
                          : false;
    minPredictedAccuracy_ = results["min_predicted_accuracy"].get<float>();
    takeN_ = results["take_n"].get<uint64_t>();
    // A take_n of 0 means no limit.
    if (takeN_ == 0) takeN_ = std::numeric_limits<uint64_t>::max();
    trimEnds_ = results["trim_ends"].get<uint64_t>();
    subreadsReportPrefix_ = results["subreads_report_prefix"].get<std::string>();
    guided_ = guided;

    // This column order must match the row written in WriteSequence, and guided runs insert
    // ReferenceGroup in both.
    summaryStream_ << (guided_ ? "BarcodeName,ReferenceGroup," : "BarcodeName,")
                   << "FastaName,CoarseCluster,Phase,TotalCoverage,SequenceLength,"
                      "PredictedAccuracy,ConsensusConverged,NoiseSequence,IsDuplicate,DuplicateOf"
                   << (chimeraColumns_
                           ? ",IsChimera,ChimeraScore,ParentSequenceA,ParentSequenceB,"
                             "CrossoverPosition"
                           : "");
    EndLine(summaryStream_);
    EndLine(inputReportStream_ << "Barcode,Good,Good(%),Chimera,Chimera(%),Noise,Noise(%)");
    EndLine(locusReportStream_ << "Barcode,Locus,ZMWs,Subreads");
    EndLine(whitelistReportStream_ << "Barcode,Locus,SubreadId");
}

void ResultWriters::WriteSubset(const std::vector<ConsensusResult>& results,
                                const std::vector<std::set<size_t>>& phased,
                                const ReportSample& sample)
{
    const auto classes = WriteSequences(results);
    WriteInputReport(results, classes, phased, sample);
    WriteLocusReport(sample);
    WriteWhitelistReport(sample);
    WriteSubreadsReport(results, sample);
}

std::map<std::string, char> ResultWriters::WriteSequences(
    const std::vector<ConsensusResult>& results)
{
    std::map<std::string, char> classes;
    uint64_t good = 0;
    for (const auto& result : results) {
        const bool belowMinimum =
            static_cast<double>(minPredictedAccuracy_) > result.PredictedAccuracy;
        const bool duplicate = !result.DuplicateOf.empty();
        const bool chimeric = result.ChimeraLabel && result.ChimeraLabel->IsChimera;

        // Chimeric wins over every other class. Only good results count toward takeN_, so with
        // take_n 2 the third result that would be good is written to the junk file as noise.
        char cls = Good;
        if (chimeric)
            cls = Chimeric;
        else if (good >= takeN_ || belowMinimum || duplicate)
            cls = Noise;
        // Classes are keyed by FASTA name, so a later result with the same name overwrites the
        // earlier class.
        classes[ConsensusResult::FastaName(result)] = cls;

        if (cls == Good) {
            WriteSequence(resultStream_, result, false, false);
            ++good;
        } else {
            WriteSequence(junkStream_, result, belowMinimum, duplicate);
        }
    }
    return classes;
}

void ResultWriters::WriteSequence(std::ostream& out, const ConsensusResult& result,
                                  bool belowMinimum, bool duplicate)
{
    const uint64_t length = result.Sequence.size();
    // A negative trim_ends is read as a huge count whose double can wrap
    // round to a small one: such a trim still leaves nothing to write.
    if (2 * trimEnds_ >= length || trimEnds_ >= length) return;
    const uint64_t kept = length - 2 * trimEnds_;

    const auto& qualities = result.QualityValues.Qualities;
    std::string qualityText;
    qualityText.reserve(qualities.size());
    for (const int32_t q : qualities)
        qualityText.push_back(static_cast<char>(std::min(std::max(q, 0), 93) + 33));
    // A quality list shorter than the sequence is cut as far as it goes.
    const std::string cutQualities =
        trimEnds_ < qualityText.size() ? qualityText.substr(trimEnds_, kept) : std::string{};
    const std::string cutSequence = result.Sequence.substr(trimEnds_, kept);
    const std::string name = ConsensusResult::FastaName(result);

    EndLine(out << '@' << name);
    EndLine(out << cutSequence);
    EndLine(out << '+');
    EndLine(out << cutQualities);

    summaryStream_ << result.BarcodeName << ',';
    if (guided_) summaryStream_ << result.ReferenceGroup << ',';
    // SequenceLength is the trimmed length, not the length of the consensus.
    summaryStream_ << name << ',' << result.CoarseCluster << ',' << result.Phase << ','
                   << result.TotalCoverage << ',' << cutSequence.size() << ','
                   << Num{result.PredictedAccuracy} << ',' << (result.Converged ? 1 : 0) << ','
                   << (belowMinimum ? 1 : 0) << ',' << (duplicate ? 1 : 0) << ','
                   << (duplicate ? result.DuplicateOf : std::string{"N/A"});
    if (chimeraColumns_) {
        // Every result carries a label when the columns are on; a missing
        // one is written as "not chimeric".
        const Consensus::ChimeraLabel label =
            result.ChimeraLabel ? *result.ChimeraLabel : Consensus::ChimeraLabel{name};
        summaryStream_ << ',' << (label.IsChimera ? 1 : 0) << ',' << Num{label.ChimeraScore}
                       << ',' << label.ParentSequenceA << ',' << label.ParentSequenceB << ','
                       << label.CrossoverPosition;
    }
    EndLine(summaryStream_);
}

void ResultWriters::WriteInputReport(const std::vector<ConsensusResult>& results,
                                     const std::map<std::string, char>& classes,
                                     const std::vector<std::set<size_t>>& phased,
                                     const ReportSample& sample)
{
    // Per ZMW: the summed read weight, and one vote per result that weights one of its phased
    // reads, filed under that result's class.
    struct Counts
    {
        float weight = 0.0f;
        uint64_t good = 0;
        uint64_t chimera = 0;
        uint64_t noise = 0;
    };
    std::map<Zmw, Counts> zmws;

    std::vector<std::string> names;
    names.reserve(results.size());
    for (const auto& result : results)
        names.push_back(ConsensusResult::FastaName(result));

    // The phased reads in order; an index beyond its sub-set is skipped.
    std::vector<const Data::ReadId*> phasedReads;
    for (size_t i = 0; i < phased.size() && i < sample.Subsets.size(); ++i) {
        const auto& sampled = sample.Subsets[i].SampledReadIds;
        for (const size_t k : phased[i])
            if (k < sampled.size()) phasedReads.push_back(&sampled[k]);
    }

    for (const Data::ReadId* id : phasedReads) {
        // A result absent from classes counts as noise.
        Counts& counts = zmws[ZmwOf(*id)];
        const std::string text = id->ToString();
        for (size_t r = 0; r < results.size(); ++r) {
            if (!results[r].ReadWeights) continue;
            const auto found = results[r].ReadWeights->find(text);
            if (found == results[r].ReadWeights->end()) continue;
            counts.weight += found->second;
            const auto cls = classes.find(names[r]);
            const char c = cls == classes.end() ? Noise : cls->second;
            if (c == Good)
                ++counts.good;
            else if (c == Chimeric)
                ++counts.chimera;
            else
                ++counts.noise;
        }
    }
    // A second pass, so that a ZMW whose phased reads got no weight from any result gets one noise
    // vote per such read.
    for (const Data::ReadId* id : phasedReads) {
        Counts& counts = zmws[ZmwOf(*id)];
        if (counts.weight == 0.0f) ++counts.noise;
    }

    float chimeraSum = 0.0f;
    float noiseSum = 0.0f;
    // Each ZMW adds its chimera and noise shares of its own votes. For example, 3 good and 1 noise
    // votes add 0.25 to noiseSum.
    for (const auto& entry : zmws) {
        const Counts& c = entry.second;
        const uint64_t total = c.good + c.chimera + c.noise;
        if (total == 0) continue;
        chimeraSum += static_cast<float>(c.chimera) / static_cast<float>(total);
        noiseSum += static_cast<float>(c.noise) / static_cast<float>(total);
    }

    // With no phased reads, n is 0 and all three percentages are not a number, which Num writes as
    // "nan".
    const float n = static_cast<float>(zmws.size());
    const int16_t noise = Nearest(noiseSum);
    const int16_t chimera = Nearest(chimeraSum);
    // Bad is rounded from the total, not summed from the rounded parts. For example, chimeraSum
    // 0.5 and noiseSum 0.5 give chimera 1, noise 1 and bad 1, so the three counts add up to n + 1.
    const int16_t bad = Nearest(chimeraSum + noiseSum);
    const int16_t good = ToCount(n - static_cast<float>(bad));
    const float goodPercent = (n - static_cast<float>(bad)) * 100.0f / n;
    const float chimeraPercent = static_cast<float>(chimera) * 100.0f / n;
    const float noisePercent = static_cast<float>(noise) * 100.0f / n;

    goodTotal_ += static_cast<uint64_t>(static_cast<int64_t>(good));
    chimeraTotal_ += static_cast<uint64_t>(static_cast<int64_t>(chimera));
    noiseTotal_ += static_cast<uint64_t>(static_cast<int64_t>(noise));

    inputReportStream_ << sample.BarcodeName << ',' << good << ',' << Num{goodPercent} << ','
                       << chimera << ',' << Num{chimeraPercent} << ',' << noise << ','
                       << Num{noisePercent};
    EndLine(inputReportStream_);
}

void ResultWriters::WriteInputReportTotals()
{
    // Each All percentage is taken over the counts summed across every sample written so far.
    const float sum = static_cast<float>(goodTotal_ + chimeraTotal_ + noiseTotal_);
    const auto percent = [sum](uint64_t count) {
        return Num{static_cast<double>(static_cast<float>(count * 100) / sum)};
    };
    inputReportStream_ << "All," << goodTotal_ << ',' << percent(goodTotal_) << ','
                       << chimeraTotal_ << ',' << percent(chimeraTotal_) << ',' << noiseTotal_
                       << ',' << percent(noiseTotal_);
    EndLine(inputReportStream_);
}

void ResultWriters::WriteLocusReport(const ReportSample& sample)
{
    uint64_t zmwSum = 0;
    uint64_t readSum = 0;
    for (const auto& subset : sample.Subsets) {
        std::set<Zmw> zmws;
        // The locus report counts offered reads, and the distinct ZMWs among them, for each
        // sub-set.
        for (const auto& id : subset.OfferedReadIds)
            zmws.insert(ZmwOf(id));
        zmwSum += zmws.size();
        readSum += subset.OfferedReadIds.size();
        locusReportStream_ << sample.BarcodeName << ',' << subset.Name << ',' << zmws.size() << ','
                           << subset.OfferedReadIds.size();
        EndLine(locusReportStream_);
    }
    // The All row is written only when the sample has more than one sub-set.
    if (sample.Subsets.size() > 1) {
        locusReportStream_ << sample.BarcodeName << ",All," << zmwSum << ',' << readSum;
        EndLine(locusReportStream_);
    }
}

void ResultWriters::WriteWhitelistReport(const ReportSample& sample)
{
    for (const auto& subset : sample.Subsets)
        for (const auto& id : subset.OfferedReadIds) {
            whitelistReportStream_ << sample.BarcodeName << ',' << subset.Name << ',' << id;
            EndLine(whitelistReportStream_);
        }
}

void ResultWriters::WriteSubreadsReport(const std::vector<ConsensusResult>& results,
                                        const ReportSample& sample)
{
    // Nothing is written, not even a header, when there are no results or no prefix is set.
    if (results.empty() || subreadsReportPrefix_.empty()) return;

    std::ofstream out;
    // The barcode name goes into the file name only for barcoded samples; otherwise each sample
    // reopens the same prefix.csv and truncates it.
    OpenOutput(out, SubreadsReportPath(subreadsReportPrefix_,
                                       sample.IsBarcoded ? std::optional{sample.BarcodeName}
                                                         : std::nullopt));

    out << "SubreadId";
    for (const auto& result : results)
        out << ',' << ConsensusResult::FastaName(result);
    EndLine(out);

    // One row per sampled read across all sub-sets, holding the read's weight in each result, 0
    // where a result does not weight it.
    for (const auto& subset : sample.Subsets)
        for (const auto& id : subset.SampledReadIds) {
            const std::string text = id.ToString();
            out << text;
            for (const auto& result : results) {
                float weight = 0.0f;
                if (result.ReadWeights) {
                    const auto found = result.ReadWeights->find(text);
                    if (found != result.ReadWeights->end()) weight = found->second;
                }
                out << ',' << Num{weight};
            }
            EndLine(out);
        }
}

}  // namespace Tarsel
}  // namespace Quorin
