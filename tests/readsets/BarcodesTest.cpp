/*
 * Tests the barcode helpers that decide which forward/reverse barcode pairs a run handles. It
 * covers splitting and parsing `--doBc` requests, reading names from barcode FASTA files, and
 * finding those FASTA files through dataset XML. It also covers collecting the pairs present in
 * the input, from BAM records or from the read index, and narrowing them by a dataset `bc` filter.
 * Finally it covers `GetBarcodePairs`, which combines the requested and present pairs and logs the
 * outcome. Two helpers build the inputs: a BAM whose reads carry chosen barcodes, and a SubreadSet
 * XML wrapping that BAM with a filter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/bam/file/BamInput.h>
#include <quorin/bam/dataset/DataSetDocument.h>

#include "readsets/Barcodes.h"
#include "support/ReadSetTestSupport.h"
#include "support/SubreadSam.h"

using namespace Quorin;
using namespace Quorin::Tarsel;
using ReadSetTest::ErrorOf;
using ReadSetTest::LogCapture;
using ReadSetTest::PlainResults;
using ReadSetTest::ScratchDir;
using ReadSetTest::SubreadSam;
using ReadSetTest::SubreadSpec;

namespace {

using Numbers = std::vector<std::pair<int16_t, int16_t>>;

// Flattens a set into (forward, reverse) numbers in iteration order. The expectations below show
// that order is ascending and without duplicates: requesting "1--1,0--0,1--1" yields {0,0},{1,1}.
Numbers NumbersOf(const BarcodePairSet& pairs)
{
    Numbers numbers;
    for (const BarcodePair& pair : pairs)
        numbers.emplace_back(pair.Forward, pair.Reverse);
    return numbers;
}

// A BAM file whose reads carry the given barcodes (none for nullopt), with
// its read index when `indexed`.
std::string BarcodedBam(const ScratchDir& dir, const std::vector<std::optional<std::pair<int, int>>>& barcodes,
                        const bool indexed = false)
{
    // Each read gets its position as hole number, so holes are distinct. Every read shares one
    // sequence and a barcode quality of 50; only the barcodes differ.
    std::vector<SubreadSpec> reads;
    for (const auto& bc : barcodes) {
        SubreadSpec r;
        r.hole = static_cast<int32_t>(reads.size());
        r.sequence = "ACGTACGTAC";
        r.barcodes = bc;
        r.barcodeQuality = 50;
        reads.push_back(r);
    }
    const std::string bam = dir.Bam("in.bam", SubreadSam({"m1"}, reads));
    // The read index is written after the BAM exists. Tests pass the same `indexed` flag to
    // `ReadInputBarcodePairs`, so that call takes the index path.
    if (indexed) BAM::BamInput{bam}.CreateQriFile();
    return bam;
}

// `filterValue` goes into the `bc` property's Value attribute as is. The values used here contain
// no quotes or ampersands, so the XML stays well formed.
std::string SubreadSetXml(const std::string& bam, const std::string& filterValue)
{
    return "<SubreadSet><ExternalResources><ExternalResource MetaType=\""
           "Quorin.SubreadFile.SubreadBamFile\" ResourceId=\"" +
           bam +
           "\"/></ExternalResources><Filters><Filter><Properties>"
           "<Property Name=\"rq\" Operator=\"&gt;\" Value=\"0.5\"/>"
           "<Property Name=\"bc\" Operator=\"=\" Value=\"" +
           filterValue + "\"/></Properties></Filter></Filters></SubreadSet>";
}

}  // namespace

TEST(Barcodes, SplitByPattern)
{
    using Pieces = std::vector<std::string>;
    // The pattern is a regular expression, as the "[0-9]+" case shows. Empty input gives no
    // pieces. A leading empty piece is kept but a trailing one is dropped, so "a," gives {"a"} and
    // "," gives {""}.
    EXPECT_EQ(SplitByPattern("", ","), Pieces{});
    EXPECT_EQ(SplitByPattern("a,,b", ","), (Pieces{"a", "", "b"}));
    EXPECT_EQ(SplitByPattern(",a", ","), (Pieces{"", "a"}));
    EXPECT_EQ(SplitByPattern("a,", ","), (Pieces{"a"}));
    EXPECT_EQ(SplitByPattern(",", ","), (Pieces{""}));
    EXPECT_EQ(SplitByPattern("0--1--", "--"), (Pieces{"0", "1"}));
    EXPECT_EQ(SplitByPattern("--1", "--"), (Pieces{"", "1"}));
    EXPECT_EQ(SplitByPattern("x1y22z", "[0-9]+"), (Pieces{"x", "y", "z"}));
}

TEST(Barcodes, IntersectKeepsTheFirstSetsElements)
{
    const BarcodeNames names{{0, "a"}, {1, "b"}, {2, "c"}};
    const BarcodePairSet first{BarcodePair{0, 1, names}, BarcodePair{2, 2, names}};
    // An empty second set does not empty the result: all of the first set comes back unchanged.
    EXPECT_EQ(NumbersOf(IntersectBarcodePairs(first, {})), (Numbers{{0, 1}, {2, 2}}));
    // Elements are taken from the first set, so the surviving 2--2 keeps the name "c--c" even
    // though the second set's pair has no names.
    const BarcodePairSet both = IntersectBarcodePairs(first, {BarcodePair{2, 2}, BarcodePair{5, 5}});
    ASSERT_EQ(NumbersOf(both), (Numbers{{2, 2}}));
    EXPECT_EQ(both.begin()->Name, "c--c");
}

TEST(Barcodes, ParseRequestedPairs)
{
    // "dup" names both 2 and 5. The case "dup--lbc1" resolving to 5--0 shows the later id wins for
    // a repeated name.
    const BarcodeNames names{{0, "lbc1"}, {1, "lbc2"}, {2, "dup"}, {5, "dup"}};
    struct Case
    {
        std::string doBc;
        bool withNames;
        Numbers expected;
        std::string error;
    };
    // Raised when a token is not a plain number and no names are given. For example, "--1" has an
    // empty token, and "0--0, 1--1" has the token " 1" with a leading space.
    const std::string noReference = "Non-numeric --doBc found, but no barcode reference available";
    const std::vector<Case> cases{
        {"", false, {}, ""},
        {"0--0,1--1", false, {{0, 0}, {1, 1}}, ""},
        {"1--1,0--0,1--1", false, {{0, 0}, {1, 1}}, ""},
        {"0--0,", false, {{0, 0}}, ""},
        {"0--1--", false, {{0, 1}}, ""},
        {",", false, {}, "Invalid Barcode!"},
        {"0--", false, {}, "Invalid Barcode!"},
        {"0--0,,1--1", false, {}, "Invalid Barcode!"},
        {"0--0--1", false, {}, "Invalid Barcode!"},
        {"--1", false, {}, noReference},
        {"0--0, 1--1", false, {}, noReference},
        {"lbc1--lbc1", false, {}, noReference},
        {"lbc1--lbc2", true, {{0, 1}}, ""},
        {"dup--lbc1", true, {{5, 0}}, ""},
        {"3--4,lbc2--lbc2", true, {{1, 1}, {3, 4}}, ""},
        {"lbc1--LBC2", true, {}, "Non-numeric barcode id (LBC2) not found in barcode reference"},
        {"1--lbc2", true, {}, "Non-numeric barcode id (1) not found in barcode reference"},
        {"99999999999--0", false, {}, "stoi"},
        {"40000--0", false, {}, "barcode number out of range (40000)"},
    };
    for (const Case& c : cases) {
        // Uses the `--doBc=value` form of the option.
        const auto results = PlainResults({"--doBc=" + c.doBc});
        const std::optional<BarcodeNames> given =
            c.withNames ? std::optional<BarcodeNames>{names} : std::nullopt;
        // Cases with names show their handling. Numeric pairs such as 3--4 pass even when absent
        // from the names. A mixed pair like "1--lbc2" is looked up by name and fails on "1".
        // "0--1--" is valid because the trailing empty piece is dropped. Numbers beyond int range
        // fail in `std::stoi`, and 40000 fails the 16-bit barcode range check.
        if (c.error.empty()) {
            const BarcodePairSet pairs = ParseBarcodePairs(results, given);
            EXPECT_EQ(NumbersOf(pairs), c.expected) << c.doBc;
            // Requested pairs never carry names, even when resolved through the name table.
            for (const BarcodePair& pair : pairs)
                EXPECT_EQ(pair.Name, pair.Label) << c.doBc;  // no names attached
        } else {
            EXPECT_EQ(ErrorOf([&] { ParseBarcodePairs(results, given); }), c.error) << c.doBc;
        }
    }
}

TEST(Barcodes, NamesFromBarcodeFasta)
{
    ScratchDir dir;
    // Names are numbered by record order from 0. Surrounding spaces and the carriage return are
    // trimmed, inner spaces are kept, and an empty header gives an empty name.
    const auto names =
        ReadBarcodeNames(dir.Write("bc.fasta", ">  lbc1 \r\nACGT\n>lbc2 second one\nCCCC\n>\nAAAA\n"));
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (BarcodeNames{{0, "lbc1"}, {1, "lbc2 second one"}, {2, ""}}));

    // An empty file still yields a present, empty map rather than nullopt.
    const auto none = ReadBarcodeNames(dir.Write("empty.fasta", ""));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    EXPECT_EQ(ErrorOf([&] { ReadBarcodeNames(dir.File("missing.fasta")); }),
              "FastaReader - could not open " + dir.File("missing.fasta") + " for reading");
}

TEST(Barcodes, FastaPathsFromNestedResources)
{
    ScratchDir dir;
    // Creates the subdirectory so the nested BarcodeSet XML can refer to `b.fasta` relative to its
    // own location.
    ScratchDir::Run("mkdir '" + dir.File("sub") + "'");
    dir.Write("sub/set.xml",
              "<BarcodeSet><ExternalResources>"
              "<ExternalResource MetaType=\"Quorin.BarcodeFile.BarcodeFastaFile\" ResourceId=\"b.fasta\"/>"
              "<ExternalResource MetaType=\"Other\" ResourceId=\"x.fasta\"/>"
              "</ExternalResources></BarcodeSet>");
    const std::string fasta = "Quorin.BarcodeFile.BarcodeFastaFile";
    const std::string input = dir.Write(
        "in.xml",
        "<SubreadSet><ExternalResources>"
        "<ExternalResource MetaType=\"" + fasta + "\" ResourceId=\"top.fasta\"/>"
        "<ExternalResource MetaType=\"Quorin.SubreadFile.SubreadBamFile\" ResourceId=\"in.bam\">"
        "<ExternalResources>"
        "<ExternalResource MetaType=\"" + fasta + "\" ResourceId=\"z.fasta\"/>"
        "<ExternalResource MetaType=\"Quorin.DataSet.BarcodeSet\" ResourceId=\"sub/set.xml\"/>"
        "<ExternalResource MetaType=\"" + fasta + "\" ResourceId=\"z.fasta\"/>"
        "<ExternalResource MetaType=\"quorin.barcodefile.barcodefastafile\" ResourceId=\"case.fasta\"/>"
        "<ExternalResource ResourceId=\"nometa.fasta\"/>"
        "</ExternalResources></ExternalResource></ExternalResources></SubreadSet>");
    const BAM::DataSetDocument document{input};
    // The expectation shows which resources count. Only FASTA resources nested under the subread
    // BAM count, plus those inside a referenced BarcodeSet, resolved against that XML's directory.
    // The top-level `top.fasta`, the "Other" entry, the lowercase MetaType and the entry with no
    // MetaType are all left out. The repeated `z.fasta` appears once, after `sub/b.fasta`.
    EXPECT_EQ(BarcodeFastaPaths(document),
              (std::vector<std::string>{dir.File("sub/b.fasta"), dir.File("z.fasta")}));

    const BAM::DataSetDocument plain{dir.Write("plain.xml", "<SubreadSet/>")};
    EXPECT_TRUE(BarcodeFastaPaths(plain).empty());
}

TEST(Barcodes, InputPairsFromRecordsOrIndex)
{
    // Both the record scan and the index path must give the same answers.
    for (const bool indexed : {false, true}) {
        ScratchDir dir;
        const std::string bam = BarcodedBam(dir, {{{2, 2}}, std::nullopt, {{0, 1}}, {{2, 2}}, {{1, 0}}}, indexed);
        const BAM::DataSetDocument document{bam};
        // The duplicate 2--2 collapses and the unbarcoded read is skipped.
        EXPECT_EQ(NumbersOf(ReadInputBarcodePairs(document, indexed, std::nullopt)),
                  (Numbers{{0, 1}, {1, 0}, {2, 2}}))
            << indexed;

        const BarcodeNames names{{0, "x"}, {1, "y"}, {2, "z"}};
        const BarcodePairSet named = ReadInputBarcodePairs(document, indexed, names);
        std::vector<std::string> labels;
        for (const BarcodePair& pair : named)
            labels.push_back(pair.Name + "|" + pair.Label);
        // With names, `Name` uses the names while `Label` keeps the numbers.
        EXPECT_EQ(labels, (std::vector<std::string>{"x--y|0--1", "y--x|1--0", "z--z|2--2"}));

        const BarcodeNames few{{0, "x"}, {1, "y"}};
        // Any barcode number missing from the given names is an error.
        EXPECT_EQ(ErrorOf([&] { ReadInputBarcodePairs(document, indexed, few); }),
                  "Invalid barcode (2) not found in barcode reference");
    }

    ScratchDir dir;
    const BAM::DataSetDocument unbarcoded{BarcodedBam(dir, {std::nullopt, std::nullopt}, true)};
    EXPECT_TRUE(ReadInputBarcodePairs(unbarcoded, true, std::nullopt).empty());
    EXPECT_TRUE(ReadInputBarcodePairs(unbarcoded, false, std::nullopt).empty());

    ScratchDir big;
    const BAM::DataSetDocument overflow{BarcodedBam(big, {{{40000, 1}}})};
    // A forward barcode of 40000 does not fit the 16-bit barcode numbers, so reading throws.
    EXPECT_THROW(ReadInputBarcodePairs(overflow, false, std::nullopt), std::exception);
}

TEST(Barcodes, DataSetFilterValuesLimitTheInputPairs)
{
    ScratchDir dir;
    const std::string bam = BarcodedBam(dir, {{{3, 5}}, {{7, 7}}, {{1, 2}}});
    struct Case
    {
        std::string value;
        Numbers expected;
        std::string error;
    };
    // These cases show how the filter value is parsed. Any bracket kinds are stripped, a single
    // number means both forward and reverse (7 gives 7--7), and parsing with `std::stol` accepts
    // leading space, a plus sign and trailing text. A value matching no read gives an empty set,
    // not an error.
    const std::vector<Case> cases{
        {"[3,5]", {{3, 5}}, ""},         {"(3,5)", {{3, 5}}, ""},
        {"3,5", {{3, 5}}, ""},           {"{3, 5]", {{3, 5}}, ""},
        {"7", {{7, 7}}, ""},             {" +7xyz", {{7, 7}}, ""},
        {"9", {}, ""},                   {"", {}, "empty value for barcode filter property"},
        {"[]", {}, "stol"},              {"a,b", {}, "stol"},
        {"1,2,3", {}, "only 2 barcode values expected"},
        {"99999999999999999999", {}, "stol"},
    };
    for (const Case& c : cases) {
        // Each case rewrites the same XML over the unindexed BAM, so the record path is used.
        const BAM::DataSetDocument document{dir.Write("in.xml", SubreadSetXml(bam, c.value))};
        if (c.error.empty())
            EXPECT_EQ(NumbersOf(ReadInputBarcodePairs(document, false, std::nullopt)), c.expected)
                << c.value;
        else
            EXPECT_EQ(ErrorOf([&] { ReadInputBarcodePairs(document, false, std::nullopt); }),
                      c.error)
                << c.value;
    }
}

TEST(Barcodes, PairsOfTheRun)
{
    ScratchDir dir;
    const BAM::DataSetDocument three{BarcodedBam(dir, {{{0, 0}}, {{1, 1}}, {{2, 2}}}, true)};
    {
        LogCapture log;
        const auto pairs =
            GetBarcodePairs(PlainResults({"--ignoreBc", "--doBc", "x"}), three, true, std::nullopt);
        EXPECT_FALSE(pairs);
        const auto lines = log.Lines("INFO");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("-|- GetBarcodePairs -|- "), std::string::npos);
        EXPECT_NE(lines[0].find("skipping barcode preprocessing -- ignoring barcodes"),
                  std::string::npos);
    }
    {
        LogCapture log;
        // Requested pairs are intersected with the three present in the input. The count of
        // surviving pairs is logged once and no warning is raised.
        const auto pairs = GetBarcodePairs(PlainResults({"--doBc", "0--0,1--1"}), three, true, std::nullopt);
        ASSERT_TRUE(pairs);
        EXPECT_EQ(NumbersOf(*pairs), (Numbers{{0, 0}, {1, 1}}));
        const auto lines = log.Lines("preprocessing of data files found 2 post-filter barcodes and took ");
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_TRUE(log.Lines("WARN").empty());
    }
    {
        // Without `--doBc` every input pair is kept.
        const auto pairs = GetBarcodePairs(PlainResults(), three, false, std::nullopt);
        ASSERT_TRUE(pairs);
        EXPECT_EQ(NumbersOf(*pairs), (Numbers{{0, 0}, {1, 1}, {2, 2}}));
    }

    ScratchDir other;
    const BAM::DataSetDocument onlyTwo{BarcodedBam(other, {{{2, 2}}, {{2, 2}}})};
    {
        LogCapture log;
        const auto pairs = GetBarcodePairs(PlainResults({"--doBc", "0--0,1--1"}), onlyTwo, false, std::nullopt);
        ASSERT_TRUE(pairs);
        // No overlap gives an empty set rather than nullopt. Two warnings follow: one for the
        // missing overlap and one listing the input pairs as indices.
        EXPECT_TRUE(pairs->empty());
        const auto warnings = log.Lines("WARN");
        ASSERT_EQ(warnings.size(), 2u);
        EXPECT_NE(warnings[0].find("|| -|- No overlapping barcodes between dataset and options"),
                  std::string::npos);
        EXPECT_NE(warnings[1].find("|| -|- Valid barcode indices are: 2--2"), std::string::npos);
    }
    {
        LogCapture log;
        const BarcodeNames names{{0, "a"}, {1, "b"}, {2, "c"}};
        const auto pairs = GetBarcodePairs(PlainResults({"--doBc", "a--a"}), three, false, names);
        ASSERT_TRUE(pairs);
        ASSERT_EQ(NumbersOf(*pairs), (Numbers{{0, 0}}));
        // The resolved pair carries its name from the input side.
        EXPECT_EQ(pairs->begin()->Name, "a--a");
        const auto none = GetBarcodePairs(PlainResults({"--doBc", "a--b"}), three, false, names);
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->empty());
        const auto warnings = log.Lines("WARN");
        // Only the failing "a--b" call warns. With names given, a third warning lists the valid
        // pairs by name.
        ASSERT_EQ(warnings.size(), 3u);
        EXPECT_NE(warnings[1].find("Valid barcode indices are: 0--0, 1--1, 2--2"), std::string::npos);
        EXPECT_NE(warnings[2].find("Valid barcode names are: a--a, b--b, c--c"), std::string::npos);
    }

    // Unbarcoded input: no pairs whatever was asked for.
    ScratchDir bare;
    const BAM::DataSetDocument unbarcoded{BarcodedBam(bare, {std::nullopt}, true)};
    LogCapture log;
    // A barcode request on input with no barcodes yields nullopt rather than an empty set, and
    // still logs a count of 0.
    EXPECT_FALSE(GetBarcodePairs(PlainResults({"--doBc", "0--0"}), unbarcoded, true, std::nullopt));
    EXPECT_EQ(log.Lines("found 0 post-filter barcodes").size(), 1u);
}
