/*
 * Converts the example SAM into a BAM with samtools, fills a plain ComplexDataSet from it, and
 * checks what ResultWriters report for the single subset when no consensus result is given. The
 * test needs samtools on the path. It finds the examples directory by cutting TEST_DATA_DIR at its
 * last "/tests/".
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <quorin/bam/dataset/DataSetDocument.h>

#include "readsets/ComplexDataSet.h"
#include "reports/ResultWriters.h"
#include "support/ReadSetTestSupport.h"

using namespace Quorin;
using namespace Quorin::Tarsel;

namespace {

// Reads a file into lines with the newlines stripped. A missing file gives an empty vector.
std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in{path};
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

// The example input, filled into a plain read set, seen by the reports.
TEST(ReportsOfReadSet, ExampleInputFillsOneSubset)
{
    ReadSetTest::ScratchDir dir;
    std::string root = TEST_DATA_DIR;
    root.erase(root.rfind("/tests/"));
    const std::string sam = root + "/examples/two_alleles.sam";
    const std::string bam = dir.File("two_alleles.bam");
    // Paths are single-quoted for the shell, and a nonzero samtools exit stops the test.
    ASSERT_EQ(std::system(("samtools view -b -o '" + bam + "' '" + sam + "'").c_str()), 0);

    const auto results = ReadSetTest::PlainResults(
        {"--minLength", "100", "--resultFile", dir.File("r.fq"), "--junkFile", dir.File("j.fq"),
         "--reportFile", dir.File("s.csv"), "--inputReportFile", dir.File("i.csv"),
         "--locusReportFile", dir.File("l.csv"), "--whitelistReportFile", dir.File("w.csv"),
         "--subreadsReportPrefix", dir.File("sub"), bam});
    ComplexDataSet readSet{results, 2000, std::nullopt};
    readSet.Fill(BAM::DataSetDocument{bam}, false);
    ASSERT_EQ(readSet.NumSubsets(), 1u);
    // The example yields 120 subreads in one subset, within the 2000 passed to the constructor.
    EXPECT_EQ(readSet.Subset(0).Size(), 120u);

    {
        ResultWriters writers{results, false};
        // Writes with no results and reads 0, 1 and 2 phased. The block closes the writers before
        // their files are read.
        writers.WriteSubset({}, {{0, 1, 2}}, readSet);
        writers.WriteInputReportTotals();
    }
    // The locus report counts 40 ZMWs and 120 subreads for the single subset, named All under
    // barcode 0.
    EXPECT_EQ(Lines(dir.File("l.csv")),
              (std::vector<std::string>{"Barcode,Locus,ZMWs,Subreads", "0,All,40,120"}));
    const auto whitelist = Lines(dir.File("w.csv"));
    // The whitelist has a header plus one row per subread.
    ASSERT_EQ(whitelist.size(), 121u);
    EXPECT_EQ(whitelist[1].rfind("0,All,m54/", 0), 0u);
    // Three subreads of one molecule, no result: one noise molecule.
    EXPECT_EQ(Lines(dir.File("i.csv")).at(1), "0,0,0,0,0,1,100");
    // With no results, no subread report file is created.
    EXPECT_FALSE(std::ifstream{dir.File("sub.csv")}.good());
}
