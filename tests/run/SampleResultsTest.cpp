/*
 * Tests the steps applied to finished consensus results. RankResults orders them, MarkDuplicates
 * links each result to an earlier one that holds or is held by it on either strand, and
 * LabelChimeras attaches a chimera label to each. The chimera test runs them in that order, since
 * duplicates and parents are found among earlier, higher-ranked results. The file also covers
 * SwitchOn option pairs, model selection failures, and index handling on a real one-read BAM. The
 * Result helper builds results that differ only in cluster, coverage and sequence.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "run/AmpliconAnalysis.h"
#include "run/Options.h"
#include "support/TestSupport.h"

using namespace Quorin;
using namespace Quorin::Tarsel;
namespace fs = std::filesystem;

namespace {

// Barcode, phase and read count are fixed or tied to coverage, so FastaName tells results apart by
// cluster and coverage.
ConsensusResult Result(uint64_t cluster, uint64_t coverage, const std::string& sequence)
{
    ConsensusResult r;
    r.BarcodeName = "0";
    r.CoarseCluster = cluster;
    r.NumReads = coverage;
    r.TotalCoverage = coverage;
    r.Sequence = sequence;
    return r;
}

std::vector<uint64_t> Clusters(const std::vector<ConsensusResult>& results)
{
    std::vector<uint64_t> clusters;
    for (const auto& r : results)
        clusters.push_back(r.CoarseCluster);
    return clusters;
}

}  // namespace

TEST(SampleResults, RankingIsStableAndDescending)
{
    std::vector<ConsensusResult> results{Result(0, 10, "A"), Result(1, 30, "C"),
                                         Result(2, 10, "G"), Result(3, 30, "T"),
                                         Result(4, 20, "AA")};
    // Sorts by coverage, highest first, and keeps input order among ties. 30 gives clusters 1 then
    // 3, 20 gives 4, and 10 gives 0 then 2.
    detail::RankResults(results);
    EXPECT_EQ(Clusters(results), (std::vector<uint64_t>{1, 3, 4, 0, 2}));
}

TEST(SampleResults, DuplicatesNameTheFirstMatchingEarlierResult)
{
    const std::string a = "AAAACCCCGGGGTTTTACGT";
    std::vector<ConsensusResult> results{
        Result(0, 50, a),
        Result(1, 40, "GGGGCCCCGGGG"),     // unrelated
        Result(2, 30, "ACCCCGG"),          // inside a
        Result(3, 20, "GGGGCCCCGGGG"),     // identical to 1
        Result(4, 10, "CCGGGGTTTT"),       // inside a (and the reverse complement of AAAACCCCGG)
        Result(5, 5, "CCCCGGGGTTT"),       // inside a
    };
    // Each result is compared with those ranked before it. Result 3 is identical to result 1 and
    // is not inside result 0, so it names result 1.
    detail::MarkDuplicates(results);
    EXPECT_EQ(results[0].DuplicateOf, "");
    EXPECT_EQ(results[1].DuplicateOf, "");
    EXPECT_EQ(results[2].DuplicateOf, ConsensusResult::FastaName(results[0]));
    EXPECT_EQ(results[3].DuplicateOf, ConsensusResult::FastaName(results[1]));
    EXPECT_EQ(results[4].DuplicateOf, ConsensusResult::FastaName(results[0]));
    EXPECT_EQ(results[5].DuplicateOf, ConsensusResult::FastaName(results[0]));

    // Containment counts in both directions: the worse "TTACGTT" holds the better "ACG" and is
    // still marked.
    std::vector<ConsensusResult> containing{Result(0, 9, "ACG"), Result(1, 8, "TTACGTT")};
    detail::MarkDuplicates(containing);
    EXPECT_EQ(containing[1].DuplicateOf, ConsensusResult::FastaName(containing[0]));

    // Sequences that match only through the reverse complement, neither
    // holding the other as it stands: the complement of the lower-ranked one
    // lies inside the better one, or holds it.
    const std::string b = "CCGTAATGCCTTTCCCTAACAGAG";
    struct Case
    {
        std::string better, worse;
        bool duplicate;
    };
    const std::vector<Case> reversed{
        {b, "AGGGAAAGGCAT", true},               // reverse complement of b[5, 17)
        {"CCGTAATGCC", "TGGGCATTACGGCC", true},  // reverse complement of GG + b[0, 10) + CA
        {b, "AGGGAAAGGCAA", false}};             // one base off
    // The pair order is taken as the ranking, so the first entry is the better one without a call
    // to RankResults.
    for (const auto& c : reversed) {
        std::vector<ConsensusResult> pair{Result(0, 9, c.better), Result(1, 8, c.worse)};
        detail::MarkDuplicates(pair);
        EXPECT_EQ(pair[1].DuplicateOf, c.duplicate ? ConsensusResult::FastaName(pair[0]) : "")
            << c.worse;
    }
}

TEST(SampleResults, SingleResultIsLabelledNotChimeric)
{
    std::vector<ConsensusResult> results{Result(0, 50, "ACGTACGTAAACCCGGGTTT")};
    // A single result has nothing earlier to match or cross with, so it gets a label with
    // IsChimera false and "N/A" as its parent.
    detail::MarkDuplicates(results);
    detail::LabelChimeras(results, 1.0);
    EXPECT_EQ(results[0].DuplicateOf, "");
    ASSERT_TRUE(results[0].ChimeraLabel.has_value());
    EXPECT_FALSE(results[0].ChimeraLabel->IsChimera);
    EXPECT_EQ(results[0].ChimeraLabel->ParentSequenceA, "N/A");
}

TEST(SampleResults, Switches)
{
    const auto interface = CreatePlainInterface();
    // A switch with neither flag given is on. The negative flag turns it off.
    EXPECT_TRUE(detail::SwitchOn(TarselTest::Parse(interface, {"in.bam"}), "chimera_filter",
                                 "no_chimera_filter"));
    EXPECT_FALSE(detail::SwitchOn(TarselTest::Parse(interface, {"--noChimeraFilter", "in.bam"}),
                                  "chimera_filter", "no_chimera_filter"));
    auto off = TarselTest::Parse(interface, {"in.bam"});
    // Storing false under the positive key also turns the switch off.
    off.StoreValue("clustering", false);
    EXPECT_FALSE(detail::SwitchOn(off, "clustering", "no_clustering"));
}

TEST(RunSetup, ModelFailuresStopTheRun)
{
    const auto interface = CreatePlainInterface();
    // The process id keeps this directory separate from other runs. The directory is created empty
    // so no model is found in it.
    const fs::path empty = fs::temp_directory_path() / ("tarsel-models-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    const BAM::DataSetDocument none;
    EXPECT_FALSE(detail::SelectModels(
        TarselTest::Parse(interface, {"--modelPath", empty.string(), "in.bam"}), none));
    EXPECT_FALSE(detail::SelectModels(
        TarselTest::Parse(interface, {"--modelSpec", "no-such-chemistry", "in.bam"}), none));
    // No BAM file: no chemistry to check.
    EXPECT_TRUE(detail::SelectModels(TarselTest::Parse(interface, {"in.bam"}), none));
    fs::remove_all(empty);
}

TEST(RunSetup, IndexesFoundGeneratedOrIgnored)
{
    const auto interface = CreatePlainInterface();
    // An empty dataset has no BAM files to index, so the answer is true.
    EXPECT_TRUE(UseQuorinIndices(TarselTest::Parse(interface, {"in.bam"}), BAM::DataSetDocument{}));

    const fs::path dir = fs::temp_directory_path() / ("tarsel-qri-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path sam = dir / "a.sam";
    const fs::path bam = dir / "a.bam";
    // One unmapped read (flag 4) tagged with the read group, so the BAM holds a record to index.
    std::ofstream{sam} << "@HD\tVN:1.6\tSO:unknown\tqr:5.0.0\n"
                       << "@RG\tID:a1\tPL:QUORIN\tDS:READTYPE=SUBREAD;BINDINGKIT=201100001;"
                          "SEQUENCINGKIT=202100001;BASECALLERVERSION=2.1.0;FRAMERATEHZ=100.0\t"
                          "PU:mv1\n"
                       << "mv1/1/0_4\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t!!!!\tRG:Z:a1\tzm:i:1\t"
                          "qs:i:0\tqe:i:4\trq:f:0.9\tnp:i:1\n";
    ASSERT_EQ(std::system(("samtools view -b -o '" + bam.string() + "' '" + sam.string() + "'")
                              .c_str()),
              0);
    const BAM::DataSetDocument input{bam.string()};

    // The freshly built BAM has no .qri, so fast indexing is off by default.
    EXPECT_FALSE(UseQuorinIndices(TarselTest::Parse(interface, {"in.bam"}), input));
    // --ignoreBamIndex wins over --generateBamIndex: the result is false and no .qri is written.
    EXPECT_FALSE(UseQuorinIndices(
        TarselTest::Parse(interface, {"--ignoreBamIndex", "--generateBamIndex", "in.bam"}), input));
    EXPECT_FALSE(fs::exists(bam.string() + ".qri"));
    // Generating writes a.bam.qri. The default call after it then finds that file, so these two
    // steps must stay in this order.
    EXPECT_TRUE(UseQuorinIndices(TarselTest::Parse(interface, {"--generateBamIndex", "in.bam"}),
                                 input));
    EXPECT_TRUE(fs::exists(bam.string() + ".qri"));
    EXPECT_TRUE(UseQuorinIndices(TarselTest::Parse(interface, {"in.bam"}), input));
    fs::remove_all(dir);
}

TEST(SampleResults, CrossoverOfTwoBetterSupportedResultsIsChimeric)
{
    // B is A with 20 substitutions; C joins the first half of A to the second of B.
    std::mt19937 rng(5);
    // The fixed seed makes the random 400-base sequence the same on every run.
    std::uniform_int_distribution<int> pick(0, 3);
    std::string a(400, 'A');
    for (auto& c : a)
        c = "ACGT"[pick(rng)];
    std::string b = a;
    for (size_t i = 0; i < 20; ++i)
        b[10 + 19 * i] = b[10 + 19 * i] == 'A' ? 'C' : 'A';
    // The first flip at or past 200 is i = 10, at position 200. c therefore differs from a at 10
    // sites (200..371) and from b at the other 10 (10..181).
    const std::string c = a.substr(0, 200) + b.substr(200);

    // Coverages 500, 300 and 50 rank the results a, b, c, so c is judged against the two
    // better-supported results.
    std::vector<ConsensusResult> results{Result(0, 50, c), Result(1, 500, a), Result(2, 300, b)};
    detail::RankResults(results);
    detail::MarkDuplicates(results);
    detail::LabelChimeras(results, 1.0);
    ASSERT_EQ(Clusters(results), (std::vector<uint64_t>{1, 2, 0}));
    EXPECT_FALSE(results[0].ChimeraLabel->IsChimera);
    EXPECT_FALSE(results[1].ChimeraLabel->IsChimera);
    ASSERT_TRUE(results[2].ChimeraLabel->IsChimera);
    // c is chimeric, its own id is its FastaName, and its parents are a and b in either order. It
    // is not inside either one, so it gets no duplicate mark.
    EXPECT_EQ(results[2].ChimeraLabel->SequenceId, ConsensusResult::FastaName(results[2]));
    const std::set<std::string> parents{results[2].ChimeraLabel->ParentSequenceA,
                                        results[2].ChimeraLabel->ParentSequenceB};
    EXPECT_EQ(parents, (std::set<std::string>{ConsensusResult::FastaName(results[0]),
                                              ConsensusResult::FastaName(results[1])}));
    EXPECT_EQ(results[2].DuplicateOf, "");
}
