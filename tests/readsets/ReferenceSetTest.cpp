/*
 * Tests for ReferenceSet, which loads guide sequences from a FASTA file or from a ReferenceSet
 * dataset XML. It groups the guides by the last word of each header and matches a read to a guide
 * by shared seeds on either strand. Guides builds three unrelated 1000-base sequences and writes
 * the second one across two lines. The tests cover group naming and its fallback warning, rejected
 * inputs with their exact messages, dataset resolution, matching on both strands with junk or
 * short queries, and how the score and span thresholds gate a match.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/data/Sequence.h>

#include "support/ReadSetTestSupport.h"
#include "readsets/ReferenceSet.h"

using namespace Quorin;
using namespace Quorin::Tarsel;
using ReadSetTest::ErrorOf;
using ReadSetTest::LogCapture;
using ReadSetTest::PlainResults;
using ReadSetTest::ScratchDir;

namespace {

// Returns a random A/C/G/T string of length n drawn from the given engine.
std::string RandomBases(std::mt19937& gen, const size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += "ACGT"[gen() % 4];
    return s;
}

// Three unrelated guides of 1000 bases: two of group g1, one of g2.
struct Guides
{
    Guides()
    {
        std::mt19937 gen{2024};
        for (int i = 0; i < 3; ++i)
            sequences.push_back(RandomBases(gen, 1000));
        // The headers are "a x g1", "b g1" and "c y g2". Groups come from the last word, so
        // records a and b share g1. Splitting b over two lines checks that wrapped sequence lines
        // are joined.
        fasta = ">a x g1\n" + sequences[0] + "\n>b g1\n" + sequences[1].substr(0, 500) + "\n" +
                sequences[1].substr(500) + "\n>c y g2\n" + sequences[2] + "\n";
    }
    std::vector<std::string> sequences;
    std::string fasta;
};

}  // namespace

TEST(ReferenceSet, GroupsFromTheLastWordOfEachHeader)
{
    ScratchDir dir;
    const Guides guides;
    LogCapture log;
    const ReferenceSet set{PlainResults(),
                           dir.Write("g.fa", guides.fasta + ">d\n" + guides.sequences[2] + "\n")};
    EXPECT_EQ(set.GroupNames(), (std::vector<std::string>{"g1", "g2", "d"}));
    EXPECT_EQ(set.RecordGroupNames(), (std::vector<std::string>{"g1", "g1", "g2", "d"}));
    // Groups are numbered in order of first appearance: g1 is 0, g2 is 1 and d is 2. Each record
    // maps to one of these numbers.
    EXPECT_EQ(set.RecordGroups(), (std::vector<size_t>{0, 0, 1, 2}));
    EXPECT_EQ(set.GuideSequences()[1], guides.sequences[1]);
    EXPECT_EQ(set.GuideRecords()[0].Name(), "a x g1");
    // The defaults are a minimum score of 50, a minimum span of 500 and a minimum seed count of
    // 40.
    EXPECT_EQ(set.MinScore(), 50u);
    EXPECT_EQ(set.MinSpan(), 500u);
    EXPECT_EQ(set.MinSeeds(), 40u);

    // GroupSequence returns the sequence of the first record in the group. Group 1 is record c,
    // whose bases equal sequences[2].
    EXPECT_EQ(set.GroupSequence(0), guides.sequences[0]);
    EXPECT_EQ(set.GroupSequence(1), guides.sequences[2]);
    // An index equal to the group count is refused, and both numbers appear in the message.
    EXPECT_EQ(ErrorOf([&] { set.GroupSequence(3); }),
              "ReferenceSet : group index out of range (3 >= 3)");

    const auto warnings = log.Lines("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("-|- FastaToGroupNames -|- "), std::string::npos);
    EXPECT_NE(warnings[0].find("No description to use as group identifier for reference 'd', "
                               "falling back to record id"),
              std::string::npos);
}

TEST(ReferenceSet, BadGuideFilesAreRefused)
{
    ScratchDir dir;
    const Guides guides;
    const auto results = PlainResults();
    auto error = [&](const std::string& path) {
        return ErrorOf([&] { ReferenceSet{results, path}; });
    };
    // The type check takes the piece after the last dot and is case sensitive. So .FASTA, .gz, no
    // extension, "..." and .fastq are all refused with the same message.
    for (const std::string name : {"g.FASTA", "g.fa.gz", "guides", "...", "g.fastq"}) {
        const std::string path = dir.Write(name, guides.fasta);
        EXPECT_EQ(error(path), "Invalid reference - reference file type not recognized (" + path + ")");
    }
    // A directory and a missing file each get their own message.
    EXPECT_EQ(error(dir.Path()),
              "Invalid reference - reference must be a valid file (" + dir.Path() + ")");
    EXPECT_EQ(error(dir.File("missing.fa")),
              "Invalid reference - file does not exist (" + dir.File("missing.fa") + ")");
    // A header with neither id nor description is refused.
    EXPECT_EQ(error(dir.Write("blank.fa", ">\nACGTACGTACGT\n")),
              "Invalid reference record - all records must have an Id or Description!");
    // A 9-base record fails the size check against q, which is 10 here.
    EXPECT_EQ(error(dir.Write("short.fa", ">s g\nACGTACGTA\n")),
              "sequence size (9) must be >= q (10)");

    // Several dots: the last piece decides.
    EXPECT_EQ(ReferenceSet(results, dir.Write("guides.old.fa", guides.fasta)).GroupNames().size(),
              2u);
    // An empty FASTA with an accepted extension loads with no groups. Any query against it then
    // returns -1.
    const ReferenceSet empty{results, dir.Write("empty.fsa", "")};
    EXPECT_TRUE(empty.GroupNames().empty());
    EXPECT_EQ(empty.FindGroup(guides.sequences[0]), -1);
}

TEST(ReferenceSet, ReferenceDataSetGuides)
{
    ScratchDir dir;
    const Guides guides;
    dir.Write("g.fasta", guides.fasta);
    dir.Write("none.fasta", "");
    // Builds a minimal dataset XML that names a FASTA as a ReferenceFastaFile resource. The root
    // element sets the dataset type.
    auto dataset = [&](const std::string& root, const std::string& file) {
        return "<" + root + "><ExternalResources><ExternalResource MetaType=\"" +
               "Quorin.ReferenceFile.ReferenceFastaFile\" ResourceId=\"" + file +
               "\"/></ExternalResources></" + root + ">";
    };
    const auto results = PlainResults();
    const ReferenceSet set{results, dir.Write("ref.xml", dataset("ReferenceSet", "g.fasta"))};
    EXPECT_EQ(set.GroupNames(), (std::vector<std::string>{"g1", "g2"}));
    // An 800-base piece of guide c resolves through the dataset to group g2, at index 1.
    EXPECT_EQ(set.FindGroup(guides.sequences[2].substr(100, 800)), 1);

    const std::string subreads = dir.Write("sub.xml", dataset("SubreadSet", "g.fasta"));
    // A dataset whose root is not ReferenceSet is refused even though it names a valid FASTA.
    EXPECT_EQ(ErrorOf([&] { ReferenceSet{results, subreads}; }),
              "Invalid reference - dataset type not recognized (" + subreads + ")");
    // An empty FASTA given directly loads without error, but a ReferenceSet dataset that leads to
    // no records is refused.
    const std::string empty = dir.Write("empty.xml", dataset("ReferenceSet", "none.fasta"));
    EXPECT_EQ(ErrorOf([&] { ReferenceSet{results, empty}; }),
              "Invalid reference - no valid fasta sequences in reference (" + empty + ")");
}

TEST(ReferenceSet, ReadsFindTheirGuideOnEitherStrand)
{
    ScratchDir dir;
    const Guides guides;
    const ReferenceSet set{PlainResults(), dir.Write("g.fa", guides.fasta)};
    for (int g = 0; g < 3; ++g) {
        // A 700-base interior slice is matched in both orientations. FindGroup maps guides a and b
        // to group 0 and guide c to group 1.
        const std::string read = guides.sequences[g].substr(150, 700);
        EXPECT_EQ(set.FindSequence(read), g);
        EXPECT_EQ(set.FindSequence(Data::ReverseComplement(read)), g);
        EXPECT_EQ(set.FindGroup(read), g < 2 ? 0 : 1);
    }
    std::mt19937 gen{7};
    // Random bases, a 9-base piece shorter than q, homopolymers, N runs and an empty query all
    // return -1 rather than throwing.
    EXPECT_EQ(set.FindSequence(RandomBases(gen, 2000)), -1);
    EXPECT_EQ(set.FindSequence(guides.sequences[0].substr(0, 9)), -1);
    EXPECT_EQ(set.FindSequence(std::string(800, 'A')), -1);
    EXPECT_EQ(set.FindSequence(std::string(800, 'N')), -1);
    EXPECT_EQ(set.FindSequence(""), -1);
    // Bytes no base table knows never make a query throw.
    EXPECT_EQ(set.FindSequence("ACGT*=#\x01" + guides.sequences[1].substr(0, 800)), 1);
}

TEST(ReferenceSet, ScoreAndSpanThresholdsAreInclusive)
{
    ScratchDir dir;
    const Guides guides;
    const std::string path = dir.Write("g.fa", guides.fasta);
    // 500 guide bases: 491 seeds spanning exactly 500.
    const std::string read = guides.sequences[2].substr(300, 500);
    // This read is guide c from base 300 to 799. Raising the minimum span to 501 rejects it. A
    // minimum score of 491 accepts it and 492 rejects it, so both thresholds are inclusive.
    EXPECT_EQ(ReferenceSet(PlainResults(), path).FindSequence(read), 2);
    EXPECT_EQ(ReferenceSet(PlainResults({"--minGuideSpan", "501"}), path).FindSequence(read), -1);
    EXPECT_EQ(ReferenceSet(PlainResults({"--minGuideScore", "491"}), path).FindSequence(read), 2);
    EXPECT_EQ(ReferenceSet(PlainResults({"--minGuideScore", "492"}), path).FindSequence(read), -1);

    // Without thresholds a short shared stretch is enough.
    const std::string shortRead = guides.sequences[0].substr(40, 15);
    // The 15-base read, which gives 6 seeds, fails under the default thresholds.
    EXPECT_EQ(ReferenceSet(PlainResults(), path).FindSequence(shortRead), -1);
    const ReferenceSet open{PlainResults({"--minGuideScore", "0", "--minGuideSpan", "0"}), path};
    // Setting the score threshold to 0 also drops MinSeeds to 0, which lets the 6 seeds of the
    // short read decide.
    EXPECT_EQ(open.MinSeeds(), 0u);
    EXPECT_EQ(open.FindSequence(shortRead), 0);

    // A negative threshold reads as a huge unsigned one.
    const ReferenceSet closed{PlainResults({"--minGuideScore=-1"}), path};
    // With a score threshold of -1, MinSeeds stays at 40, yet even a complete guide fails to
    // match.
    EXPECT_EQ(closed.MinSeeds(), 40u);
    EXPECT_EQ(closed.FindSequence(guides.sequences[0]), -1);
}
