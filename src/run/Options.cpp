/*
 * Defines every command-line option of two programs, a plain one and a guided one, and builds each
 * program's help interface and tool contract from them. Every definition is made once in the
 * Definitions object that Defs returns. The Add* functions, which add groups to the help
 * interface, and the Register* functions, which list options in the contract's task, both point
 * into that object. CreateInterface reads a ProgramIdentity and picks the guided or plain groups,
 * inputs and outputs; CreatePlainInterface and CreateGuidedInterface only fill in that identity.
 * NumThreads chooses the worker count from the resolved contract or from the num_threads option.
 */
#include "Options.h"

#include <initializer_list>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include <quorin/cli/Option.h>
#include <quorin/cli/PositionalArg.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/Version.h>

#include "TarselVersion.h"
#include "common/ThreadCount.h"

namespace Quorin {
namespace Tarsel {
namespace {

using CLI::OptionDefinition;

// Builds a definition from the five fields every option here sets, passing an empty JSON value and
// 0 for the last two.
OptionDefinition Def(const std::string& id, std::vector<std::string> names,
                     const std::string& displayName, const std::string& description,
                     nlohmann::json defaultValue)
{
    return OptionDefinition{id,          std::move(names), displayName, description,
                            defaultValue, nlohmann::json(), 0};
}

// Defaults that are single-precision constants are stored widened, so the
// printed default is the float's exact value.
double Single(float value) { return static_cast<double>(value); }

// Every definition of both programs, made once.
struct Definitions
{
    // General
    OptionDefinition RngSeed = Def("rng_seed", {"rngSeed"}, "Random Number Generator Seed",
                                   "RNG seed, modulates reservoir filtering of reads.", 42);
    // The two index options work as a pair read by UseQuorinIndices: indices are used when every
    // BAM file has one and ignore_bam_index is off.
    OptionDefinition GenerateBamIndex =
        Def("generate_bam_index", {"generateBamIndex"}, "Generate Quorin BAM Indices",
            "Generate Quorin indicies (*.qri) for BAM files that don't have them.", false);
    OptionDefinition IgnoreBamIndex =
        Def("ignore_bam_index", {"ignoreBamIndex"}, "Ignore Quorin BAM Indices",
            "Ignore Quorin indicies (*.qri) for BAM files if they exist.", false);
    // The default -1 falls under the description's "<= 0" case; NumThreads passes the value to
    // EffectiveThreadCount unless the run comes from a resolved tool contract.
    OptionDefinition NumThreadsOpt =
        Def("num_threads", {"numThreads", "n"}, "Number of Threads",
            "Number of threads to use, <= 0 means autodetection.", -1);
    // The short names "M" and "m" differ only in case: M sets the model path and m the override.
    OptionDefinition ModelPath =
        Def("model_path", {"M", "modelPath"}, "Model(s) Path",
            "Path to a model file or directory containing model files.", "");
    OptionDefinition ModelSpec =
        Def("model_spec", {"m", "modelSpec"}, "Model Override",
            "Name of chemistry or model to use, overriding default selection.", "");

    // Barcodes
    OptionDefinition Barcodes =
        Def("barcodes", {"b", "barcodes"}, "Barcode Fasta File",
            "Fasta file of the barcode sequences used, overwriting any names in the DataSet. "
            "NOTE: Only used to find barcode names",
            "");
    OptionDefinition MinBarcodeScore =
        Def("min_barcode_score", {"minBarcodeScore"}, "Minimum Barcode Score",
            "Minimum average barcode score to require of subreads.", 26);
    // Together with full_length_preference and full_length_clustering, this option makes
    // CheckFullLengthInput require barcoded input.
    OptionDefinition FullLength =
        Def("full_length", {"fullLength"}, "Filter Input Reads by Presence of Both Flanking Barcodes",
            "Filter input reads by presence of both flanking barcodes.", false);
    OptionDefinition DoBc =
        Def("do_bc", {"doBc"}, "Barcode Name or Index Pairs",
            "Comma-separated list of barcode pairs to analyze, either by name, such as "
            "'lbc1--lbc1', or by index, such as '0--0'.",
            "");
    OptionDefinition IgnoreBc = Def("ignore_bc", {"ignoreBc"}, "Disable Barcode Filtering",
                                    "Disable barcode filtering and treat all data as one sample.",
                                    false);

    // Data filtering
    OptionDefinition MinLength = Def("min_length", {"l", "minLength"}, "Minimum Subread Length",
                                     "Minimum length of input reads.", 3000);
    // Same id and names as MinLength but with a lower default (800 instead of 3000); a data
    // filtering group holds one of the two, so each interface has a single min_length.
    OptionDefinition LowMinLength = Def("min_length", {"l", "minLength"}, "Minimum Subread Length",
                                        "Minimum length of input reads.", 800);
    OptionDefinition MaxLength = Def("max_length", {"L", "maxLength"}, "Maximum Subread Length",
                                     "Maximum length of input reads, set 0 to disable.", 0);
    OptionDefinition MinReadScore = Def("min_read_score", {"s", "minReadScore"}, "Minimum ReadScore",
                                        "Minimum read score of input reads.", 0.75);
    OptionDefinition MinSnr =
        Def("min_snr", {"minSnr"}, "Minimum SNR", "Minimum SNR of input reads.", 3.75);
    // Only the plain program's help group lists cluster_guide; the guided program takes its guide
    // as the GUIDE positional argument, and neither tool contract lists this option.
    OptionDefinition ClusterGuide =
        Def("cluster_guide", {"g", "clusterGuide"}, "Cluster-Guide File",
            "Path to a fasta file of sequences to use for guided clustering", "");
    OptionDefinition MinGuideScore =
        Def("min_guide_score", {"minGuideScore"}, "Minimum Cluster Guide Score",
            "Minimum score of a query alignment to the cluster guide", 50);
    OptionDefinition MinGuideSpan = Def("min_guide_span", {"minGuideSpan"}, "Minimum Guide Span",
                                        "Minimum span of a query alignment to the cluster guide", 500);
    // The default is the text "None", not an empty string.
    OptionDefinition Whitelist =
        Def("whitelist", {"whitelist"}, "Subread/ZMW Whitelist",
            "A file of ReadIds, as either Text or Fasta, to allow from the input file.", "None");

    // Coarse clustering
    OptionDefinition MaxReadsPlain =
        Def("max_reads", {"r", "maxReads"}, "Maximum Reads",
            "Maximum number of input reads to cluster per barcode.", 2000);
    // Same id and names as MaxReadsPlain; only the default differs (1000 here against 2000), and
    // AddClusteringGroup and RegisterClustering take whichever one the program needs.
    OptionDefinition MaxReadsGuided =
        Def("max_reads", {"r", "maxReads"}, "Maximum Reads",
            "Maximum number of input reads to cluster per barcode.", 1000);
    OptionDefinition MaxClusteringReads =
        Def("max_clustering_reads", {"c", "maxClusteringReads"}, "Maximum Clustering Reads",
            "Maximum number of input reads to cluster per barcode.", 400);
    OptionDefinition FullLengthPreference =
        Def("full_length_preference", {"fullLengthPreference"}, "Prefer Full-Length Reads",
            "Prefer full-length subreads when clustering", false);
    // Both full-length clustering options feed the same barcoded-input check as full_length.
    OptionDefinition FullLengthClustering =
        Def("full_length_clustering", {"fullLengthClustering"}, "Clustering With Full-Length Reads",
            "Only use full-length subreads when clustering", false);
    OptionDefinition ClusterInflation =
        Def("cluster_inflation", {"clusterInflation"}, "Cluster Inflation Factor",
            "Markov Clustering inflation parameter.", 2.0);
    // Single widens 0.001f, so the default shown is the float's value, about 0.0010000000475,
    // rather than 0.001.
    OptionDefinition ClusterLoopWeight =
        Def("cluster_loop_weight", {"clusterLoopWeight"}, "Cluster Loop Weight",
            "Markov Clustering loop weight parameter.", Single(0.001f));
    OptionDefinition SkipRate =
        Def("skip_rate", {"skipRate"}, "Subread Skip Rate",
            "Skip some high-scoring alignments to disperse the cluster more.", 0.0);
    OptionDefinition MinClusterSize =
        Def("min_cluster_size", {"minClusterSize"}, "Minimum Cluster Size",
            "Minimum number reads supporting a cluster before it is reported.", 20);
    OptionDefinition DoCluster =
        Def("do_cluster", {"doCluster"}, "Do Cluster", "Only analyze one specified", -1);
    // Clustering, Phasing and ChimeraFilter each have a negative twin that defaults to false; the
    // tool contract lists only the positive one of each pair.
    OptionDefinition Clustering =
        Def("clustering", {"Clustering"}, "Clustering", "Enable the coarse clustering", true);
    OptionDefinition NoClustering = Def("no_clustering", {"noClustering"}, "No Clustering",
                                        "Disable the coarse clustering", false);

    // Fine phasing
    OptionDefinition IgnoreEnds =
        Def("ignore_ends", {"i", "ignoreEnds"}, "Ignore End-Bases",
            "When splitting, ignore N bases at the ends. Use to prevent excessive splitting "
            "caused by degenerate primers.",
            0);
    OptionDefinition MaxPhasingReads =
        Def("max_phasing_reads", {"maxPhasingReads"}, "Maximum Phasing Reads",
            "Maximum number of reads to use for phasing/consensus.", 500);
    OptionDefinition MinQScore =
        Def("min_q_score", {"minQScore"}, "Minimum Mutation Q-Score",
            "Minimum score to require of mutations  used for phasing.", 20.0);
    OptionDefinition MinPrevalence =
        Def("min_prevalence", {"minPrevalence"}, "Minimum Mutation Prevalence",
            "Minimum prevalence to require of mutations used for phasing.", Single(0.09f));
    OptionDefinition MinSplitReads =
        Def("min_split_reads", {"minSplitReads"}, "Minimum Allele/Haplotype Reads",
            "Minimum number reads favoring the minor phase required to split a haplotype.", 20);
    OptionDefinition MinSplitFraction =
        Def("min_split_fraction", {"minSplitFraction"}, "Minimum Allele/Haplotype Read Fraction",
            "Minimum fraction of reads favoring the minor phase required to split a haplotype.",
            Single(0.1f));
    OptionDefinition MinSplitScore =
        Def("min_split_score", {"minSplitScore"}, "Minimum Allele/Haplotype Score",
            "Global likelihood improvement required to split a haplotype.", 500.0);
    OptionDefinition MinZScore =
        Def("min_z_score", {"minZScore"}, "Minimum Z-Score",
            "Minimum ZScore to allow before adding a read to a haplotype.", -10.0);
    OptionDefinition Phasing =
        Def("phasing", {"Phasing"}, "Phasing", "Enable the fine phasing step.", true);
    // Shown in the help group beside phasing but left out of the contract's fine phasing options.
    OptionDefinition NoPhasing =
        Def("no_phasing", {"noPhasing"}, "No Phasing", "Disable the fine phasing step.", false);

    // Post-processing
    OptionDefinition TakeN =
        Def("take_n", {"takeN"}, "Take Top N Sequences",
            "Report only the top N consensus sequences for each barcode, set <1 to disable.", 0);
    OptionDefinition TrimEnds = Def("trim_ends", {"t", "trimEnds"}, "Trim Sequence Ends",
                                    "Trim N bases from each end of each consensus.", 0);
    OptionDefinition MinPredictedAccuracy =
        Def("min_predicted_accuracy", {"minPredictedAccuracy"}, "Minimum Predicted Accuracy",
            "Minimum predicted consensus accuracy below which a consensus is called 'noise'.",
            Single(0.95f));
    // A double default, so it is stored as written, unlike the float defaults passed through
    // Single.
    OptionDefinition ChimeraScoreThreshold =
        Def("chimera_score_threshold", {"chimeraScoreThreshold"}, "Chimera Score Threshold",
            "Minimum score to consider a sequence chimeric.", 1.0);
    OptionDefinition ChimeraFilter =
        Def("chimera_filter", {"ChimeraFilter"}, "Chimera Filter",
            "Activate the chimera filter and separate chimeric consensus outputs", true);
    OptionDefinition NoChimeraFilter =
        Def("no_chimera_filter", {"noChimeraFilter"}, "No Chimera Filter",
            "Deactivate the chimera filter and output all consensus", false);

    // Results
    OptionDefinition LogFile = Def("log_file", {"logFile"}, "Log Filename",
                                   "Output file to write logging information to", "");
    // The four FASTQ and CSV defaults here match the contract's output default names with an
    // extension added, e.g. "amplicon_analysis" and "amplicon_analysis.fastq".
    OptionDefinition ResultFile = Def("result_file", {"resultFile"}, "Result Filename",
                                      "Output file for high-quality results.",
                                      "amplicon_analysis.fastq");
    OptionDefinition JunkFile = Def("junk_file", {"junkFile"}, "Junk Filename",
                                    "Output file for low-quality or chimeric results.",
                                    "amplicon_analysis_chimeras_noise.fastq");
    OptionDefinition ReportFile = Def("report_file", {"reportFile"}, "Report Filename",
                                      "Output file for summary report.",
                                      "amplicon_analysis_summary.csv");
    OptionDefinition InputReportFile =
        Def("input_report_file", {"inputReportFile"}, "Input Molecule Report Filename",
            "Output estimates of input PCR quality based on subread mappings",
            "amplicon_analysis_input.csv");
    OptionDefinition LocusReportFile =
        Def("locus_report_file", {"locusReportFile"}, "Locus Report Filename",
            "Output estimates of sample mixture based on ZMW/subread mappings",
            "amplicon_analysis_per_locus.csv");
    // The tool contract declares no output for the whitelist report.
    OptionDefinition WhitelistReportFile =
        Def("whitelist_report_file", {"whitelistReportFile"}, "Whitelist Report Filename",
            "Output barcode/locus mappings for each subread seen", "amplicon_analysis_whitelist.csv");
    // A prefix, not a file: SubreadsReportPath adds ".csv", or "." plus the barcode name plus
    // ".csv", e.g. "amplicon_analysis_subreads.lbc1--lbc1.csv" for a sample named lbc1--lbc1.
    OptionDefinition SubreadsReportPrefix =
        Def("subreads_report_prefix", {"subreadsReportPrefix"}, "Subreads Report Filename Prefix",
            "Output prefix for subreads report.", "amplicon_analysis_subreads");
};

// A function-local static, so the definitions are built once, on the first call, and the language
// initializes it only once even if several threads make that first call together.
const Definitions& Defs()
{
    static const Definitions definitions;
    return definitions;
}

// Built before main, like every other option table of the process, after the
// registration of the consensus models (which runs once however often asked).
[[maybe_unused]] const bool modelsRegistered =
    Consensus::ModelRegistry::RegisterBuiltins(&modelsRegistered);
// Within this file, namespace-scope variables are initialized in the order written, so the models
// are registered before Defs builds the definitions.
[[maybe_unused]] const Definitions& startupDefinitions = Defs();

using DefList = std::initializer_list<const OptionDefinition*>;

// Converts each definition to a CLI::Option in list order and adds them all as one group under the
// given title.
void AddGroup(CLI::Interface& interface, const std::string& title, DefList definitions)
{
    std::vector<CLI::Option> options;
    options.reserve(definitions.size());
    for (const OptionDefinition* d : definitions)
        options.push_back(OptionDefinition::ToOption(*d));
    interface.AddOptionGroup(title, options);
}

// Adds each definition's id with its display name to the task's options; unlike AddGroup, it
// passes no description or default.
void Register(CLI::ToolContract::TaskSpec& task, DefList definitions)
{
    for (const OptionDefinition* d : definitions)
        task.options.emplace(d->id, d->displayName);
}

// The three data filtering adders share this title as alternatives, and CreateInterface calls one
// of them for each interface.
const char* const kDataFiltering = "Data Filtering Options";
const char* const kCoarseClustering = "Coarse Clustering Options";

}  // namespace

// Built once, on the first call: "qrtarsel", the program's version and commit, a bar, then the
// consensus library's version and commit, e.g. "qrtarsel V (commit C) | mirelle W (commit D)".
const std::string& TarselVersionText()
{
    static const std::string text = "qrtarsel " + TarselVersion() + " (commit " +
                                    TarselCommitId() + ") | mirelle " +
                                    Consensus::MirelleVersion() + " (commit " +
                                    Consensus::MirelleCommitId() + ")";
    return text;
}

// Each Add*Options function takes its definitions from the shared Defs and adds them as one group.
void AddGeneralOptions(CLI::Interface& interface)
{
    const auto& d = Defs();
    AddGroup(interface, "General Options",
             {&d.RngSeed, &d.GenerateBamIndex, &d.IgnoreBamIndex, &d.NumThreadsOpt, &d.ModelPath,
              &d.ModelSpec});
}

void AddBarcodeOptions(CLI::Interface& interface)
{
    const auto& d = Defs();
    AddGroup(interface, "Barcode Options",
             {&d.Barcodes, &d.MinBarcodeScore, &d.FullLength, &d.DoBc, &d.IgnoreBc});
}

// The plain data filtering group; it differs from the guided group only by cluster_guide.
void AddDataFilteringOptions(CLI::Interface& interface)
{
    const auto& d = Defs();
    AddGroup(interface, kDataFiltering,
             {&d.MinLength, &d.MaxLength, &d.MinReadScore, &d.MinSnr, &d.ClusterGuide,
              &d.MinGuideScore, &d.MinGuideSpan, &d.Whitelist});
}

void AddGuidedDataFilteringOptions(CLI::Interface& interface)
{
    const auto& d = Defs();
    AddGroup(interface, kDataFiltering,
             {&d.MinLength, &d.MaxLength, &d.MinReadScore, &d.MinSnr, &d.MinGuideScore,
              &d.MinGuideSpan, &d.Whitelist});
}

// Like the guided group, but with LowMinLength, so min_length defaults to 800 and cluster_guide is
// absent.
void AddLowMinLengthDataFilteringOptions(CLI::Interface& interface)
{
    const auto& d = Defs();
    AddGroup(interface, kDataFiltering,
             {&d.LowMinLength, &d.MaxLength, &d.MinReadScore, &d.MinSnr, &d.MinGuideScore,
              &d.MinGuideSpan, &d.Whitelist});
}

namespace {
// Both programs share the clustering group; only the max_reads definition passed in, and so its
// default, differs.
void AddClusteringGroup(CLI::Interface& interface, const OptionDefinition& maxReads)
{
    const auto& d = Defs();
    AddGroup(interface, kCoarseClustering,
             {&maxReads, &d.MaxClusteringReads, &d.FullLengthPreference, &d.FullLengthClustering,
              &d.ClusterInflation, &d.ClusterLoopWeight, &d.SkipRate, &d.MinClusterSize,
              &d.DoCluster, &d.Clustering, &d.NoClustering});
}

// The contract lists five of the eleven clustering options shown in help: max_reads,
// max_clustering_reads, the inflation and loop weight, and clustering.
void RegisterClustering(CLI::ToolContract::TaskSpec& task, const OptionDefinition& maxReads)
{
    const auto& d = Defs();
    Register(task, {&maxReads, &d.MaxClusteringReads, &d.ClusterInflation, &d.ClusterLoopWeight,
                    &d.Clustering});
}
}  // namespace

void AddCoarseClusteringOptions(CLI::Interface& interface)
{
    AddClusteringGroup(interface, Defs().MaxReadsPlain);
}

void AddGuidedCoarseClusteringOptions(CLI::Interface& interface)
{
    AddClusteringGroup(interface, Defs().MaxReadsGuided);
}

void AddFinePhasingOptions(CLI::Interface& interface)
{
    const auto& d = Defs();
    AddGroup(interface, "Fine Phasing Options",
             {&d.IgnoreEnds, &d.MaxPhasingReads, &d.MinQScore, &d.MinPrevalence, &d.MinSplitReads,
              &d.MinSplitFraction, &d.MinSplitScore, &d.MinZScore, &d.Phasing, &d.NoPhasing});
}

void AddPostProcessingOptions(CLI::Interface& interface)
{
    const auto& d = Defs();
    AddGroup(interface, "Post-Processing Options",
             {&d.TakeN, &d.TrimEnds, &d.MinPredictedAccuracy, &d.ChimeraScoreThreshold,
              &d.ChimeraFilter, &d.NoChimeraFilter});
}

void AddResultOptions(CLI::Interface& interface)
{
    const auto& d = Defs();
    AddGroup(interface, "Result Options",
             {&d.LogFile, &d.ResultFile, &d.JunkFile, &d.ReportFile, &d.InputReportFile,
              &d.LocusReportFile, &d.WhitelistReportFile, &d.SubreadsReportPrefix});
}

// The contract lists the seed, the model choice and the post-processing options together here;
// there is no separate post-processing list, and the index and thread options are not listed.
void RegisterGeneralTaskOptions(CLI::ToolContract::TaskSpec& task)
{
    const auto& d = Defs();
    Register(task, {&d.RngSeed, &d.ModelPath, &d.ModelSpec, &d.TakeN, &d.TrimEnds,
                    &d.MinPredictedAccuracy, &d.ChimeraScoreThreshold, &d.ChimeraFilter});
}

void RegisterBarcodeTaskOptions(CLI::ToolContract::TaskSpec& task)
{
    const auto& d = Defs();
    Register(task, {&d.Barcodes, &d.MinBarcodeScore, &d.FullLength, &d.DoBc, &d.IgnoreBc});
}

// The plain contract lists only the length, read score and SNR filters; the guided lists add the
// two guide thresholds, and none of them lists the whitelist.
void RegisterDataFilteringTaskOptions(CLI::ToolContract::TaskSpec& task)
{
    const auto& d = Defs();
    Register(task, {&d.MinLength, &d.MaxLength, &d.MinReadScore, &d.MinSnr});
}

void RegisterGuidedDataFilteringTaskOptions(CLI::ToolContract::TaskSpec& task)
{
    const auto& d = Defs();
    Register(task, {&d.MinLength, &d.MaxLength, &d.MinReadScore, &d.MinSnr, &d.MinGuideScore,
                    &d.MinGuideSpan});
}

void RegisterLowMinLengthDataFilteringTaskOptions(CLI::ToolContract::TaskSpec& task)
{
    const auto& d = Defs();
    Register(task, {&d.LowMinLength, &d.MaxLength, &d.MinReadScore, &d.MinSnr, &d.MinGuideScore,
                    &d.MinGuideSpan});
}

void RegisterCoarseClusteringTaskOptions(CLI::ToolContract::TaskSpec& task)
{
    RegisterClustering(task, Defs().MaxReadsPlain);
}

void RegisterGuidedCoarseClusteringTaskOptions(CLI::ToolContract::TaskSpec& task)
{
    RegisterClustering(task, Defs().MaxReadsGuided);
}

// Six of the ten fine phasing options are listed; min_q_score, min_prevalence, min_z_score and
// no_phasing are left out.
void RegisterFinePhasingTaskOptions(CLI::ToolContract::TaskSpec& task)
{
    const auto& d = Defs();
    Register(task, {&d.IgnoreEnds, &d.MaxPhasingReads, &d.MinSplitReads, &d.MinSplitFraction,
                    &d.MinSplitScore, &d.Phasing});
}

// All eight result options are listed, including the two reports that have no contract output.
void RegisterResultTaskOptions(CLI::ToolContract::TaskSpec& task)
{
    const auto& d = Defs();
    Register(task, {&d.LogFile, &d.ResultFile, &d.JunkFile, &d.ReportFile, &d.InputReportFile,
                    &d.LocusReportFile, &d.WhitelistReportFile, &d.SubreadsReportPrefix});
}

namespace {

// What differs between the two programs' interfaces.
struct ProgramIdentity
{
    // The program's name, given to the interface.
    const char* name;
    // Passed as the interface's alternative tool contract name.
    const char* contractName;
    // The one-line description; CreateInterface appends a newline to it.
    const char* sentence;
    // Selects the guide positional argument, the guided filtering and clustering groups, the
    // ReferenceSet input and the per-locus output.
    bool guided;
    // The id the contract's task is created with.
    const char* taskId;
};

// Assembles the help, version, verbose and log-level options, the positional arguments, seven
// option groups, and a tool contract whose inputs, outputs and option lists follow id.guided.
CLI::Interface CreateInterface(const ProgramIdentity& id)
{
    using namespace CLI::ToolContract;

    // Both sentences end in ". ", so the description ends with ". " followed by the newline.
    CLI::Interface interface{id.name, std::string{id.sentence} + "\n", TarselVersionText()};
    interface.AlternativeToolContractName(id.contractName);

    interface.AddHelpOption(CLI::Option::DefaultHelpOption());
    interface.AddVersionOption(CLI::Option::DefaultVersionOption());
    interface.AddVerboseOption(CLI::Option::DefaultVerboseOption());
    interface.AddLogLevelOption(CLI::Option::DefaultLogLevelOption());

    const CLI::PositionalArg input{"input", "Input file.", "INPUT"};
    // The guide comes first: a guided call gives GUIDE, then INPUT.
    if (id.guided)
        interface.AddPositionalArguments({{"guide", "Guide file.", "GUIDE"}, input});
    else
        interface.AddPositionalArguments({input});

    AddGeneralOptions(interface);
    AddBarcodeOptions(interface);
    if (id.guided) {
        AddGuidedDataFilteringOptions(interface);
        AddGuidedCoarseClusteringOptions(interface);
    } else {
        AddDataFilteringOptions(interface);
        AddCoarseClusteringOptions(interface);
    }
    AddFinePhasingOptions(interface);
    AddPostProcessingOptions(interface);
    AddResultOptions(interface);

    TaskSpec task{id.taskId};
    if (id.guided)
        task.inputTypes.push_back({"reference_set", "ReferenceSet", "Fasta guide-file ReferenceSet",
                                   "Quorin.DataSet.ReferenceSet"});
    task.inputTypes.push_back({"subread_set", "SubreadSet", "Subread DataSet or .bam file",
                               "Quorin.DataSet.SubreadSet"});

    task.outputTypes = {
        {"result_fastq", "Consensus Sequences", "Amplicon consensus sequences in FASTQ format",
         "Quorin.FileTypes.Fastq", "amplicon_analysis"},
        {"junk_fastq", "Chimeric/Noise Consensus Sequences",
         "Chimeric/Noise amplicon consensus sequences in FASTQ format", "Quorin.FileTypes.Fastq",
         "amplicon_analysis_chimeras_noise"},
        {"summary_csv", "Consensus Sequence Statistics CSV",
         "Metadata for all resulting fastq sequences", "Quorin.FileTypes.csv",
         "amplicon_analysis_summary"},
        {"input_csv", "Input Molecule Report CSV", "Per-barcode PCR quality estimates",
         "Quorin.FileTypes.csv", "amplicon_analysis_input"}};
    // Each output's index points at the option whose value names its file: 0 the result FASTQ, 1
    // the junk FASTQ, 2 the summary, 3 the input report.
    task.outputFileOptions = {
        {0, "result_file"}, {1, "junk_file"}, {2, "report_file"}, {3, "input_report_file"}};
    if (id.guided) {
        task.outputTypes.push_back({"locus_csv", "Per-Locus Report CSV",
                                    "Per-locus sample mixture estimates", "Quorin.FileTypes.csv",
                                    "amplicon_analysis_per_locus"});
        // The guided program's per-locus report takes index 4, after the four shared outputs.
        task.outputFileOptions.emplace(4, "locus_report_file");
    }

    RegisterGeneralTaskOptions(task);
    RegisterResultTaskOptions(task);
    RegisterBarcodeTaskOptions(task);
    if (id.guided) {
        RegisterGuidedDataFilteringTaskOptions(task);
        RegisterGuidedCoarseClusteringTaskOptions(task);
    } else {
        RegisterDataFilteringTaskOptions(task);
        RegisterCoarseClusteringTaskOptions(task);
    }
    RegisterFinePhasingTaskOptions(task);

    // The contract asks for 8 processors; for a run from a resolved contract, NumThreads takes the
    // count from NumProcessors.
    task.nproc = 8;
    task.isDistributed = true;
    task.taskType = TaskKind::STANDARD;

    interface.EnableToolContract(ContractSpec{task, DriverSpec{}});
    return interface;
}

}  // namespace

CLI::Interface CreateGuidedInterface()
{
    // Guided identity: the program tarselgc, with its GUIDE argument and ReferenceSet input.
    return CreateInterface(
        {"tarselgc", "qrtarsel_gc",
         "A tool to deconvolute mixtures of alleles and loci into phased consensus sequences "
         "with guided clustering. ",
         true, "qrtarsel.tasks.tarselgc"});
}

CLI::Interface CreatePlainInterface()
{
    // Plain identity: no guide argument, and the plain filtering and clustering groups, with
    // max_reads defaulting to 2000.
    return CreateInterface(
        {"tarsel", "qrtarsel",
         "A tool to deconvolute mixtures of alleles and loci into phased consensus sequences. ",
         false, "qrtarsel.tasks.tarsel"});
}

int32_t NumThreads(const CLI::Results& results)
{
    // A run from a resolved tool contract ignores num_threads and uses the contract's processor
    // count.
    if (results.IsFromRTC()) {
        const int32_t nproc = results.NumProcessors();
        // A count of zero would leave no worker thread, so it throws std::invalid_argument rather
        // than returning 0.
        if (nproc == 0)
            throw std::invalid_argument(
                "nproc of the resolved tool contract is 0: at least one worker thread is needed");
        return nproc;
    }
    // Otherwise num_threads goes to EffectiveThreadCount; with the default -1, the option's
    // description promises autodetection.
    return EffectiveThreadCount(results["num_threads"].get<int32_t>());
}

}  // namespace Tarsel
}  // namespace Quorin
