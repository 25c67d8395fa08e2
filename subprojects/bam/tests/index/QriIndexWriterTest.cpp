/*
 * Tests the read index writer end to end. Each test feeds BamRecords built from SAM text to a
 * QriIndexWriter and lets it finish through Close or its destructor. It then loads the file with
 * QriIndexData, or reads its raw uncompressed bytes, and checks the columns. The reference section
 * is kept for records grouped by reference with non-decreasing starts and unmapped rows last, and
 * it is dropped for the unsorted inputs shown. The tests also cover the temporary files kept
 * beside the index while the writer lives, barcode rows, many rows in large columns, refused
 * records and a writer abandoned by an exception.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/HeaderTestSupport.h"
#include "QriTestSupport.h"
#include "support/RecordTestSupport.h"
#include "quorin/bam/index/QriIndexData.h"
#include "index/QriIndexWriter.h"

using namespace Quorin::BAM;

namespace {

// Marks an absent reference id or row in a reference range entry: the unmapped entry carries it as
// its tId, and a reference without rows carries it as both beginRow and endRow.
constexpr uint32_t NONE = 0xFFFFFFFF;

// Counts directory entries ending in ".tmp"; the length check keeps compare in range and leaves
// out a name that is only ".tmp".
size_t CountTempFiles(const std::string& dir)
{
    size_t n = 0;
    for (const std::string& name : QriTest::DirectoryEntries(dir))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) ++n;
    return n;
}

// A subread of read group a0000001 on `ref` ("*" for unmapped) at 1-based
// `pos`, with extra tags.
BamRecord Subread(const std::string& ref, int pos, const std::string& tags = "",
                  const std::string& cigar = "10=")
{
    // Unmapped records get flag 4, position 0 and CIGAR "*", so `pos` and `cigar` are ignored for
    // them; mapped ones get flag 0, the forward strand.
    const bool mapped = ref != "*";
    std::string line = "m1/1/0_10\t" + std::string{mapped ? "0" : "4"} + "\t" + ref + "\t" +
                       std::to_string(mapped ? pos : 0) + "\t60\t" + (mapped ? cigar : "*") +
                       "\t*\t0\t0\tACGTACGTAC\t*\tRG:Z:a0000001";
    if (!tags.empty()) line += "\t" + tags;
    return RecordTest::FromSam(line);
}

// One record's place for WriteAndLoad: reference name, or "*" for unmapped, and 1-based position.
struct Placement
{
    std::string ref;
    int pos;
};

// Writes one subread per placement with file offsets 0, 1, 2, ..., so row i has offset i, then
// loads the finished index.
QriIndexData WriteAndLoad(const std::string& path, size_t numReferences,
                          const std::vector<Placement>& records)
{
    {
        // The inner scope destroys the writer, which also removes its temporary files, before the
        // index is read back.
        QriIndexWriter writer{path, numReferences, -1, 1};
        int64_t offset = 0;
        for (const Placement& p : records)
            writer.AddRecord(Subread(p.ref, p.pos), offset++);
        writer.Close();
    }
    return QriIndexData{path};
}

// Compares entry by entry; ASSERT on the size stops the test before indexing past the shorter
// vector.
void ExpectRanges(const std::vector<QriReferenceRange>& expected,
                  const std::vector<QriReferenceRange>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].tId, actual[i].tId) << "entry " << i;
        EXPECT_EQ(expected[i].beginRow, actual[i].beginRow) << "entry " << i;
        EXPECT_EQ(expected[i].endRow, actual[i].endRow) << "entry " << i;
    }
}

}  // namespace

TEST(QriIndexWriter, ReferenceRangesOfSortedFilesAndTheirLoss)
{
    const ScratchDirectory dir;
    const uint16_t mappedAndRanges = QriSectionBits::MAPPED | QriSectionBits::REFERENCE;

    // Rows 0-2 are on ref1, rows 3-4 on ref2 and row 5 is unmapped, so the entries are [0,3),
    // [3,5) and the unmapped entry [5,6) with tId NONE; endRow is one past the last row, and equal
    // starts count as sorted.
    const QriIndexData sorted = WriteAndLoad(
        dir / "s.qri", 2,
        {{"ref1", 10}, {"ref1", 10}, {"ref1", 20}, {"ref2", 5}, {"ref2", 6}, {"*", 0}});
    EXPECT_EQ(mappedAndRanges, sorted.sections);
    ExpectRanges({{0, 0, 3}, {1, 3, 5}, {NONE, 5, 6}}, sorted.referenceData.ranges);
    // The mapped column stores -1 for the unmapped row, not the NONE used in range entries.
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 1, 1, -1}), sorted.mappedData.tId);

    // All unmapped: the section stays, with the unmapped entry over every row.
    const QriIndexData unmapped = WriteAndLoad(dir / "u.qri", 2, {{"*", 0}, {"*", 0}});
    // Without any mapped row the mapped section is left out, yet both references still get an
    // entry with NONE rows.
    EXPECT_EQ(QriSectionBits::REFERENCE, unmapped.sections);
    ExpectRanges({{0, NONE, NONE}, {1, NONE, NONE}, {NONE, 0, 2}}, unmapped.referenceData.ranges);

    // A reference may be skipped; the first one may come after the second.
    const QriIndexData skipping = WriteAndLoad(dir / "k.qri", 2, {{"ref2", 5}, {"ref1", 1}});
    // ref2 takes row 0 and ref1 row 1; entries stay in reference id order whatever order the rows
    // came in, and the unmapped entry has no rows.
    ExpectRanges({{0, 1, 2}, {1, 0, 1}, {NONE, NONE, NONE}}, skipping.referenceData.ranges);

    const std::vector<std::vector<Placement>> unsorted{
        {{"ref1", 10}, {"ref2", 5}, {"ref1", 30}},  // a reference comes back
        {{"ref1", 10}, {"ref1", 9}},                // a smaller start
        {{"*", 0}, {"ref1", 10}},                   // mapped after unmapped
    };
    // Each input breaks the order, so the reference section is dropped while the mapped column
    // still holds every row.
    for (const auto& records : unsorted) {
        const QriIndexData index = WriteAndLoad(dir / "x.qri", 2, records);
        EXPECT_EQ(QriSectionBits::MAPPED, index.sections) << records.size();
        EXPECT_TRUE(index.referenceData.ranges.empty());
        EXPECT_EQ(records.size(), index.mappedData.tId.size());
    }

    // No reference sequences: neither mapped nor reference section.
    const QriIndexData plain = WriteAndLoad(dir / "p.qri", 0, {{"*", 0}});
    // With zero references neither the mapped nor the reference section appears.
    EXPECT_EQ(QriSectionBits::BASIC, plain.sections);
}

TEST(QriIndexWriter, NoRecordsGiveAHeaderAndEmptyReferenceEntries)
{
    const ScratchDirectory dir;
    { QriIndexWriter writer{dir / "e.qri", 2, -1, 4}; }  // closed by the destructor
    const QriIndexData index{dir / "e.qri"};
    EXPECT_EQ(0u, index.numReads);
    EXPECT_EQ(QriSectionBits::REFERENCE, index.sections);
    // The destructor alone wrote a full index: a header with zero reads, an entry count of 3 (two
    // references plus the unmapped entry), then tId, beginRow and endRow for each entry.
    EXPECT_EQ(QriTest::Bytes{}
                  .Header(0, QriSectionBits::REFERENCE)
                  .U32(3)
                  .U32(0).U32(NONE).U32(NONE)
                  .U32(1).U32(NONE).U32(NONE)
                  .U32(NONE).U32(NONE).U32(NONE)
                  .data,
              QriTest::ReadBgzf(dir / "e.qri"));
    EXPECT_EQ(0u, CountTempFiles(dir.Path()));
}

TEST(QriIndexWriter, BarcodeRowsTakeTheQualityAsASignedByte)
{
    const ScratchDirectory dir;
    {
        QriIndexWriter writer{dir / "b.qri", -1, 1};
        // bq 200 does not fit a signed byte and is stored with the same bits as 200 - 256 = -56.
        writer.AddRecord(Subread("*", 0, "bc:B:S,3,4\tbq:i:200"), 0);
        writer.AddRecord(Subread("*", 0, "bc:B:S,5,6"), 1);  // no quality: no barcodes
        writer.AddRecord(Subread("*", 0), 2);
        writer.Close();
    }
    const QriIndexData index{dir / "b.qri"};
    // Only the barcode section is flagged; with no reference count given there is no mapped or
    // reference section.
    EXPECT_EQ(QriSectionBits::BARCODE, index.sections);
    // Rows without a usable barcode hold -1 in all three barcode columns.
    EXPECT_EQ((std::vector<int16_t>{3, -1, -1}), index.barcodeData.bc_forward);
    EXPECT_EQ((std::vector<int16_t>{4, -1, -1}), index.barcodeData.bc_reverse);
    EXPECT_EQ((std::vector<int8_t>{-56, -1, -1}), index.barcodeData.bc_qual);

    {
        // A barcode without its quality never starts the barcode section, so this file stays
        // BASIC; the destructor closes it.
        QriIndexWriter writer{dir / "n.qri", -1, 1};
        writer.AddRecord(Subread("*", 0, "bc:B:S,5,6"), 0);
    }
    EXPECT_EQ(QriSectionBits::BASIC, QriIndexData{dir / "n.qri"}.sections);
}

// Columns pass through 64 KiB buffers: 16384 four-byte values fill one
// exactly, so 16385 rows cross a buffer boundary in every column width.
TEST(QriIndexWriter, RowsCrossingBufferBoundariesComeBackInOrder)
{
    const ScratchDirectory dir;
    // 2 * 16385 + 1 = 32771 rows, which passes two boundaries of a 4-byte column at 16384 rows
    // each.
    const uint32_t rows = 16385 * 2 + 1;
    BamRecord record = Subread("ref1", 1);
    {
        QriIndexWriter writer{dir / "big.qri", 2, 6, 0};
        for (uint32_t i = 0; i < rows; ++i) {
            // Hole number, barcode and quality change per row so any row out of place shows; i %
            // 30000 keeps the forward barcode below 32767.
            record.SetHoleNumber(static_cast<int32_t>(i));
            record.SetBarcodes({static_cast<int16_t>(i % 30000), 1});
            record.SetBarcodeQuality(static_cast<uint8_t>(i % 256));
            // Offsets i << 20 pass 32 bits from i = 4096 on, which exercises the 64-bit offset
            // column.
            writer.AddRecord(record, static_cast<int64_t>(i) << 20);
        }
        writer.Close();
    }
    const QriIndexData index{dir / "big.qri"};
    ASSERT_EQ(rows, index.numReads);
    for (uint32_t i = 0; i < rows; ++i) {
        ASSERT_EQ(static_cast<int32_t>(i), index.basicData.holeNumber[i]) << i;
        ASSERT_EQ(static_cast<int64_t>(i) << 20, index.basicData.fileOffset[i]) << i;
        ASSERT_EQ(static_cast<int16_t>(i % 30000), index.barcodeData.bc_forward[i]) << i;
        // The unsigned quality i % 256 comes back as the same bits read as a signed byte, e.g. 200
        // as -56.
        ASSERT_EQ(static_cast<int8_t>(i % 256), index.barcodeData.bc_qual[i]) << i;
    }
    // Every row is on ref1 at the same start, so the one range spans all rows and ref2 gets NONE.
    ExpectRanges({{0, 0, rows}, {1, NONE, NONE}, {NONE, NONE, NONE}}, index.referenceData.ranges);
}

TEST(QriIndexWriter, TemporaryFilesLiveBesideTheIndexUntilTheWriterGoes)
{
    const ScratchDirectory dir;
    const std::string path = dir / "t.bam.qri";
    {
        QriIndexWriter writer{path, 2, -1, 1};
        // Construction alone creates 19 temporary files, each named after the index path plus a
        // dot; no entry is the index file itself yet.
        EXPECT_EQ(19u, CountTempFiles(dir.Path()));
        for (const std::string& name : QriTest::DirectoryEntries(dir.Path()))
            EXPECT_EQ(0u, name.find("t.bam.qri.")) << name;
        writer.AddRecord(Subread("ref1", 1), 0);
        writer.Close();
        // Close leaves the temporary files; the next check shows they go only when the writer is
        // destroyed.
        EXPECT_EQ(19u, CountTempFiles(dir.Path()));
    }
    EXPECT_EQ(std::vector<std::string>{"t.bam.qri"}, QriTest::DirectoryEntries(dir.Path()));

    // In a directory that does not exist the constructor throws, and its message starts with the
    // path of the rgId temporary file.
    EXPECT_EQ(0u, RuntimeErrorText([&] { QriIndexWriter{dir / "none/x.qri", -1, 1}; })
                      .find("could not open temp file: " + (dir / "none/x.qri.rgId.")));
}

TEST(QriIndexWriter, ARecordThatCannotBeIndexedLeavesTheColumnsInLine)
{
    const ScratchDirectory dir;
    {
        QriIndexWriter writer{dir / "r.qri", 2, -1, 1};
        // zm sets each record's hole number, so the loaded column shows which records got in.
        writer.AddRecord(Subread("ref1", 1, "zm:i:1"), 10);
        // A barcode above 32767 cannot be read; neither can reference id 7.
        EXPECT_THROW(writer.AddRecord(Subread("ref1", 2, "zm:i:2\tbc:B:S,40000,1\tbq:i:1"), 20),
                     std::exception);
        BamRecord farAway = Subread("ref1", 3, "zm:i:3");
        // Reference id 7 is beyond the two references the writer was given.
        farAway.Impl().RawData()->core.tid = 7;
        EXPECT_THROW(writer.AddRecord(farAway, 30), std::out_of_range);
        writer.AddRecord(Subread("ref2", 4, "zm:i:4"), 40);
        writer.Close();
    }
    const QriIndexData index{dir / "r.qri"};
    // Neither refused record left a partial row: every column holds only the rows of records 1 and
    // 4, with their own offsets and reference ids.
    EXPECT_EQ((std::vector<int32_t>{1, 4}), index.basicData.holeNumber);
    EXPECT_EQ((std::vector<int64_t>{10, 40}), index.basicData.fileOffset);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), index.mappedData.tId);
}

TEST(QriIndexWriter, AWriterDroppedByAnExceptionWritesNoIndex)
{
    const ScratchDirectory dir;
    try {
        // The exception leaves the scope before Close, and the writer's destruction leaves no
        // index and no temporary file behind.
        QriIndexWriter writer{dir / "gone.qri", -1, 1};
        writer.AddRecord(Subread("*", 0), 0);
        throw std::runtime_error{"reading the BAM file failed"};
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(QriTest::DirectoryEntries(dir.Path()).empty());
}
