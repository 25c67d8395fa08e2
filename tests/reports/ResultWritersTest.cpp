/*
 * Tests for output path validation, for refusing outputs that clash with inputs or with each
 * other, and for ResultWriters. ResultWriters writes the FASTQ result and junk files plus the
 * summary, input, locus, whitelist and per-barcode subread CSV reports. WritersTest gives each
 * test a fresh temporary directory and parsed options that point every output into it. Result
 * builds a converged ConsensusResult that each test then adjusts. Most tests close a ResultWriters
 * in an inner block before reading its files, so everything written has reached disk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run/Options.h"
#include "run/OutputPath.h"
#include "reports/ResultWriters.h"
#include "support/TestSupport.h"

using namespace Quorin;
using namespace Quorin::Tarsel;
namespace fs = std::filesystem;

namespace {

// Returns the whole file, newlines included, so exact endings can be compared.
std::string Slurp(const fs::path& path)
{
    std::ifstream in{path};
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in{path};
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class WritersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and test name keep parallel runs and separate tests apart. Leftovers from
        // an earlier run are removed before the directory is recreated.
        dir_ = fs::temp_directory_path() /
               ("tarsel-writers-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path P(const std::string& name) const { return dir_ / name; }

    // All seven outputs point into the test directory, and extra options are appended after them.
    // Tests rely on a repeated option taking its later value, as with --junkFile or an empty
    // --subreadsReportPrefix.
    CLI::Results Options(std::vector<std::string> extra, bool guided = false) const
    {
        std::vector<std::string> args{"--resultFile",          P("r.fastq"),
                                      "--junkFile",            P("j.fastq"),
                                      "--reportFile",          P("summary.csv"),
                                      "--inputReportFile",     P("input.csv"),
                                      "--locusReportFile",     P("locus.csv"),
                                      "--whitelistReportFile", P("whitelist.csv"),
                                      "--subreadsReportPrefix", P("subreads")};
        args.insert(args.end(), extra.begin(), extra.end());
        // A guided run takes a guide FASTA before the input BAM and is parsed with the guided
        // interface.
        if (guided) {
            args.insert(args.end(), {"guide.fa", "in.bam"});
            return TarselTest::Parse(CreateGuidedInterface(), args);
        }
        args.push_back("in.bam");
        return TarselTest::Parse(CreatePlainInterface(), args);
    }

    fs::path dir_;
};

std::shared_ptr<const std::string> Movie()
{
    // All ids share this one movie name.
    static const auto movie = std::make_shared<const std::string>("m1");
    return movie;
}

Data::ReadId Subread(uint64_t hole, uint64_t start)
{
    // Each subread spans 100 bases from start and prints as m1/hole/start_end.
    return Data::ReadId{Movie(), hole, {start, start + 100}};
}

// Builds a converged result for barcode 0, phase 0 and group All. Coverage equals the read count,
// each base has quality 30, and the read weight map is empty, ready for tests to fill.
ConsensusResult Result(uint64_t cluster, uint64_t reads, const std::string& seq = "ACGTACGTACGT",
                       double accuracy = 0.999)
{
    ConsensusResult r;
    r.BarcodeName = "0";
    r.CoarseCluster = cluster;
    r.Phase = 0;
    r.NumReads = reads;
    r.TotalCoverage = reads;
    r.Sequence = seq;
    r.QualityValues.Qualities.assign(seq.size(), 30);
    r.PredictedAccuracy = accuracy;
    r.Converged = true;
    r.ReadWeights.emplace();
    r.ReferenceGroup = "All";
    return r;
}

}  // namespace

TEST(OutputPath, AcceptsAndRefuses)
{
    // Paths with the lowercase extensions fasta, fa, fastq or fq in an existing directory are
    // returned unchanged.
    for (const char* ok : {"amplicon_analysis.fastq", "amplicon_analysis_chimeras_noise.fastq",
                           "/tmp/out.fa", "/out.fa", "x.fasta", "x.fq"})
        EXPECT_EQ(ValidateOutputPath(ok), ok);

    // Messages are compared as prefixes. The extension is whatever follows the last dot, so
    // "run.2/out" yields "2/out", and the check is case sensitive. A missing directory and a file
    // used as a directory are reported separately.
    const std::vector<std::pair<std::string, std::string>> refused{
        {"out.txt",
         "invalid output file type \"txt\", only (.fasta|.fa|.fastq|.fq) are supported types for "
         "resultFile and junkFile"},
        {"out.FASTQ", "invalid output file type \"FASTQ\""},
        {"out.Fa", "invalid output file type \"Fa\""},
        {"out", "invalid output file type \"out\""},
        {"archive.fastq.gz", "invalid output file type \"gz\""},
        {"run.2/out", "invalid output file type \"2/out\""},
        {"no-such-dir-xyz/out.fq", "invalid output directory \"no-such-dir-xyz\" does not exist"},
        {"/etc/hostname/out.fq", "invalid output directory \"/etc/hostname\" is not a directory"},
    };
    for (const auto& [path, message] : refused) {
        try {
            ValidateOutputPath(path);
            ADD_FAILURE() << path << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string{e.what()}.rfind(message, 0), 0u) << e.what();
        }
    }
}

TEST(OutputPath, DirectoryPartKeepsEmptyPieces)
{
    const fs::path dir = fs::temp_directory_path() / ("tarsel-op-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A doubled slash leaves an empty path piece that is still accepted. So is a file name that is
    // only ".fq".
    const std::string doubled = dir.string() + "//out.fq";
    EXPECT_EQ(ValidateOutputPath(doubled), doubled);
    EXPECT_EQ(ValidateOutputPath(dir.string() + "/.fq"), dir.string() + "/.fq");
    fs::remove_all(dir);
}

TEST_F(WritersTest, HeadersOfGuidedAndPlainRuns)
{
    {
        // In a guided run the summary gains a ReferenceGroup column. With the chimera filter on,
        // five chimera columns follow.
        ResultWriters w{Options({}, true), true};
        w.WriteInputReportTotals();
    }
    const auto header = Lines(P("summary.csv")).at(0);
    EXPECT_EQ(header,
              "BarcodeName,ReferenceGroup,FastaName,CoarseCluster,Phase,TotalCoverage,"
              "SequenceLength,PredictedAccuracy,ConsensusConverged,NoiseSequence,IsDuplicate,"
              "DuplicateOf,IsChimera,ChimeraScore,ParentSequenceA,ParentSequenceB,"
              "CrossoverPosition");
    // With no data the input report has one All row with zero counts and nan percentages, from
    // 0/0.
    EXPECT_EQ(Lines(P("input.csv")),
              (std::vector<std::string>{"Barcode,Good,Good(%),Chimera,Chimera(%),Noise,Noise(%)",
                                        "All,0,nan,0,nan,0,nan"}));
    EXPECT_EQ(Slurp(P("locus.csv")), "Barcode,Locus,ZMWs,Subreads\n");
    EXPECT_EQ(Slurp(P("whitelist.csv")), "Barcode,Locus,SubreadId\n");
    // The result file exists but stays empty.
    EXPECT_EQ(Slurp(P("r.fastq")), "");

    { ResultWriters w{Options({"--noChimeraFilter"}), false}; }
    // Only constructing writers rewrites the summary header, so outputs are truncated when opened.
    // The plain run with --noChimeraFilter has neither ReferenceGroup nor the chimera columns.
    EXPECT_EQ(Lines(P("summary.csv")).at(0),
              "BarcodeName,FastaName,CoarseCluster,Phase,TotalCoverage,SequenceLength,"
              "PredictedAccuracy,ConsensusConverged,NoiseSequence,IsDuplicate,DuplicateOf");
}

TEST_F(WritersTest, ClassificationTakeLimitAndDuplicates)
{
    // Five results with 50, 40, 30, 20 and 10 reads, in clusters 0 to 4.
    std::vector<ConsensusResult> results{Result(0, 50), Result(1, 40), Result(2, 30),
                                         Result(3, 20), Result(4, 10)};
    // Result 1 is marked as a duplicate of result 0.
    results[1].DuplicateOf = ConsensusResult::FastaName(results[0]);
    results[3].ChimeraLabel.emplace("x");
    results[3].ChimeraLabel->IsChimera = true;
    results[3].ChimeraLabel->ParentSequenceA = "A";
    results[3].ChimeraLabel->ParentSequenceB = "B";
    results[3].ChimeraLabel->CrossoverPosition = 6;
    results[3].ChimeraLabel->ChimeraScore = 2.5;
    results[3].DuplicateOf = "whatever";  // chimeric wins over duplicate
    // Every result without a chimera label gets one named after itself, so all five carry a label.
    for (auto& r : results)
        if (!r.ChimeraLabel) r.ChimeraLabel.emplace(ConsensusResult::FastaName(r));

    std::map<std::string, char> classes;
    {
        // With takeN 2, results 0 and 2 are good. Duplicate 1 and chimera 3 do not use up the
        // limit, and result 4 falls beyond it into noise.
        ResultWriters w{Options({"--takeN", "2"}), false};
        classes = w.WriteSequences(results);
    }
    EXPECT_EQ(classes.at(ConsensusResult::FastaName(results[0])), 'G');
    EXPECT_EQ(classes.at(ConsensusResult::FastaName(results[1])), 'N');
    EXPECT_EQ(classes.at(ConsensusResult::FastaName(results[2])), 'G');
    EXPECT_EQ(classes.at(ConsensusResult::FastaName(results[3])), 'C');
    EXPECT_EQ(classes.at(ConsensusResult::FastaName(results[4])), 'N');  // beyond takeN

    const auto good = Lines(P("r.fastq"));
    // The two good results fill 8 FASTQ lines. The other three go to the junk file as 12 lines.
    ASSERT_EQ(good.size(), 8u);
    EXPECT_EQ(good[0], "@Barcode0_Cluster0_Phase0_NumReads50");
    EXPECT_EQ(good[1], "ACGTACGTACGT");
    EXPECT_EQ(good[2], "+");
    // Quality 30 prints as '?' under the offset of 33.
    EXPECT_EQ(good[3], "????????????");
    EXPECT_EQ(good[4], "@Barcode0_Cluster2_Phase0_NumReads30");
    EXPECT_EQ(Lines(P("j.fastq")).size(), 12u);

    const auto summary = Lines(P("summary.csv"));
    ASSERT_EQ(summary.size(), 6u);
    // The DuplicateOf column shows N/A for a non-duplicate. A non-chimera carries score -1,
    // parents N/A and crossover -1.
    EXPECT_EQ(summary[1],
              "0,Barcode0_Cluster0_Phase0_NumReads50,0,0,50,12,0.999,1,0,0,N/A,0,-1,N/A,N/A,-1");
    EXPECT_EQ(summary[2],
              "0,Barcode0_Cluster1_Phase0_NumReads40,1,0,40,12,0.999,1,0,1,"
              "Barcode0_Cluster0_Phase0_NumReads50,0,-1,N/A,N/A,-1");
    EXPECT_EQ(summary[4],
              "0,Barcode0_Cluster3_Phase0_NumReads20,3,0,20,12,0.999,1,0,1,whatever,1,2.5,A,B,6");
    EXPECT_EQ(summary[5],
              "0,Barcode0_Cluster4_Phase0_NumReads10,4,0,10,12,0.999,1,0,0,N/A,0,-1,N/A,N/A,-1");
}

TEST_F(WritersTest, AccuracyIsComparedInDoubleAfterWidening)
{
    // Three results sit just around the 0.95 boundary.
    std::vector<ConsensusResult> results{Result(0, 3, "ACGT", 0.95), Result(1, 2, "ACGT", 0.94999999),
                                         Result(2, 1, "ACGT", 0.9499999)};
    ResultWriters w{Options({"--noChimeraFilter"}), false};
    const auto classes = w.WriteSequences(results);
    EXPECT_EQ(classes.at(ConsensusResult::FastaName(results[0])), 'G');
    EXPECT_EQ(classes.at(ConsensusResult::FastaName(results[1])), 'G');
    // 0.94999999 passes while 0.9499999 falls into noise.
    EXPECT_EQ(classes.at(ConsensusResult::FastaName(results[2])), 'N');
    // The summary prints the failing accuracy as 0.95 at six significant digits, yet flags it as
    // noise.
    EXPECT_EQ(Lines(P("summary.csv")).at(3),
              "0,Barcode0_Cluster2_Phase0_NumReads1,2,0,1,4,0.95,1,1,0,N/A");
}

TEST_F(WritersTest, TrimmingAndQualityCharacters)
{
    auto ten = Result(0, 3, "AAAAACCCCC");
    auto eleven = Result(1, 2, "AAAAAGCCCCC");
    eleven.QualityValues.Qualities = {1, 1, 1, 1, 1, 40, 1, 1, 1, 1, 1};
    {
        // trimEnds 5 removes five bases from each end. The 10-base result becomes empty and is
        // dropped even from the summary. The 11-base result keeps its middle G, whose quality 40
        // prints as 'I'.
        ResultWriters w{Options({"--trimEnds", "5", "--noChimeraFilter"}), false};
        w.WriteSequences({ten, eleven});
    }
    EXPECT_EQ(Lines(P("r.fastq")),
              (std::vector<std::string>{"@Barcode0_Cluster1_Phase0_NumReads2", "G", "+", "I"}));
    EXPECT_EQ(Lines(P("summary.csv")).size(), 2u);

    auto mixed = Result(0, 1, "ACGTA");
    // Qualities are clamped to the printable range: 0 gives '!', 40 gives 'I', 93 and 120 give
    // '~', and -3 gives '!'.
    mixed.QualityValues.Qualities = {0, 40, 93, 120, -3};
    auto empty = Result(1, 1, "");
    {
        ResultWriters w{Options({"--noChimeraFilter"}), false};
        w.WriteSequences({mixed, empty});
    }
    EXPECT_EQ(Lines(P("r.fastq")).at(3), "!I~~!");
    // The empty result adds no record, so the file holds only the four lines of mixed.
    EXPECT_EQ(Lines(P("r.fastq")).size(), 4u);
}

TEST_F(WritersTest, InputReportSharesMoleculesByClass)
{
    // 20 molecules: one all-chimeric, one 1/5 chimeric, one 3/5 noise, 17 good.
    ReportSample sample;
    sample.BarcodeName = "bc1--bc2";
    sample.IsBarcoded = true;
    sample.Subsets.resize(1);
    sample.Subsets[0].Name = "All";
    auto& reads = sample.Subsets[0].SampledReadIds;
    auto good = Result(0, 100);
    auto chimera = Result(1, 50);
    chimera.ChimeraLabel.emplace("c");
    chimera.ChimeraLabel->IsChimera = true;
    auto noisy = Result(2, 40, "ACGT", 0.5);
    std::set<size_t> phased;
    // Each added read gets a distinct start, which is its index times 1000. It gets weight 1 in
    // the given result and is marked phased.
    auto add = [&](uint64_t hole, ConsensusResult& r) {
        const auto id = Subread(hole, reads.size() * 1000);
        r.ReadWeights->emplace(id.ToString(), 1.0f);
        phased.insert(reads.size());
        reads.push_back(id);
    };
    // Hole 1 is wholly chimeric. Hole 2 has 1 chimeric and 4 good reads. Hole 3 has 3 noisy and 2
    // good reads. Holes 4 to 20 are good.
    add(1, chimera);
    add(2, chimera);
    for (int i = 0; i < 4; ++i)
        add(2, good);
    for (int i = 0; i < 3; ++i)
        add(3, noisy);
    for (int i = 0; i < 2; ++i)
        add(3, good);
    for (uint64_t hole = 4; hole <= 20; ++hole)
        add(hole, good);
    sample.Subsets[0].OfferedReadIds = reads;

    {
        ResultWriters w{Options({}), false};
        w.WriteSubset({good, chimera, noisy}, {phased}, sample);
        w.WriteInputReportTotals();
    }
    const auto input = Lines(P("input.csv"));
    ASSERT_EQ(input.size(), 3u);
    // Of 20 molecules, hole 2 joins the 17 good ones, making 18 or 90%. Hole 1 is chimeric and
    // hole 3 is noise, each 5%. The second row repeats the totals under All.
    EXPECT_EQ(input[1], "bc1--bc2,18,90,1,5,1,5");
    EXPECT_EQ(input[2], "All,18,90,1,5,1,5");
    EXPECT_TRUE(fs::exists(P("subreads.bc1--bc2.csv")));
    const auto subreads = Lines(P("subreads.bc1--bc2.csv"));
    // The subread report has one row per sampled read plus a header. Its columns follow the
    // results in the order they were passed.
    EXPECT_EQ(subreads.size(), reads.size() + 1);
    EXPECT_EQ(subreads[0],
              "SubreadId,Barcode0_Cluster0_Phase0_NumReads100,Barcode0_Cluster1_Phase0_NumReads50,"
              "Barcode0_Cluster2_Phase0_NumReads40");
    // The first read is weighted only by the chimera, which is the second result column.
    EXPECT_EQ(subreads[1], "m1/1/0_100,0,1,0");
    // 20 distinct holes among the 28 offered reads.
    EXPECT_EQ(Lines(P("locus.csv")).at(1), "bc1--bc2,All,20," + std::to_string(reads.size()));
}

TEST_F(WritersTest, InputReportHalvesAndUnweightedMolecules)
{
    // Two molecules, each with one read in a good and one in a chimeric result.
    ReportSample sample;
    sample.BarcodeName = "0";
    sample.Subsets.resize(1);
    auto& reads = sample.Subsets[0].SampledReadIds;
    auto good = Result(0, 10);
    auto chimera = Result(1, 5);
    chimera.ChimeraLabel.emplace("c");
    chimera.ChimeraLabel->IsChimera = true;
    for (uint64_t hole : {1, 2}) {
        reads.push_back(Subread(hole, 0));
        // Holes 1 and 2 each put one read into the good result and one into the chimera, each with
        // weight 0.5.
        good.ReadWeights->emplace(reads.back().ToString(), 0.5f);
        reads.push_back(Subread(hole, 200));
        chimera.ReadWeights->emplace(reads.back().ToString(), 0.5f);
    }
    // A third molecule whose read no result weighs is noise.
    reads.push_back(Subread(3, 0));
    // A fourth, sampled but not phased, is not counted.
    reads.push_back(Subread(4, 0));
    {
        // An empty subread prefix turns subread reports off, which the final loop confirms.
        ResultWriters w{Options({"--subreadsReportPrefix", ""}), false};
        w.WriteSubset({good, chimera}, {{0, 1, 2, 3, 4}}, sample);
        // Nothing phased and no result: counts 0 and percentages not a number.
        w.WriteSubset({}, {{}}, sample);
    }
    const auto input = Lines(P("input.csv"));
    // Each split molecule adds half to good and half to chimeric, giving 1 and 1, and hole 3 is
    // noise. That makes 3 molecules at 33.3333% each.
    EXPECT_EQ(input[1], "0,1,33.3333,1,33.3333,1,33.3333");
    EXPECT_EQ(input[2], "0,0,nan,0,nan,0,nan");
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().rfind("subreads", 0), std::string::npos);
}

TEST_F(WritersTest, LocusWhitelistAndSubreadReports)
{
    ReportSample sample;
    sample.BarcodeName = "0";
    sample.Subsets.resize(3);
    const char* loci[] = {"HLA-A", "HLA-B", "HLA-C"};
    for (size_t i = 0; i < 3; ++i) {
        sample.Subsets[i].Name = loci[i];
        for (uint64_t k = 0; k <= i; ++k)
            sample.Subsets[i].OfferedReadIds.push_back(Subread(10 * i + 1, 100 * k));
        sample.Subsets[i].SampledReadIds = sample.Subsets[i].OfferedReadIds;
    }
    auto r = Result(0, 3);
    r.ReadWeights->emplace("m1/21/100_200", 0.25f);
    {
        ResultWriters w{Options({}), false};
        // The phased sets are empty, but the result is still written into the subread report.
        w.WriteSubset({r}, {{}, {}, {}}, sample);
    }
    // There is one locus row per subset and an All row that sums 3 ZMWs and 6 subreads.
    EXPECT_EQ(Lines(P("locus.csv")),
              (std::vector<std::string>{"Barcode,Locus,ZMWs,Subreads", "0,HLA-A,1,1",
                                        "0,HLA-B,1,2", "0,HLA-C,1,3", "0,All,3,6"}));
    const auto whitelist = Lines(P("whitelist.csv"));
    ASSERT_EQ(whitelist.size(), 7u);
    EXPECT_EQ(whitelist[1], "0,HLA-A,m1/1/0_100");
    EXPECT_EQ(whitelist[6], "0,HLA-C,m1/21/200_300");
    // Without a barcode the subread report is named from the prefix alone. The read of HLA-C
    // starting at 100 is the fifth row and carries its weight of 0.25.
    const auto subreads = Lines(P("subreads.csv"));
    ASSERT_EQ(subreads.size(), 7u);
    EXPECT_EQ(subreads[5], "m1/21/100_200,0.25");
}

TEST_F(WritersTest, RejectedJunkNameLeavesEmptyResultFile)
{
    auto options = Options({"--junkFile", P("j.txt")});
    // The bad junk extension throws after the result file has been created empty but before the
    // summary is opened.
    EXPECT_THROW(ResultWriters(options, false), std::invalid_argument);
    EXPECT_TRUE(fs::exists(P("r.fastq")));
    EXPECT_EQ(fs::file_size(P("r.fastq")), 0u);
    EXPECT_FALSE(fs::exists(P("summary.csv")));
}

// A report or subread file that cannot be created ends the run with its name
// instead of a success whose rows are gone; files opened before it stay.
TEST_F(WritersTest, OutputThatCannotBeOpenedIsAnError)
{
    // A directory named taken.csv makes opening fail. So do a missing directory and a path under a
    // regular file.
    fs::create_directories(P("taken.csv"));
    const std::vector<std::pair<const char*, std::string>> outputs{
        {"--reportFile", P("taken.csv")},
        {"--inputReportFile", P("no-such-dir/input.csv")},
        {"--locusReportFile", P("r.fastq/locus.csv")},
        {"--whitelistReportFile", P("taken.csv")},
    };
    for (const auto& [option, path] : outputs) {
        try {
            ResultWriters(Options({option, path}), false);
            ADD_FAILURE() << option << " " << path << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string{e.what()}, "could not open output file for writing: " + path);
        }
        // The result file opened before the failing report stays in place each time.
        EXPECT_TRUE(fs::exists(P("r.fastq"))) << option;
    }

    ReportSample sample;
    sample.Subsets.resize(1);
    sample.Subsets[0].SampledReadIds = {Subread(1, 0)};
    // Construction succeeds here because the subread report is opened only in WriteSubset. The
    // directory created afterwards makes that open throw, while the FASTQ record already written
    // remains.
    ResultWriters w{Options({"--subreadsReportPrefix", P("taken")}), false};
    fs::create_directories(P("taken.csv"));
    EXPECT_THROW(w.WriteSubset({Result(0, 1)}, {{0}}, sample), std::runtime_error);
    EXPECT_EQ(Lines(P("r.fastq")).size(), 4u);
}

TEST(OutputPath, OutputsOverInputsOrOverEachOtherAreRefused)
{
    const fs::path dir = fs::temp_directory_path() / ("tarsel-overwrite-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string bam = dir / "in.bam";
    std::ofstream{bam} << "data";
    fs::create_hard_link(bam, dir / "link.bam");

    // Empty entries in both lists are skipped. An output that merely extends an input name, such
    // as in.bam.log, is allowed.
    EXPECT_NO_THROW(RefuseUnsafeOutputs({dir / "new.log", "", bam + ".log", ""}, {bam, ""}));
    // The same file reached through its path, a hard link or a "." segment is refused. The check
    // compares files, not path text.
    const std::vector<std::string> sameFile{bam, dir / "link.bam", (dir / "." / "in.bam").string()};
    for (const std::string& output : sameFile) {
        try {
            RefuseUnsafeOutputs({dir / "new.log", output}, {"", bam});
            ADD_FAILURE() << output << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string{e.what()},
                      "output file \"" + output + "\" would overwrite input file \"" + bam + "\"");
        }
    }

    // Two outputs that are one file, whether it exists yet or not.
    std::ofstream{dir / "old.log"} << "log";
    fs::create_directories(dir / "sub");
    // Pairs cover identical text, a ".." path to a file not yet created, an existing file through
    // ".", and two hard links.
    const std::vector<std::pair<std::string, std::string>> pairs{
        {dir / "new.log", dir / "new.log"},
        {dir / "new.log", (dir / "sub" / ".." / "new.log").string()},
        {dir / "old.log", (dir / "." / "old.log").string()},
        {dir / "link.bam", bam}};
    for (const auto& [first, second] : pairs) {
        try {
            RefuseUnsafeOutputs({first, dir / "other.csv", second}, {});
            ADD_FAILURE() << first << " and " << second << " were accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string{e.what()},
                      "output files \"" + first + "\" and \"" + second + "\" are the same file");
        }
    }
    // The refusals create nothing and leave the 4-byte input untouched.
    EXPECT_FALSE(fs::exists(dir / "new.log"));
    EXPECT_EQ(fs::file_size(bam), 4u);
    fs::remove_all(dir);
}

TEST_F(WritersTest, SubreadReportNameOfABarcodePair)
{
    ReportSample sample;
    sample.IsBarcoded = true;
    sample.Subsets.resize(1);
    sample.Subsets[0].Name = "All";
    sample.Subsets[0].SampledReadIds = {Subread(1, 0)};
    sample.Subsets[0].OfferedReadIds = sample.Subsets[0].SampledReadIds;
    {
        ResultWriters w{Options({}), false};
        sample.BarcodeName = "bc1--bc2";
        w.WriteSubset({Result(0, 1)}, {{0}}, sample);
        // A name from the barcode file cannot lead the report elsewhere.
        sample.BarcodeName = "../x--y";
        w.WriteSubset({Result(0, 1)}, {{0}}, sample);
    }
    EXPECT_TRUE(fs::exists(P("subreads.bc1--bc2.csv")));
    // The slashes in "../x--y" become underscores, so the report stays in the test directory as
    // subreads..._x--y.csv.
    EXPECT_TRUE(fs::exists(P("subreads..._x--y.csv")));
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "x--y.csv"));
}

TEST_F(WritersTest, TrimThatWrapsWhenDoubledWritesNothing)
{
    // -9223372036854775807 is read as 2^63 + 1, whose double wraps round to 2.
    for (const char* trim : {"-1", "-9223372036854775807", "-9223372036854775808"}) {
        {
            ResultWriters w{Options({"--trimEnds", trim, "--noChimeraFilter"}), false};
            // For each negative trim, writing does not throw, yet no record reaches the result
            // file and the summary keeps only its header.
            EXPECT_NO_THROW(w.WriteSequences({Result(0, 3)})) << trim;
        }
        EXPECT_EQ(fs::file_size(P("r.fastq")), 0u) << trim;
        EXPECT_EQ(Lines(P("summary.csv")).size(), 1u) << trim;
    }
}

namespace {
// Counts the flushes a stream asks of its buffer.
struct SyncCounter : std::stringbuf
{
    // Counts every sync call, so the test can see how often the stream flushes its buffer.
    int syncs = 0;
    int sync() override
    {
        ++syncs;
        return std::stringbuf::sync();
    }
};
}  // namespace

TEST_F(WritersTest, EveryFastqLineIsFlushed)
{
    SyncCounter buffer;
    std::ostream out{&buffer};
    ResultWriters w{Options({"--noChimeraFilter"}), false};
    // WriteSequence writes to any given stream, which lets the counting buffer observe each flush.
    w.WriteSequence(out, Result(0, 3, "ACGT"), false, false);
    EXPECT_EQ(buffer.str(), "@Barcode0_Cluster0_Phase0_NumReads3\nACGT\n+\n????\n");
    // Four syncs, one for each of the header, sequence, plus and quality lines.
    EXPECT_EQ(buffer.syncs, 4);
}
