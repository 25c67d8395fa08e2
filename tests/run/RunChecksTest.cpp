/*
 * Tests the pre-run checks CheckFullLengthInput, SelectModels and UseQuorinIndices by what they
 * write to the log, captured with LogCapture. ScratchDir builds the BAM and fofn inputs. Each
 * block opens its own capture, so only that block's messages are counted.
 */
#include <gtest/gtest.h>

#include <quorin/bam/dataset/DataSetDocument.h>

#include "run/AmpliconAnalysis.h"
#include "support/ReadSetTestSupport.h"
#include "run/RunBody.h"

using namespace Quorin;
using namespace Quorin::Tarsel;

namespace {

// A single subread read group with no barcode information, used to build the one valid Quorin BAM
// here.
const char* const kReadGroup =
    "@RG\tID:a1\tPL:QUORIN\tDS:READTYPE=SUBREAD;BINDINGKIT=201100001;SEQUENCINGKIT=202100001;"
    "BASECALLERVERSION=2.1.0;FRAMERATEHZ=100.0\tPU:mv1\n";

}  // namespace

TEST(RunChecks, FullLengthOptionsOnUnbarcodedAndForeignInput)
{
    ReadSetTest::ScratchDir dir;
    const std::string quorin =
        dir.Bam("q.bam", std::string{"@HD\tVN:1.6\tSO:unknown\tqr:5.0.0\n"} + kReadGroup);
    // Headers with neither the qr tag nor read groups, used as input from outside Quorin.
    const std::string foreign1 = dir.Bam("f1.bam", "@HD\tVN:1.6\tSO:unknown\n");
    const std::string foreign2 = dir.Bam("f2.bam", "@HD\tVN:1.6\tSO:unknown\n");
    const std::string fofn = dir.Write("two.fofn", foreign1 + "\n" + foreign2 + "\n");
    const std::string message =
        "options --fullLength, --fullLengthPreference, --fullLengthClustering: are only valid "
        "when input data is barcoded";
    const std::string foreignMessage =
        "INPUT: only valid Quorin BAM or DataSet XML files are supported";
    {
        ReadSetTest::LogCapture log;
        CheckFullLengthInput(ReadSetTest::PlainResults({quorin}), BAM::DataSetDocument{quorin});
        // With no full-length option given, the check must log nothing at all.
        EXPECT_TRUE(log.Text().empty());
    }
    {
        ReadSetTest::LogCapture log;
        // --fullLength on unbarcoded input logs one FATAL line from the Runner source. The call
        // returns normally instead of throwing.
        CheckFullLengthInput(ReadSetTest::PlainResults({"--fullLength", quorin}),
                             BAM::DataSetDocument{quorin});
        const auto lines = log.Lines(message);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("FATAL"), std::string::npos);
        EXPECT_NE(lines[0].find(" -|- Runner -|- "), std::string::npos);
    }
    {
        ReadSetTest::LogCapture log;
        // Each foreign BAM listed in the fofn logs its own rejection, two in all. The full-length
        // message still appears exactly once.
        CheckFullLengthInput(ReadSetTest::PlainResults({"--fullLengthPreference", fofn}),
                             BAM::DataSetDocument{fofn});
        EXPECT_EQ(log.Lines(foreignMessage).size(), 2u);
        EXPECT_EQ(log.Lines(message).size(), 1u);
    }
}

TEST(RunChecks, ModelAndIndexMessages)
{
    ReadSetTest::ScratchDir dir;
    const BAM::DataSetDocument none;
    {
        ReadSetTest::LogCapture log;
        // A model directory with no models fails with one message naming the path, and no "found
        // consensus models" line is written.
        EXPECT_FALSE(detail::SelectModels(
            ReadSetTest::PlainResults({"--modelPath", dir.Path(), "in.bam"}), none));
        EXPECT_EQ(log.Lines("Failed to load models from: " + dir.Path()).size(), 1u);
        EXPECT_EQ(log.Lines("found consensus models for").size(), 0u);
    }
    {
        ReadSetTest::LogCapture log;
        // A model name that does not exist logs the override first and then the failure to find
        // it.
        EXPECT_FALSE(
            detail::SelectModels(ReadSetTest::PlainResults({"-m", "no-such", "in.bam"}), none));
        EXPECT_EQ(log.Lines("overriding model selection with: 'no-such'").size(), 1u);
        EXPECT_EQ(log.Lines("Failed to find specified model: no-such").size(), 1u);
    }
    {
        ReadSetTest::LogCapture log;
        // With an empty dataset there are no BAM files to index, so indices count as available.
        EXPECT_TRUE(UseQuorinIndices(ReadSetTest::PlainResults({"in.bam"}), none));
        EXPECT_EQ(log.Lines(".qri indices found or generated for all bam files - fast indexing "
                            "enabled")
                      .size(),
                  1u);
    }
    {
        ReadSetTest::LogCapture log;
        // --ignoreBamIndex turns indexing off, and the message is logged under the
        // UseQuorinIndices source.
        EXPECT_FALSE(UseQuorinIndices(ReadSetTest::PlainResults({"--ignoreBamIndex", "in.bam"}),
                                      none));
        EXPECT_EQ(log.Lines("ignoring .qri indices - fast indexing disabled").size(), 1u);
        EXPECT_EQ(log.Lines(" -|- UseQuorinIndices -|- ").size(), 1u);
    }
}
