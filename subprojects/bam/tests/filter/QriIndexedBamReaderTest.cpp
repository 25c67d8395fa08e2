/*
 * Tests an index-driven BAM reader and a multi-file query against plain sequential reading. Small
 * BAM files are made from generated SAM text and indexed with BuildQriIndex, then read back
 * through QriIndexedBamReader or QriFilterQuery. Their record names are compared with a BamReader
 * pass or with hand-picked hole lists. Filters judge index rows one at a time. The tests check
 * that selected records come out in file order, that setting a filter restarts reading, and that a
 * damaged index is refused or at least does not crash. For a dataset, they check that files are
 * visited in name order, once each, with reference names resolved per file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/HeaderTestSupport.h"
#include "QriFilterTestSupport.h"
#include "support/TestSupport.h"

#include "quorin/bam/file/BamInput.h"
#include "quorin/bam/file/BamReader.h"
#include "quorin/bam/record/BamRecord.h"
#include "quorin/bam/dataset/DataSetDocument.h"
#include "quorin/bam/filter/QriColumnFilters.h"
#include "quorin/bam/filter/QriFilter.h"
#include "quorin/bam/filter/QriFilterQuery.h"
#include "quorin/bam/index/QriIndexData.h"
#include "index/QriIndexWriter.h"
#include "filter/QriIndexedBamReader.h"
#include "filter/QriReferenceNameFilter.h"
#include "filter/QriZmwModuloFilter.h"
#include "quorin/bam/header/ReadGroupRecord.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;

namespace {

// Accepts the listed rows.
struct RowsFilter
{
    // Index row numbers to accept. Being a set, listing order and duplicates do not matter.
    std::set<size_t> rows;
    // Ignores the index contents and only tests membership, so `{9, 3, 4, 5}` accepts rows 3, 4, 5
    // and 9.
    bool Accepts(const QriIndexData&, size_t row) const { return rows.count(row) != 0; }
};

// One read group, whose id comes from the same MakeReadGroupId call that Subreads puts in every RG
// tag, so each record's tag names a group of the header.
std::string Header(const std::string& movie)
{
    return "@HD\tVN:1.6\tSO:unknown\n@RG\tID:" + MakeReadGroupId(movie, "SUBREAD") +
           "\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:" + movie + "\n";
}

// `n` subreads of `movie`, hole i, with tags that vary with i; long enough
// that the file spans several BGZF blocks when n is large.
std::string Subreads(const std::string& movie, int n, int firstHole = 0)
{
    static const std::string bases = "ACGT";
    // The seed depends only on `n` and `firstHole`, so a given call always yields the same bases
    // and tags, and the filter expectations below stay reproducible.
    std::mt19937 rng{static_cast<unsigned>(n * 7919 + firstHole)};
    std::string sam;
    for (int i = firstHole; i < firstHole + n; ++i) {
        // 200 bases per read, matching the `/0_200` name suffix and the `qs:0`/`qe:200` tags.
        std::string seq(200, 'A');
        for (char& c : seq)
            c = bases[rng() % 4];
        // Flag 4 with reference `*` makes each record unmapped. `zm` equals the hole number, `rq`
        // is one of 0.00 to 0.99 and `cx` one of 0 to 63, all drawn from `rng`, so accuracy and
        // context filters split the reads.
        sam += movie + "/" + std::to_string(i) + "/0_200\t4\t*\t0\t255\t*\t*\t0\t0\t" + seq +
               "\t*\tRG:Z:" + MakeReadGroupId(movie, "SUBREAD") + "\tzm:i:" + std::to_string(i) +
               "\tqs:i:0\tqe:i:200\trq:f:" + std::to_string((rng() % 100) / 100.0) +
               "\tcx:i:" + std::to_string(rng() % 64) + "\n";
    }
    // Holds only records, so callers prepend Header for a complete SAM text.
    return sam;
}

// A BAM file with its read index.
std::string IndexedBam(const ScratchDirectory& dir, const std::string& stem, const std::string& sam)
{
    // samtools writes `dir/<stem>.bam`, and the index is then built next to it, where later tests
    // load it as `bam + ".qri"`.
    const std::string bam = QriFilterTest::MakeBam(dir.Path(), stem, sam);
    BuildQriIndex(BamInput{bam}, -1, 1);
    return bam;
}

// Drains `reader` with GetNext until it returns false, so the reader is left at its end
// afterwards.
template <typename Reader>
std::vector<std::string> Names(Reader& reader)
{
    std::vector<std::string> names;
    BamRecord record;
    while (reader.GetNext(record))
        names.push_back(record.FullName());
    return names;
}

// Collects names by iterating the query with a range-for, which is how QriFilterQuery hands out
// records.
std::vector<std::string> QueryNames(QriFilterQuery& query)
{
    std::vector<std::string> names;
    for (const BamRecord& record : query)
        names.push_back(record.FullName());
    return names;
}

// Names in the form Subreads writes, in the order given; `("m1", {3, 4})` gives `m1/3/0_200`,
// `m1/4/0_200`.
std::vector<std::string> HoleNames(const std::string& movie, std::vector<int> holes)
{
    std::vector<std::string> names;
    for (const int h : holes)
        names.push_back(movie + "/" + std::to_string(h) + "/0_200");
    return names;
}

}  // namespace

TEST(QriIndexedBamReader, ReadsTheSelectedBlocksInFileOrder)
{
    ScratchDirectory dir;
    const std::string bam = IndexedBam(dir, "ten", Header("m1") + Subreads("m1", 10));

    // The rows are listed as 9, 3, 4, 5 but must come out as holes 3, 4, 5, 9, because the reader
    // visits selected rows in file order.
    QriIndexedBamReader reader{QriFilter{RowsFilter{{9, 3, 4, 5}}}, bam};
    // The count of selected rows is known before any record is read.
    EXPECT_EQ(4u, reader.NumReads());
    EXPECT_EQ(HoleNames("m1", {3, 4, 5, 9}), Names(reader));
    BamRecord record;
    EXPECT_FALSE(reader.GetNext(record));

    // Setting a filter again starts over.
    reader.SetFilter(QriFilter{RowsFilter{{0, 1}}});
    // A filter set after the end restarts from the first selected row, here hole 0.
    ASSERT_TRUE(reader.GetNext(record));
    EXPECT_EQ("m1/0/0_200", record.FullName());
    // Setting the same filter again after reading one record rewinds, so both selected rows are
    // seen again.
    reader.SetFilter(QriFilter{RowsFilter{{0, 1}}});
    EXPECT_EQ(HoleNames("m1", {0, 1}), Names(reader));

    // Empty composites of either type select everything.
    reader.SetFilter(QriFilter{QriFilter::ANY_OF});
    // An ANY_OF composite with no children accepts all 10 rows.
    EXPECT_EQ(10u, reader.NumReads());
    EXPECT_EQ(10u, Names(reader).size());

    // An empty row set accepts nothing, so the count is 0 and reading ends at once.
    reader.SetFilter(QriFilter{RowsFilter{{}}});
    EXPECT_EQ(0u, reader.NumReads());
    EXPECT_FALSE(reader.GetNext(record));

    // Without a filter nothing is read.
    QriIndexedBamReader unfiltered{bam};
    // A reader made from the path alone has no filter and selects no rows.
    EXPECT_EQ(0u, unfiltered.NumReads());
    EXPECT_FALSE(unfiltered.GetNext(record));
}

TEST(QriIndexedBamReader, AgreesWithSequentialReadingOnRandomSelections)
{
    ScratchDirectory dir;
    // 3000 reads of 200 bases fill several compressed blocks, so the selections cross block
    // boundaries.
    const int n = 3000;  // several BGZF blocks
    const std::string bam = IndexedBam(dir, "many", Header("m2") + Subreads("m2", n));

    std::vector<std::string> all;
    {
        // The sequential pass gives every name in file order, so index row `r` corresponds to
        // `all[r]`.
        BamReader sequential{bam};
        all = Names(sequential);
    }
    ASSERT_EQ(static_cast<size_t>(n), all.size());

    // Fixed seed, so every run tests the same selections.
    std::mt19937 rng{20240611};
    QriIndexedBamReader reader{bam};
    for (int trial = 0; trial < 20; ++trial) {
        // Sparse, dense and run-like selections.
        const unsigned percent = std::vector<unsigned>{1, 10, 50, 90, 99}[trial % 5];
        std::set<size_t> rows;
        std::vector<std::string> expected;
        bool inRun = false;
        for (size_t row = 0; row < all.size(); ++row) {
            // With a 5% chance per row, the run state flips; inside a run every row is taken
            // whatever the density, which gives long contiguous stretches.
            if (rng() % 100 < 5)
                inRun = !inRun;
            if (inRun || rng() % 100 < percent) {
                rows.insert(row);
                expected.push_back(all[row]);
            }
        }
        // The one reader is reused for every trial; SetFilter resets it each time.
        reader.SetFilter(QriFilter{RowsFilter{rows}});
        EXPECT_EQ(expected.size(), reader.NumReads());
        EXPECT_EQ(expected, Names(reader)) << "trial " << trial;
    }
}

TEST(QriIndexedBamReader, SelectsWhatRecordByRecordFilteringSelects)
{
    ScratchDirectory dir;
    const std::string bam = IndexedBam(dir, "tags", Header("m3") + Subreads("m3", 500));

    QriFilter filter;
    // The top-level filter needs every appended child to accept, matching the `&&` of the
    // hand-written check below.
    filter.Append(QriReadAccuracyFilter{0.5f, Compare::GREATER_THAN_EQUAL});
    // The sequential check models this as `(flags & 3) != 0`, that is, either of the two context
    // bits being set accepts the row.
    filter.Append(QriLocalContextFilter{ADAPTER_BEFORE | ADAPTER_AFTER, Compare::CONTAINS});
    QriFilter anyZmw{QriFilter::ANY_OF};
    // Accepts holes with `hole % 3 == 1`.
    anyZmw.Append(QriZmwModuloFilter{3, 1, ZmwHashType::UINT32_CAST, Compare::EQUAL});
    // Accepts the listed holes, which the check below writes as `hole <= 12 && hole % 3 == 0`. For
    // example, hole 4 passes by modulo, hole 9 by the list, and hole 15 by neither.
    anyZmw.Append(QriZmwFilter{std::vector<int32_t>{0, 3, 6, 9, 12}});
    filter.Append(std::move(anyZmw));

    std::vector<std::string> expected;
    {
        BamReader sequential{bam};
        BamRecord record;
        while (sequential.GetNext(record)) {
            const int32_t hole = record.HoleNumber();
            const bool zmw = hole % 3 == 1 || (hole <= 12 && hole % 3 == 0);
            if (record.ReadAccuracy() >= 0.5f && (record.LocalContextFlags() & 3) != 0 && zmw)
                expected.push_back(record.FullName());
        }
    }
    // Guards against both sides agreeing on an empty result.
    ASSERT_FALSE(expected.empty());
    QriIndexedBamReader reader{filter, bam};
    EXPECT_EQ(expected, Names(reader));
}

TEST(QriIndexedBamReader, AnIndexOfAnotherFileIsRefused)
{
    ScratchDirectory dir;
    const std::string full = IndexedBam(dir, "full", Header("m4") + Subreads("m4", 20));
    const std::string cut = QriFilterTest::MakeBam(dir.Path(), "cut", Header("m4") + Subreads("m4", 12));

    // The index expects 20 records where the file holds 12.
    const QriIndexData fullIndex{full + ".qri"};
    fullIndex.SaveToFile(cut + ".qri");
    // An empty QriFilter selects all 20 rows, so reading runs past the last of the 12 records and
    // fails as a truncated file.
    QriIndexedBamReader reader{QriFilter{}, cut};
    BamRecord record;
    const std::string message = RuntimeMessage([&] {
        while (reader.GetNext(record)) {
        }
    });
    EXPECT_EQ("corrupted BAM file: probably truncated (" + cut + ")", message);

    // Offsets before the first record, or out of file order.
    QriIndexData early = fullIndex;
    // Row 2 now points to offset 0, before the first record; selecting row 2 is refused when the
    // reader is constructed.
    early.basicData.fileOffset[2] = 0;
    early.SaveToFile(full + ".qri");
    EXPECT_EQ("read index does not match BAM file: " + full,
              RuntimeMessage([&] { QriIndexedBamReader(QriFilter{RowsFilter{{2}}}, full); }));
    QriIndexData swapped = fullIndex;
    // Rows 2 and 5 now point backwards in the file, which is also refused at construction.
    std::swap(swapped.basicData.fileOffset[2], swapped.basicData.fileOffset[5]);
    swapped.SaveToFile(full + ".qri");
    EXPECT_EQ("read index does not match BAM file: " + full,
              RuntimeMessage([&] { QriIndexedBamReader(QriFilter{RowsFilter{{2, 5}}}, full); }));
    // A selection that never reaches the damaged rows still reads.
    QriIndexedBamReader fine{QriFilter{RowsFilter{{0, 1}}}, full};
    EXPECT_EQ(HoleNames("m4", {0, 1}), Names(fine));
}

TEST(QriIndexedBamReader, OffsetsIntoTheMiddleOfRecordsNeverCrash)
{
    ScratchDirectory dir;
    const std::string bam = IndexedBam(dir, "mid", Header("m5") + Subreads("m5", 400));
    const QriIndexData good{bam + ".qri"};
    std::mt19937 rng{77};
    for (int trial = 0; trial < 30; ++trial) {
        // Real block addresses, random positions inside the blocks, in file
        // order.
        QriIndexData damaged = good;
        auto& offsets = damaged.basicData.fileOffset;
        for (auto& offset : offsets)
            offset = (offset & ~int64_t{0xFFFF}) | static_cast<int64_t>(rng() % 0x10000);
        // Sorting and removing duplicates keeps the offsets in strictly increasing file order.
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        // Pads back to one offset per row by repeating the largest, so the table length matches
        // `numReads` again.
        offsets.resize(good.numReads, offsets.back());
        damaged.SaveToFile(bam + ".qri");

        std::set<size_t> rows;
        // Picks rows 1 to 40 apart.
        for (size_t row = 0; row < good.numReads; row += 1 + rng() % 40)
            rows.insert(row);
        try {
            QriIndexedBamReader reader{QriFilter{RowsFilter{rows}}, bam};
            BamRecord record;
            // Bounded by the selection size, so the loop ends even if the reader keeps producing
            // records.
            for (size_t n = 0; n < rows.size() && reader.GetNext(record); ++n)
                record.FullName();
        } catch (const std::exception&) {
            // refusing the index or the records is fine; crashing is not
        }
    }
}

TEST(QriFilterQuery, FilesInNameOrderEachOnce)
{
    ScratchDirectory dir;
    const std::string a = IndexedBam(dir, "a", Header("ma") + Subreads("ma", 4));
    const std::string b = IndexedBam(dir, "b", Header("mb") + Subreads("mb", 3));
    const std::string c = IndexedBam(dir, "c", Header("mc") + Subreads("mc", 2));
    // Lists b, c, a, and b a second time, out of name order.
    std::ofstream{dir / "ds.xml"}
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SubreadSet><ExternalResources>"
           "<ExternalResource MetaType=\"SubreadFile.SubreadBamFile\" ResourceId=\"b.bam\"/>"
           "<ExternalResource MetaType=\"SubreadFile.SubreadBamFile\" ResourceId=\"c.bam\"/>"
           "<ExternalResource MetaType=\"SubreadFile.SubreadBamFile\" ResourceId=\"a.bam\"/>"
           "<ExternalResource MetaType=\"SubreadFile.SubreadBamFile\" ResourceId=\"b.bam\"/>"
           "</ExternalResources></SubreadSet>\n";
    const DataSetDocument dataset{dir / "ds.xml"};

    QriFilterQuery everything{QriFilter{}, dataset};
    // 4 + 3 + 2 = 9; the second listing of b adds nothing.
    EXPECT_EQ(9u, everything.NumReads());
    // Expected files a, b, c in name order, each record in file order.
    std::vector<std::string> expected = HoleNames("ma", {0, 1, 2, 3});
    for (const auto& name : HoleNames("mb", {0, 1, 2}))
        expected.push_back(name);
    for (const auto& name : HoleNames("mc", {0, 1}))
        expected.push_back(name);
    EXPECT_EQ(expected, QueryNames(everything));
    BamRecord record;
    // The name is marked so the test can see that a failed FetchNext leaves the record as it was.
    record.Impl().SetName("untouched");
    EXPECT_FALSE(everything.FetchNext(record));
    EXPECT_EQ("untouched", record.FullName());

    // Hole 1 of every file: files without selected rows contribute nothing.
    QriFilterQuery holeOne{QriFilter{QriZmwFilter{1, Compare::EQUAL}}, dataset};
    EXPECT_EQ(3u, holeOne.NumReads());
    EXPECT_EQ((std::vector<std::string>{"ma/1/0_200", "mb/1/0_200", "mc/1/0_200"}),
              QueryNames(holeOne));
    // The largest hole in any file is 3, in a, so nothing is greater.
    QriFilterQuery none{QriFilter{QriZmwFilter{3, Compare::GREATER_THAN}}, dataset};
    EXPECT_EQ(0u, none.NumReads());
    EXPECT_FALSE(none.FetchNext(record));

    // A dataset with no files yields no reads and no error.
    QriFilterQuery empty{QriFilter{}, DataSetDocument{}};
    EXPECT_EQ(0u, empty.NumReads());
    EXPECT_FALSE(empty.FetchNext(record));
}

TEST(QriFilterQuery, EveryFileWithoutAnIndexIsListed)
{
    ScratchDirectory dir;
    const std::string a = IndexedBam(dir, "a", Header("ma") + Subreads("ma", 2));
    const std::string b = QriFilterTest::MakeBam(dir.Path(), "b", Header("mb") + Subreads("mb", 2));
    const std::string c = QriFilterTest::MakeBam(dir.Path(), "c", Header("mc") + Subreads("mc", 2));
    // Listed as c, a, b. Only a has an index.
    const DataSetDocument dataset{std::vector<std::string>{c, a, b}};
    // The missing files come sorted, b before c, each on its own indented line, and construction
    // throws.
    EXPECT_EQ("failed to open QriFilterCompositeBamReader because the following files are "
              "missing a QRI file:\n  " + b + "\n  " + c + "\n",
              RuntimeMessage([&] { QriFilterQuery(QriFilter{}, dataset); }));
}

TEST(QriFilterQuery, ReferenceNamesAreResolvedPerFile)
{
    ScratchDirectory dir;
    // The same reference name has another id in each file.
    const std::string rg = MakeReadGroupId("mr", "SUBREAD");
    // A coordinate-sorted header with the given `@SQ` lines and the shared read group, followed by
    // `reads`.
    const auto mapped = [&](const std::string& sq, const std::string& reads) {
        return "@HD\tVN:1.6\tSO:coordinate\n" + sq + "@RG\tID:" + rg +
               "\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:mr\n" + reads;
    };
    // A mapped 4-base read: flag 0, mapping quality 60, CIGAR `4=`.
    const auto read = [&](int hole, const std::string& ref, int pos) {
        return "mr/" + std::to_string(hole) + "/0_4\t0\t" + ref + "\t" + std::to_string(pos) +
               "\t60\t4=\t*\t0\t0\tACGT\t*\tRG:Z:" + rg + "\tzm:i:" + std::to_string(hole) + "\n";
    };
    // In x, chr1 has id 0 and chr2 id 1; y lists them the other way round.
    IndexedBam(dir, "x", mapped("@SQ\tSN:chr1\tLN:100\n@SQ\tSN:chr2\tLN:100\n",
                                read(1, "chr1", 5) + read(2, "chr2", 5)));
    IndexedBam(dir, "y", mapped("@SQ\tSN:chr2\tLN:100\n@SQ\tSN:chr1\tLN:100\n",
                                read(3, "chr2", 5) + read(4, "chr1", 5)));
    const DataSetDocument dataset{std::vector<std::string>{dir / "x.bam", dir / "y.bam"}};
    // chr2 is id 1 in x and id 0 in y, so hole 2 of x and hole 3 of y match; a single id shared by
    // both files would pick the wrong read in one of them.
    const QriFilter filter{QriReferenceNameFilter{"chr2", Compare::EQUAL}};
    QriFilterQuery query{filter, dataset};
    EXPECT_EQ((std::vector<std::string>{"mr/2/0_4", "mr/3/0_4"}), QueryNames(query));
}
