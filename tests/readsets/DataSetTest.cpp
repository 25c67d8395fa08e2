/*
 * Tests DataSet, which keeps options, a whitelist and a reservoir of read rows, and
 * ComplexDataSet, which joins named sub-sets under one global row index. Reads are offered through
 * AddRead with a caller-owned RandomNumberGenerator and the caller's count of passed reads. The
 * set records every passed id but stores at most its capacity of rows, replacing them by draws
 * once full. Other tests cover option defaults, flag queries, sequence selections, whitelist
 * parsing and errors, and how a global index maps to a sub-set and row, throwing out_of_range past
 * the end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <quorin/cli/Interface.h>

#include "readsets/BarcodePair.h"
#include "readsets/ComplexDataSet.h"
#include "readsets/DataSet.h"
#include "readsets/RandomNumberGenerator.h"
#include "support/ReadSetTestSupport.h"

using namespace Quorin;
using namespace Quorin::Tarsel;
using ReadSetTest::LogCapture;
using ReadSetTest::PlainResults;
using ReadSetTest::ScratchDir;

namespace {

// One shared movie name for every offered read, so all ids point at the same string.
const auto Movie = std::make_shared<const std::string>("m1");

// Offers read number k (hole k) with distinct values in every column.
void Offer(AbstractDataSet& set, const size_t k, RandomNumberGenerator& rng,
           const size_t numPassed, const uint8_t flags = 0)
{
    const std::string sequence = std::string(k + 1, "ACGT"[k % 4]);
    const std::vector<uint8_t> ipd(sequence.size(), static_cast<uint8_t>(k));
    const std::vector<uint8_t> pw(sequence.size(), static_cast<uint8_t>(k + 100));
    set.AddRead(Data::ReadId{Movie, k, {0, k + 1}}, sequence, ipd, pw, 0.8f + 0.01f * k, flags,
                Data::SNR{double(k), 1.0 + k, 2.0 + k, 3.0 + k}, "chem" + std::to_string(k), rng,
                numPassed);
}

std::vector<uint64_t> StoredHoles(const AbstractDataSet& set)
{
    std::vector<uint64_t> holes;
    for (size_t i = 0; i < set.Size(); ++i)
        holes.push_back(set.ReadId(i).HoleNumber);
    return holes;
}

// Checks both the row view and the per-column accessors, so the two stay in step.
void ExpectRowOf(const AbstractDataSet& set, const size_t row, const size_t k)
{
    const ConstReadView view = set.GetRead(row);
    EXPECT_EQ(view.Id.ToString(), "m1/" + std::to_string(k) + "/0_" + std::to_string(k + 1));
    EXPECT_EQ(view.Sequence, std::string(k + 1, "ACGT"[k % 4]));
    EXPECT_EQ(view.IpdCodes, std::vector<uint8_t>(k + 1, static_cast<uint8_t>(k)));
    EXPECT_EQ(view.PulseWidthCodes, std::vector<uint8_t>(k + 1, static_cast<uint8_t>(k + 100)));
    EXPECT_FLOAT_EQ(view.Accuracy, 0.8f + 0.01f * k);
    EXPECT_EQ(view.Snr, (Data::SNR{double(k), 1.0 + k, 2.0 + k, 3.0 + k}));
    EXPECT_EQ(view.Chemistry, "chem" + std::to_string(k));
    EXPECT_EQ(set.Ipd(row), view.IpdCodes);
    EXPECT_EQ(set.PulseWidth(row), view.PulseWidthCodes);
    EXPECT_EQ(set.Chemistry(row), view.Chemistry);
    EXPECT_EQ(set.Snr(row), view.Snr);
}

}  // namespace

// Capacity 3 stores holes 1..3. Read 4 draws NextBelow(5)=1 and replaces slot 1 (hole 2); read 5
// draws NextBelow(6)=2 and replaces slot 2 (hole 3). The result is {1,4,5}, in slot order.
TEST(DataSet, ReservoirKeepsFirstReadsThenReplacesByDraw)
{
    DataSet set{PlainResults(), 3, std::nullopt};
    RandomNumberGenerator rng{42};
    for (size_t k = 1; k <= 5; ++k)
        Offer(set, k, rng, k);

    // r4 draws NextBelow(5) = 1, r5 draws NextBelow(6) = 2.
    EXPECT_EQ(StoredHoles(set), (std::vector<uint64_t>{1, 4, 5}));
    ExpectRowOf(set, 0, 1);
    ExpectRowOf(set, 1, 4);
    ExpectRowOf(set, 2, 5);
    // Passed ids keep all five reads in arrival order, apart from the reservoir.
    ASSERT_EQ(set.PassedReadIds().size(), 5u);
    for (size_t k = 1; k <= 5; ++k)
        EXPECT_EQ(set.PassedReadIds()[k - 1].HoleNumber, k);
    EXPECT_EQ(set.ReadSequences().size(), 3u);
}

TEST(DataSet, SameSeedSameRowsAndZeroCapacityKeepsNothing)
{
    const auto results = PlainResults();
    DataSet a{results, 10, std::nullopt};
    DataSet b{results, 10, std::nullopt};
    RandomNumberGenerator ra{42};
    RandomNumberGenerator rb{42};
    for (size_t k = 0; k < 500; ++k) {
        Offer(a, k, ra, k + 1);
        Offer(b, k, rb, k + 1);
    }
    EXPECT_EQ(StoredHoles(a), StoredHoles(b));
    EXPECT_EQ(a.Size(), 10u);

    // A capacity of 0 stores no row but still records every passed id.
    DataSet none{results, 0, std::nullopt};
    RandomNumberGenerator rng{42};
    for (size_t k = 0; k < 5; ++k)
        Offer(none, k, rng, k + 1);
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_EQ(none.PassedReadIds().size(), 5u);
}

// The defaults include MaxLength 0, which the fill tests show means no upper bound. An unbarcoded
// set is named "0" with an empty log prefix.
TEST(DataSet, OptionsAndSampleNames)
{
    const DataSet plain{PlainResults(), 7, std::nullopt};
    EXPECT_EQ(plain.MaxReads(), 7u);
    EXPECT_EQ(plain.MinLength(), 3000u);
    EXPECT_EQ(plain.MaxLength(), 0u);
    EXPECT_FLOAT_EQ(plain.MinReadScore(), 0.75f);
    EXPECT_FLOAT_EQ(plain.MinSnr(), 3.75f);
    EXPECT_EQ(plain.MinBarcodeScore(), 26u);
    EXPECT_FALSE(plain.FullLength());
    EXPECT_EQ(plain.RngSeed(), 42);
    EXPECT_TRUE(plain.Whitelist().empty());
    EXPECT_FALSE(plain.UseWhitelist());
    EXPECT_EQ(plain.Name(), "All");
    EXPECT_EQ(plain.BarcodeName(), "0");
    EXPECT_EQ(plain.LogPrefix(), "");

    const DataSet barcoded{PlainResults({"--minLength", "10", "--maxLength", "500", "--rngSeed",
                                         "-3", "--fullLength", "--minBarcodeScore", "40"}),
                           7, BarcodePair{3, 5}, "g1"};
    EXPECT_EQ(barcoded.MinLength(), 10u);
    EXPECT_EQ(barcoded.MaxLength(), 500u);
    EXPECT_EQ(barcoded.RngSeed(), -3);
    EXPECT_TRUE(barcoded.FullLength());
    EXPECT_EQ(barcoded.MinBarcodeScore(), 40u);
    EXPECT_EQ(barcoded.Name(), "g1");
    EXPECT_EQ(barcoded.BarcodeName(), "3--5");
    EXPECT_EQ(barcoded.LogPrefix(), "barcode '3--5', ");

    // An option the results lack reads as null, which no conversion accepts.
    const CLI::Interface bare{"bare", "", "0"};
    EXPECT_THROW((DataSet{CLI::Results{bare}, 1, std::nullopt}), nlohmann::json::type_error);
}

// IsFullLength depends on the pair: barcoded rows need both 0x04 and 0x08, unbarcoded rows need
// 0x03. HasBothBarcodes checks the 0x0C bits whether or not the set is barcoded.
TEST(DataSet, FlagTestsAndFullLengthSelections)
{
    const auto results = PlainResults();
    DataSet unbarcoded{results, 10, std::nullopt};
    DataSet barcoded{results, 10, BarcodePair{0, 0}};
    RandomNumberGenerator rng{1};
    // rows: full (0x0C), adapters only (0x03), full + pass bits (0x3C), none
    const std::vector<uint8_t> flags{0x0C, 0x03, 0x3C, 0x00};
    for (size_t k = 0; k < flags.size(); ++k) {
        Offer(unbarcoded, k, rng, k + 1, flags[k]);
        Offer(barcoded, k, rng, k + 1, flags[k]);
    }
    EXPECT_TRUE(barcoded.IsFullLength(0));
    EXPECT_FALSE(unbarcoded.IsFullLength(0));
    EXPECT_FALSE(barcoded.IsFullLength(1));
    EXPECT_TRUE(unbarcoded.IsFullLength(1));
    for (size_t k = 0; k < flags.size(); ++k) {
        EXPECT_EQ(unbarcoded.HasBothBarcodes(k), (flags[k] & 0xC) == 0xC) << k;
        EXPECT_EQ(barcoded.HasBothBarcodes(k), (flags[k] & 0xC) == 0xC) << k;
    }

    // The selections below use the 0x0C rows (0 and 2), not IsFullLength. Sequences(n, true) takes
    // the first n in this order, and false takes plain row order.
    EXPECT_EQ(unbarcoded.FullLengthFirstOrder(), (std::deque<size_t>{2, 0, 1, 3}));
    const auto& seqs = unbarcoded.ReadSequences();
    EXPECT_EQ(unbarcoded.Sequences(3, true), (std::vector<std::string>{seqs[2], seqs[0], seqs[1]}));
    EXPECT_EQ(unbarcoded.Sequences(3, false),
              (std::vector<std::string>{seqs[0], seqs[1], seqs[2]}));
    EXPECT_TRUE(unbarcoded.Sequences(0, true).empty());
    EXPECT_EQ(unbarcoded.FullLengthSequences(1), (std::vector<std::string>{seqs[0]}));
    // Asking for more full-length reads than exist returns all of them in row order.
    EXPECT_EQ(unbarcoded.FullLengthSequences(5), (std::vector<std::string>{seqs[0], seqs[2]}));
    EXPECT_TRUE(unbarcoded.FullLengthSequences(0).empty());

    EXPECT_THROW(unbarcoded.Ipd(4), std::out_of_range);
    EXPECT_THROW(unbarcoded.PulseWidth(4), std::out_of_range);
}

// With four full-length rows, a limit of 2 returns the first two in row order.
TEST(DataSet, FullLengthSequencesStopAtLimit)
{
    DataSet set{PlainResults(), 10, std::nullopt};
    RandomNumberGenerator rng{1};
    for (size_t k = 0; k < 4; ++k)
        Offer(set, k, rng, k + 1, 0x0C);
    const auto& seqs = set.ReadSequences();
    EXPECT_EQ(set.FullLengthSequences(2), (std::vector<std::string>{seqs[0], seqs[1]}));
}

// Carriage returns are stripped, blank and whitespace-only lines are skipped, duplicates collapse
// in the set, and a final line without a newline is still read.
TEST(DataSet, WhitelistFileIsReadLineByLine)
{
    ScratchDir dir;
    // Carriage returns, a blank line, a repeated id and a last line without
    // a line end.
    const std::string path =
        dir.Write("wl.txt", "m1/7\r\n\n   \nm2/9/0_100\r\nm1/7\nm3/1/5_9");
    LogCapture log;
    const DataSet set{PlainResults({"--whitelist", path}), 10, std::nullopt};
    EXPECT_EQ(set.Whitelist(), (std::set<std::string>{"m1/7", "m2/9/0_100", "m3/1/5_9"}));
    // Loading a whitelist alone does not turn on UseWhitelist.
    EXPECT_FALSE(set.UseWhitelist());
    const auto lines = log.Lines("Using a whitelist filter");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("-|- ReadWhiteList -|- "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Using a whitelist filter with 2 ZMWs and 2 subreads"),
              std::string::npos)
        << lines[0];
}

// A record name runs from '>' to the first blank or tab, and sequence lines are ignored.
TEST(DataSet, FastaWhitelistHoldsItsRecordNames)
{
    ScratchDir dir;
    // Names with and without a description, sequences over several lines or
    // none, carriage returns: the same ids as the text whitelist above.
    const std::string path = dir.Write(
        "wl.fasta",
        ">m1/7\r\nACGT\r\nACGT\r\n>m2/9/0_100 RQ=0.99\nAC\n\n>m1/7\tagain\nA\n>m3/1/5_9");
    LogCapture log;
    const DataSet set{PlainResults({"--whitelist", path}), 10, std::nullopt};
    EXPECT_EQ(set.Whitelist(), (std::set<std::string>{"m1/7", "m2/9/0_100", "m3/1/5_9"}));
    const auto lines = log.Lines("Using a whitelist filter");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("with 2 ZMWs and 2 subreads"), std::string::npos) << lines[0];

    // Blanks before the name are passed over.
    const std::string spaced = dir.Write("spaced.fasta", ">m1/1\nAC\n>  m1/7\nAC\n");
    EXPECT_EQ(DataSet(PlainResults({"--whitelist", spaced}), 10, std::nullopt).Whitelist(),
              (std::set<std::string>{"m1/1", "m1/7"}));
}

// The first line decides the format, so ">m1/7" after "m1/1" is an invalid text id. An empty FASTA
// name also fails. The error quotes the failing id exactly.
TEST(DataSet, InvalidWhitelistIdsAreErrors)
{
    ScratchDir dir;
    // (file text, the id it fails on): text lines, then FASTA record names.
    std::vector<std::pair<std::string, std::string>> cases;
    for (const std::string line : {">m1/7", "ACGTACGT", "x1/7", "m1", "m1/2/3_4/5", "m1/"})
        cases.emplace_back("m1/1\n" + line + "\n", line);
    for (const std::string name : {"ACGT", "", "x1/7"})
        cases.emplace_back(">m1/1\nAC\n>" + name + "\nAC\n", name);
    for (const auto& [text, id] : cases) {
        const std::string path = dir.Write("bad.txt", text);
        try {
            DataSet set{PlainResults({"--whitelist", path}), 10, std::nullopt};
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string{e.what()}, "Not a valid ZMW or Subread: '" + id + "'");
        }
    }
}

// A whitelist that cannot be opened logs an ERROR, and construction continues with an empty
// whitelist.
TEST(DataSet, MissingWhitelistFileIsLoggedAndIgnored)
{
    LogCapture log;
    const DataSet set{PlainResults({"--whitelist", "/nonexistent/wl.txt"}), 10, std::nullopt};
    EXPECT_TRUE(set.Whitelist().empty());
    const std::string text = log.Text();
    EXPECT_NE(text.find("ERROR     "), std::string::npos);
    EXPECT_NE(text.find("Unable to open whitelist file '/nonexistent/wl.txt'"), std::string::npos);
    EXPECT_NE(text.find("Using a whitelist filter with 0 ZMWs and 0 subreads"), std::string::npos);

    // A directory opens as a stream but is no readable whitelist either.
    ScratchDir dir;
    const std::string& parent = dir.Path();
    LogCapture dirLog;
    const DataSet fromDir{PlainResults({"--whitelist", parent}), 10, std::nullopt};
    EXPECT_TRUE(fromDir.Whitelist().empty());
    EXPECT_NE(dirLog.Text().find("Unable to open whitelist file '" + parent + "'"),
              std::string::npos)
        << dirLog.Text();
}

namespace {

// A complex set with extra sub-sets "b" and "c" after "All".
class ThreeSubsets : public ComplexDataSet
{
public:
    explicit ThreeSubsets(const CLI::Results& results) : ComplexDataSet{results, 10, std::nullopt}
    {
        Subsets().emplace_back(results, 10, std::nullopt, "b");
        Subsets().emplace_back(results, 10, std::nullopt, "c");
    }
};

}  // namespace

// Sub-set 0 holds rows 0..1, sub-set 1 is empty, and sub-set 2 holds rows 2..4. LocateRead(2)
// therefore skips the empty sub-set and lands on (2,0).
TEST(ComplexDataSet, GlobalIndexRunsOverSubsetsInOrder)
{
    ThreeSubsets set{PlainResults()};
    RandomNumberGenerator rng{1};
    Offer(set.Subset(0), 10, rng, 1);
    Offer(set.Subset(0), 11, rng, 2);
    Offer(set.Subset(2), 12, rng, 1);
    Offer(set.Subset(2), 13, rng, 2);
    Offer(set.Subset(2), 14, rng, 3, 0x0C);
    ASSERT_EQ(set.NumSubsets(), 3u);
    EXPECT_EQ(set.Size(), 5u);

    EXPECT_EQ(set.LocateRead(0), (std::pair<size_t, size_t>{0, 0}));
    EXPECT_EQ(set.LocateRead(2), (std::pair<size_t, size_t>{2, 0}));
    EXPECT_EQ(set.LocateRead(4), (std::pair<size_t, size_t>{2, 2}));
    EXPECT_EQ(StoredHoles(set), (std::vector<uint64_t>{10, 11, 12, 13, 14}));
    ExpectRowOf(set, 3, 13);
    EXPECT_TRUE(set.HasBothBarcodes(4));
    EXPECT_FALSE(set.IsFullLength(4));  // unbarcoded: needs both adapters

    // Rows written through the global view land in the sub-set.
    set.GetRead(1).Chemistry = "changed";
    EXPECT_EQ(set.Subset(0).Chemistry(1), "changed");

    try {
        set.ReadId(5);
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        // The message gives the index and the current size.
        EXPECT_STREQ(e.what(), "ComplexDataSet : index out of range (5 >= 5)");
    }
}

// Every indexed accessor fails with the same out_of_range message when the set is empty.
TEST(ComplexDataSet, EmptySetRefusesEveryIndex)
{
    const ComplexDataSet set{PlainResults(), 10, std::nullopt};
    EXPECT_EQ(set.Size(), 0u);
    EXPECT_EQ(set.NumSubsets(), 1u);
    EXPECT_EQ(set.Subset(0).Name(), "All");
    const std::string message = "ComplexDataSet : index out of range (0 >= 0)";
    const std::vector<std::function<void()>> calls{
        [&] { set.GetRead(0); },         [&] { set.ReadId(0); },
        [&] { set.Snr(0); },             [&] { set.Chemistry(0); },
        [&] { set.Ipd(0); },             [&] { set.PulseWidth(0); },
        [&] { set.HasBothBarcodes(0); }, [&] { set.IsFullLength(0); },
        [&] { set.LocateRead(0); }};
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

// AddRead on the complex set feeds sub-set "All", so the set's own sequence and passed-id lists
// stay empty. Size still counts the 2 rows kept by capacity, and the pair reaches the sub-set's
// log prefix.
TEST(ComplexDataSet, AddReadFeedsTheAllSubset)
{
    ComplexDataSet set{PlainResults(), 2, BarcodePair{1, 2}};
    RandomNumberGenerator rng{42};
    for (size_t k = 1; k <= 5; ++k)
        Offer(set, k, rng, k);
    EXPECT_EQ(set.Name(), "All");
    EXPECT_EQ(set.ReadSequences().size(), 0u);
    EXPECT_TRUE(set.PassedReadIds().empty());
    EXPECT_EQ(set.Subset(0).PassedReadIds().size(), 5u);
    EXPECT_EQ(set.Size(), 2u);
    EXPECT_EQ(set.Subset(0).LogPrefix(), "barcode '1--2', ");
}
