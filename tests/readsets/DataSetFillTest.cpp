/*
 * Tests how ComplexDataSet::Fill turns subread records into stored reads, on both the record path
 * and the index path. Each case builds subread specs in memory and writes them to a BAM in a
 * scratch directory. It can optionally index that BAM and wrap it in a dataset XML, then fills a
 * ComplexDataSet from parsed command-line options while capturing the log. Assertions check the
 * stored row names, the passed-id list of sub-set 0 and exact log fragments. Several tests feed
 * one input to both paths and require the same accepted ids, so a filter change on one path must
 * be matched on the other.
 */
#include <limits>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/bam/file/BamInput.h>
#include <quorin/bam/dataset/DataSetDocument.h>
#include <quorin/bam/record/FrameEncoding.h>

#include "readsets/BarcodePair.h"
#include "readsets/ComplexDataSet.h"
#include "readsets/RandomNumberGenerator.h"
#include "support/ReadSetTestSupport.h"
#include "support/SubreadSam.h"

using namespace Quorin;
using namespace Quorin::Tarsel;
using ReadSetTest::LogCapture;
using ReadSetTest::PlainResults;
using ReadSetTest::ScratchDir;
using ReadSetTest::SubreadSam;
using ReadSetTest::SubreadSpec;

namespace {

// Builds a deterministic sequence by indexing "ACGT" with (i*7 + seed*3 + i/5) % 4. For example,
// n=3 and seed=0 give i=0→0 'A', i=1→7%4=3 'T', i=2→14%4=2 'G', so "ATG". The seed shifts the
// pattern, so different holes get different sequences.
std::string Bases(const size_t n, const size_t seed = 0)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += "ACGT"[(i * 7 + seed * 3 + i / 5) % 4];
    return s;
}

// The sequence is seeded by the hole number and every other field keeps its default. The tests
// then expect the stored name "movie/hole/0_length".
SubreadSpec Read(const std::string& movie, const int32_t hole, const size_t length)
{
    SubreadSpec r;
    r.movie = movie;
    r.hole = hole;
    r.sequence = Bases(length, static_cast<size_t>(hole));
    return r;
}

// Lists only the rows the reservoir kept, in global row order. These can be fewer than the passed
// ids when capacity is reached.
std::vector<std::string> StoredNames(const ComplexDataSet& set)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < set.Size(); ++i)
        names.push_back(set.ReadId(i).ToString());
    return names;
}

// Holds the filled set together with the log text written while it was built and filled.
struct FilledSet
{
    ComplexDataSet set;
    std::string log;
};

// How a fill reads its input: record by record from the BAM file, or through
// its read index, from the BAM file or from a dataset XML around it whose
// root carries `xmlBody` after its resources.
struct Input
{
    // When true, a read index is created for the BAM and Fill is called with true.
    bool fast = false;
    // When set, this text is placed inside the SubreadSet root, after the ExternalResources
    // element.
    std::optional<std::string> xmlBody;
};

// maxReads is the reservoir capacity handed to ComplexDataSet, and pair makes the set barcoded.
// The BAM always declares movies m1 and m2, so reads may use either one.
FilledSet Fill(const std::vector<std::string>& args, const std::vector<SubreadSpec>& reads,
               const std::optional<BarcodePair>& pair = std::nullopt, uint64_t maxReads = 1000,
               const Input& input = {})
{
    ScratchDir dir;
    const std::string bam = dir.Bam("in.bam", SubreadSam({"m1", "m2"}, reads));
    // The index is built before the document is opened, and the document is built from this file.
    if (input.fast) BAM::BamInput{bam}.CreateQriFile();
    std::string path = bam;
    // The XML names the BAM by the relative ResourceId "in.bam", so it is written next to it in
    // the same scratch directory.
    if (input.xmlBody)
        path = dir.Write("in.xml",
                         "<SubreadSet><ExternalResources><ExternalResource MetaType=\""
                         "Quorin.SubreadFile.SubreadBamFile\" ResourceId=\"in.bam\"/>"
                         "</ExternalResources>" +
                             *input.xmlBody + "</SubreadSet>");
    const BAM::DataSetDocument document{path};
    // Capture starts after the document is opened, so it covers the set's construction and the
    // fill but not the document loading.
    LogCapture log;
    FilledSet filled{ComplexDataSet{PlainResults(args), maxReads, pair}, {}};
    filled.set.Fill(document, input.fast);
    filled.log = log.Text();
    return filled;
}

// Shorthand for the index path with capacity 1000 and optional extra XML.
FilledSet FastFill(const std::vector<std::string>& args, const std::vector<SubreadSpec>& reads,
                   const std::optional<BarcodePair>& pair = std::nullopt,
                   std::optional<std::string> xmlBody = std::nullopt)
{
    return Fill(args, reads, pair, 1000, Input{true, std::move(xmlBody)});
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

// Ten records against the bounds 20..100, score 0.8 and SNR 4. The four passes show that all three
// bounds are inclusive: lengths 20 and 100 and score 0.8 are kept. A record fails if any single
// SNR channel is below 4, as 3.9 and 3.99 show.
TEST(DataSetFill, RecordPathFiltersAndConvertsRecords)
{
    std::vector<SubreadSpec> reads;
    reads.push_back(Read("m1", 100, 50));  // passes, with pulse features
    // IPD values reach 49*29 = 1421, beyond one byte, so the stored codes are compared against
    // EncodeFrames rather than the raw frames.
    reads.back().ipd = std::vector<uint16_t>(50, 0);
    for (size_t i = 0; i < 50; ++i)
        reads.back().ipd[i] = static_cast<uint16_t>(i * 29);
    reads.back().pw = std::vector<uint16_t>(50, 7);
    reads.back().snr = {5.5f, 6.5f, 7.5f, 8.5f};
    reads.back().cx = 0x1F;
    reads.push_back(Read("m1", 101, 10));   // too short
    reads.push_back(Read("m1", 102, 150));  // too long
    reads.push_back(Read("m1", 103, 50));   // one SNR channel too low
    reads.back().snr = {8, 3.9f, 8, 8};
    reads.push_back(Read("m1", 104, 50));  // low read score
    reads.back().accuracy = 0.7f;
    reads.push_back(Read("m2", 105, 60));  // passes, no pulse features
    reads.push_back(Read("m1", 106, 20));  // passes: length and score at their bounds
    reads.back().accuracy = 0.8f;
    reads.push_back(Read("m2", 107, 100));  // passes: length at the upper bound
    reads.push_back(Read("m1", 108, 101));  // too long
    reads.push_back(Read("m1", 109, 40));   // lowest SNR just below
    reads.back().snr = {8, 8, 8, 3.99f};

    const auto filled = Fill(
        {"--minLength", "20", "--maxLength", "100", "--minReadScore", "0.8", "--minSnr", "4"},
        reads);
    const ComplexDataSet& set = filled.set;
    EXPECT_EQ(StoredNames(set), (std::vector<std::string>{"m1/100/0_50", "m2/105/0_60",
                                                          "m1/106/0_20", "m2/107/0_100"}));
    EXPECT_EQ(set.Subset(0).PassedReadIds().size(), 4u);

    // Row 0 is hole 100 because, below capacity, rows are stored in arrival order.
    const ConstReadView row = set.GetRead(0);
    EXPECT_EQ(row.Sequence, reads[0].sequence);
    EXPECT_EQ(row.IpdCodes, BAM::EncodeFrames(reads[0].ipd));
    EXPECT_EQ(row.PulseWidthCodes, std::vector<uint8_t>(50, 7));
    // 0.9 here is the spec's default accuracy, since this read sets none.
    EXPECT_FLOAT_EQ(row.Accuracy, 0.9f);
    EXPECT_EQ(row.ContextFlags, 0x1F);
    EXPECT_EQ(row.Snr, (Data::SNR{5.5, 6.5, 7.5, 8.5}));
    EXPECT_EQ(row.Chemistry, "M/K3-R3");
    ASSERT_TRUE(row.Id.QueryInterval);
    EXPECT_EQ(row.Id.QueryInterval->second, 50u);

    // A record without pulse features gets one zero code per base for both IPD and pulse width.
    const ConstReadView bare = set.GetRead(1);
    EXPECT_EQ(bare.IpdCodes, std::vector<uint8_t>(60, 0));
    EXPECT_EQ(bare.PulseWidthCodes, std::vector<uint8_t>(60, 0));

    // One shared movie-name string per movie.
    EXPECT_EQ(set.ReadId(0).MovieName.get(), set.ReadId(2).MovieName.get());
    EXPECT_NE(set.ReadId(0).MovieName.get(), set.ReadId(1).MovieName.get());

    EXPECT_TRUE(Contains(filled.log, "-|- Fill -|- "));
    EXPECT_TRUE(Contains(filled.log, "|| -|- filtered from 10 total subreads\n"));
    EXPECT_TRUE(Contains(filled.log, "s and found 4 post-filter subreads\n"));
    EXPECT_TRUE(Contains(filled.log, "|| -|- filtering took "));
}

// With pair (1,2) only the exact pair in that order counts, and the quality must reach the default
// minimum of 26. A missing quality counts as 0.
TEST(DataSetFill, BarcodedSetKeepsItsPairAboveTheScore)
{
    std::vector<SubreadSpec> reads;
    auto add = [&](std::optional<std::pair<int, int>> bc, std::optional<int> bq) {
        reads.push_back(Read("m1", static_cast<int32_t>(reads.size()), 30));
        reads.back().barcodes = bc;
        reads.back().barcodeQuality = bq;
    };
    add({{1, 2}}, 30);            // 0 passes
    add({{1, 2}}, 25);            // 1 score too low
    add({{2, 1}}, 40);            // 2 other pair
    add(std::nullopt, 40);        // 3 no barcodes
    add({{1, 2}}, std::nullopt);  // 4 no score: 0
    add({{1, 2}}, 26);            // 5 passes at the bound

    const auto strict = Fill({"--minLength", "0"}, reads, BarcodePair{1, 2});
    EXPECT_EQ(StoredNames(strict.set), (std::vector<std::string>{"m1/0/0_30", "m1/5/0_30"}));
    EXPECT_TRUE(Contains(strict.log, "|| -|- barcode '1--2', filtered from 6 total subreads\n"));
    EXPECT_TRUE(Contains(strict.log, "|| -|- barcode '1--2', filtering took "));

    // With a minimum score of 0, reads 0, 1, 4 and 5 pass. Read 2 (pair 2,1) and read 3 (no
    // barcodes) still fail, so the pair match is independent of the score.
    const auto lenient = Fill({"--minLength", "0", "--minBarcodeScore", "0"}, reads,
                              BarcodePair{1, 2});
    EXPECT_EQ(lenient.set.Size(), 4u);
}

// All reads have length 5000, so the --minLength default of 3000 would not drop them; the tests
// still pass 0 to make the bound explicit.
TEST(DataSetFill, FullLengthAndLengthBounds)
{
    std::vector<SubreadSpec> reads;
    for (const int cx : {0x0C, 0x04, 0x08, 0x03, 0x3F}) {
        reads.push_back(Read("m1", static_cast<int32_t>(reads.size()), 5000));
        reads.back().cx = cx;
    }
    // No upper bound by default; full length needs both barcode flanks.
    EXPECT_EQ(Fill({"--minLength", "0"}, reads).set.Size(), 5u);
    // Only flags 0x0C and 0x3F have both the 0x04 and 0x08 bits; 0x04, 0x08 and 0x03 each lack at
    // least one of them.
    EXPECT_EQ(StoredNames(Fill({"--minLength", "0", "--fullLength"}, reads).set),
              (std::vector<std::string>{"m1/0/0_5000", "m1/4/0_5000"}));
    EXPECT_EQ(Fill({"--minLength", "0", "--maxLength", "4999"}, reads).set.Size(), 0u);
    EXPECT_EQ(Fill({"--minLength", "5001"}, reads).set.Size(), 0u);
    // A range of exactly 5000..5000 keeps every read, which shows that both length bounds are
    // inclusive.
    EXPECT_EQ(Fill({"--minLength", "5000", "--maxLength", "5000"}, reads).set.Size(), 5u);
    // A read score above 1 keeps nothing on this path.
    EXPECT_EQ(Fill({"--minLength", "0", "--minReadScore", "1.5"}, reads).set.Size(), 0u);
}

// "m1/7" is a ZMW id and matches every subread of that hole, including m1/7/30_70, which starts at
// qs 30. "m2/9/0_100" is an exact subread id, so m2/9/0_90 is dropped.
TEST(DataSetFill, WhitelistByZmwOrExactSubread)
{
    ScratchDir dir;
    const std::string whitelist = dir.Write("wl.txt", "m1/7\nm2/9/0_100\n");
    std::vector<SubreadSpec> reads{Read("m1", 7, 30), Read("m1", 7, 40), Read("m1", 8, 30),
                                   Read("m2", 9, 100), Read("m2", 9, 90)};
    reads[1].qs = 30;
    const auto filled = Fill({"--minLength", "0", "--whitelist", whitelist}, reads);
    EXPECT_EQ(StoredNames(filled.set),
              (std::vector<std::string>{"m1/7/0_30", "m1/7/30_70", "m2/9/0_100"}));
    // UseWhitelist is true after a fill that applied the whitelist. A freshly built set with a
    // whitelist reports false, as DataSetTest shows.
    EXPECT_TRUE(filled.set.UseWhitelist());
}

TEST(DataSetFill, ProgressEveryThousandReadsAndEmptyInput)
{
    std::vector<SubreadSpec> reads;
    for (int32_t i = 0; i < 2500; ++i)
        reads.push_back(Read("m1", i, 12));
    // Capacity 10 against 2500 passing reads, so the progress log and the reservoir can be told
    // apart.
    const auto filled = Fill({"--minLength", "0"}, reads, std::nullopt, 10);
    std::vector<std::string> progress;
    std::istringstream lines{filled.log};
    for (std::string line; std::getline(lines, line);)
        if (Contains(line, "reads have passed QC")) progress.push_back(line);
    // A progress line appears at each full thousand passed reads, here 1000 and 2000 but not 2500.
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_TRUE(Contains(progress[0], "-|- InitializeDataSet -|- "));
    EXPECT_TRUE(Contains(progress[0], "|| -|- 1000 reads have passed QC"));
    EXPECT_TRUE(Contains(progress[1], "|| -|- 2000 reads have passed QC"));
    EXPECT_EQ(filled.set.Size(), 10u);
    // The passed-id list holds every accepted read while the reservoir holds only 10.
    EXPECT_EQ(filled.set.Subset(0).PassedReadIds().size(), 2500u);

    // With no records and no metadata total, the fill still completes. It logs a WARN for the
    // unknown total and reports 0 post-filter reads.
    const auto empty = Fill({}, {});
    EXPECT_EQ(empty.set.Size(), 0u);
    EXPECT_TRUE(Contains(empty.log, "WARN"));
    EXPECT_TRUE(Contains(empty.log, "|| -|- Could not read total subreads from input metadata!\n"));
    EXPECT_TRUE(Contains(empty.log, "s and found 0 post-filter subreads\n"));
}

TEST(DataSetFill, ReservoirFollowsTheSeedOverAcceptedReads)
{
    // Every other record is rejected, so the draws must follow the count of
    // accepted reads, not of records.
    std::vector<SubreadSpec> reads;
    for (int32_t i = 0; i < 200; ++i)
        reads.push_back(Read("m1", i, i % 2 == 0 ? 30 : 5));
    for (const int32_t seed : {42, 7}) {
        const auto filled = Fill({"--minLength", "10", "--rngSeed", std::to_string(seed)}, reads,
                                 std::nullopt, 8);
        // Replay of the reservoir over the 100 accepted holes.
        std::vector<int32_t> kept;
        RandomNumberGenerator rng{static_cast<uint32_t>(seed)};
        for (int32_t n = 1; n <= 100; ++n) {
            // The n-th accepted read is hole 2*(n-1), because only even holes pass.
            const int32_t hole = 2 * (n - 1);
            if (kept.size() < 8) {
                kept.push_back(hole);
                continue;
            }
            const uint32_t j = rng.NextBelow(static_cast<uint32_t>(n) + 1);
            if (j < 8) kept[j] = hole;
        }
        std::vector<std::string> expected;
        for (const int32_t hole : kept)
            expected.push_back("m1/" + std::to_string(hole) + "/0_30");
        EXPECT_EQ(StoredNames(filled.set), expected) << "seed " << seed;
    }
}

// A missing or short SNR array aborts the fill with an exception instead of skipping the read.
TEST(DataSetFill, MalformedSignalToNoiseEndsTheFill)
{
    std::vector<SubreadSpec> reads{Read("m1", 1, 30)};
    reads[0].snr.clear();
    EXPECT_ANY_THROW(Fill({"--minLength", "0"}, reads));

    reads[0].snr = {8, 8, 8};
    try {
        Fill({"--minLength", "0"}, reads);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The message gives the found count and the expected count of 4.
        EXPECT_TRUE(Contains(e.what(), "holds 3 values, 4 expected")) << e.what();
    }
}

namespace {

// Records that exercise every filter both paths share.
std::vector<SubreadSpec> MixedReads()
{
    std::vector<SubreadSpec> reads;
    std::mt19937 gen{31};
    for (int32_t i = 0; i < 120; ++i) {
        SubreadSpec r = Read(i % 3 == 0 ? "m2" : "m1", i, 10 + gen() % 90);
        r.qs = static_cast<int32_t>(gen() % 1000);
        r.accuracy = 0.6f + 0.01f * static_cast<float>(gen() % 40);
        r.snr = {3.0f + static_cast<float>(gen() % 4), 8, 8, 8};
        r.cx = static_cast<int>(gen() % 64);
        if (gen() % 5 != 0) r.barcodes = std::make_pair(int(gen() % 3), int(gen() % 3));
        if (gen() % 7 != 0) r.barcodeQuality = static_cast<int>(gen() % 60);
        reads.push_back(r);
    }
    return reads;
}

// The ids a fill accepted, sorted: the index hands out records in its own
// order, so the two paths are compared as sets.
std::vector<std::string> PassedIds(const FilledSet& filled)
{
    std::vector<std::string> ids;
    for (const auto& id : filled.set.Subset(0).PassedReadIds())
        ids.push_back(id.ToString());
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

// Six option sets, each run unbarcoded and with pair (1,2), on both paths. The non-empty check and
// the barcoded total above 5 keep the equality checks from passing on empty results.
TEST(DataSetFill, IndexPathKeepsWhatTheRecordPathKeeps)
{
    const auto reads = MixedReads();
    ScratchDir dir;
    const std::string whitelist = dir.Write("wl.txt", "m1/4\nm1/5\nm2/9\nm1/10\nm1/11\n");
    const std::vector<std::vector<std::string>> optionSets{
        {"--minLength", "0", "--minSnr", "0", "--minReadScore", "0"},
        {"--minLength", "40", "--maxLength", "80"},
        {"--minLength", "0", "--minSnr", "4.5", "--minReadScore", "0.7"},
        {"--minLength", "0", "--fullLength"},
        {"--minLength", "0", "--minReadScore", "-2", "--whitelist", whitelist},
        {"--minLength", "20", "--rngSeed", "9"}};
    size_t barcodedKept = 0;
    for (const auto& args : optionSets) {
        for (const std::optional<BarcodePair>& pair :
             {std::optional<BarcodePair>{}, std::optional<BarcodePair>{BarcodePair{1, 2}}}) {
            const auto a = PassedIds(Fill(args, reads, pair, 25));
            const auto b = PassedIds(Fill(args, reads, pair, 25, Input{true, std::nullopt}));
            EXPECT_EQ(a, b) << testing::PrintToString(args) << (pair ? " barcoded" : "");
            if (!pair) {
                EXPECT_FALSE(a.empty()) << testing::PrintToString(args);
            }
            barcodedKept += pair ? a.size() : 0;
        }
    }
    EXPECT_GT(barcodedKept, 5u);
}

TEST(DataSetFill, ReadsWithABaseThatHasNoComplementAreDroppedWithAWarning)
{
    // The BAM base '=' has no complement; every later stage reads both
    // strands, so such a read is dropped on both paths, named in a WARN line.
    std::vector<SubreadSpec> reads{Read("m1", 1, 30), Read("m1", 2, 30), Read("m1", 3, 30)};
    for (auto& read : reads) {
        read.barcodes = std::make_pair(1, 2);
        read.barcodeQuality = 40;
    }
    // Position 12 of hole 2 becomes '=', while holes 1 and 3 stay valid.
    reads[1].sequence[12] = '=';
    for (const bool fast : {false, true}) {
        const auto filled =
            Fill({"--minLength", "0"}, reads, BarcodePair{1, 2}, 1000, Input{fast, {}});
        EXPECT_EQ(PassedIds(filled), (std::vector<std::string>{"m1/1/0_30", "m1/3/0_30"}))
            << fast;
        // The warning carries the barcode prefix and the full subread id.
        const std::string warning = "barcode '1--2', skipping read 'm1/2/0_30': its sequence "
                                    "holds '=', which is not a base\n";
        EXPECT_TRUE(Contains(filled.log, warning)) << filled.log;
        EXPECT_TRUE(Contains(filled.log, "WARN")) << filled.log;
    }
}

TEST(DataSetFill, MinimumsBeyondTheIndexColumnsKeepNothingOnBothPaths)
{
    // Query lengths are signed 32-bit and barcode qualities 8-bit in the
    // index; no record reaches a minimum beyond them on either path.
    const auto reads = MixedReads();
    const std::vector<std::vector<std::string>> unreachable{
        {"--minLength", "2147483648"},
        {"--minLength", "3000000000"},
        {"--minLength", "4294967295"},
        {"--minLength", "0", "--minBarcodeScore", "256"},
        {"--minLength", "0", "--minBarcodeScore", "100000"},
        {"--minLength", "0", "--minReadScore", "1.01"}};
    for (const auto& args : unreachable) {
        const std::optional<BarcodePair> pair = BarcodePair{1, 2};
        // The barcode-score cases are recognized by the option name in the second-to-last
        // argument.
        const bool barcodeScore = args[args.size() - 2] == "--minBarcodeScore";
        EXPECT_TRUE(PassedIds(Fill(args, reads, pair, 25)).empty()) << args.back();
        EXPECT_TRUE(PassedIds(Fill(args, reads, pair, 25, Input{true, std::nullopt})).empty())
            << args.back();
        // Without a barcode pair the barcode score filters nothing.
        if (barcodeScore) {
            const auto slow = PassedIds(Fill(args, reads, std::nullopt, 25));
            EXPECT_FALSE(slow.empty());
            EXPECT_EQ(PassedIds(Fill(args, reads, std::nullopt, 25, Input{true, std::nullopt})),
                      slow);
        }
    }
    // The largest reachable values keep what the record path keeps.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--minLength", "2147483647"}, {"--minLength", "0", "--minBarcodeScore", "255"}}) {
        const std::optional<BarcodePair> pair = BarcodePair{1, 2};
        EXPECT_EQ(PassedIds(Fill(args, reads, pair, 25)),
                  PassedIds(Fill(args, reads, pair, 25, Input{true, std::nullopt})));
    }
}

// On the index path the reported total comes from NumRecords in the XML metadata, not from
// counting records. That is why 17 is logged for three reads.
TEST(DataSetFill, IndexPathTotalsComeFromMetadata)
{
    const std::vector<SubreadSpec> reads{Read("m1", 1, 30), Read("m1", 2, 30), Read("m1", 3, 30)};
    const std::vector<std::string> args{"--minLength", "0"};

    const auto bare = FastFill(args, reads);
    EXPECT_EQ(bare.set.Size(), 3u);
    EXPECT_TRUE(Contains(bare.log, "|| -|- Could not read total subreads from input metadata!\n"));
    EXPECT_TRUE(Contains(bare.log, "s and found 3 post-filter subreads\n"));

    const auto counted =
        FastFill(args, reads, std::nullopt,
                 "<DataSetMetadata><TotalLength>90</TotalLength><NumRecords>17</NumRecords>"
                 "</DataSetMetadata>");
    EXPECT_TRUE(Contains(counted.log, "|| -|- filtered from 17 total subreads\n"));

    // The count is unsigned 64-bit; anything else is an unknown total with
    // the WARN line, never the end of the fill.
    const std::vector<std::pair<std::string, std::string>> counts{
        {"99999999999", "filtered from 99999999999 total subreads\n"},
        {"18446744073709551615", "filtered from 18446744073709551615 total subreads\n"},
        {"many", "Could not read total subreads from input metadata!\n"},
        {"18446744073709551616", "Could not read total subreads from input metadata!\n"},
        {"-5", "Could not read total subreads from input metadata!\n"}};
    for (const auto& [text, line] : counts) {
        const auto filled = FastFill(
            args, reads, std::nullopt,
            "<DataSetMetadata><NumRecords>" + text + "</NumRecords></DataSetMetadata>");
        EXPECT_TRUE(Contains(filled.log, line)) << text << "\n" << filled.log;
        EXPECT_EQ(filled.set.Size(), 3u) << text;
    }
}

// The dataset filter keeps holes with zm < 4, that is holes 0..3, but only on the index path. The
// record path ignores it and keeps all 10.
TEST(DataSetFill, OnlyTheIndexPathAppliesDataSetFilters)
{
    std::vector<SubreadSpec> reads;
    for (int32_t i = 0; i < 10; ++i)
        reads.push_back(Read("m1", i, 30));
    const std::string filters =
        "<Filters><Filter><Properties><Property Name=\"zm\" Operator=\"&lt;\" Value=\"4\"/>"
        "</Properties></Filter></Filters>";
    const std::vector<std::string> args{"--minLength", "0"};
    EXPECT_EQ(FastFill(args, reads, std::nullopt, filters).set.Size(), 4u);
    EXPECT_EQ(Fill(args, reads, std::nullopt, 1000, Input{false, filters}).set.Size(), 10u);
}

// A score of 1 keeps accuracy 1.0, showing the bound is inclusive. The NaN read fails every score,
// even -2, and 1.5 keeps nothing on both paths.
TEST(DataSetFill, ReadScoresKeepTheSameReadsOnBothPaths)
{
    std::vector<SubreadSpec> reads{Read("m1", 1, 30), Read("m1", 2, 30), Read("m1", 3, 30)};
    reads[0].accuracy = 1.0f;
    reads[2].accuracy = std::numeric_limits<float>::quiet_NaN();
    // A score above 1 is one no read reaches, though the index clamps its
    // filter to [0, 1]; a read whose accuracy is not a number passes no score.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"1.5", {}},
        {"1", {"m1/1/0_30"}},
        {"0.5", {"m1/1/0_30", "m1/2/0_30"}},
        {"-2", {"m1/1/0_30", "m1/2/0_30"}}};
    for (const auto& [score, kept] : cases) {
        const std::vector<std::string> args{"--minLength", "0", "--minReadScore", score};
        EXPECT_EQ(StoredNames(Fill(args, reads).set), kept) << score;
        const auto fast = FastFill(args, reads);
        EXPECT_EQ(StoredNames(fast.set), kept) << score;
        // The index path logs under the same Fill header as the record path.
        EXPECT_TRUE(Contains(fast.log, "-|- Fill -|- ")) << score;
    }
}
