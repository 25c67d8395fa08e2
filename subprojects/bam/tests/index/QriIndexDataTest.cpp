/*
 * Tests QriIndexData's BGZF-compressed index file: save and load round trips, the exact byte
 * layout, which sections the header makes the loader read, the messages for bad names and for
 * short or damaged files, and that a failed save or load changes nothing. A file is a 32-byte
 * header, then the basic columns, then the mapped, reference and barcode sections whose flag bits
 * are set, with each column stored whole. QriTest::Bytes builds expected raw bytes, and ReadBgzf
 * and WriteBgzf pass them through compression.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/HeaderTestSupport.h"
#include "QriTestSupport.h"
#include "quorin/bam/index/QriIndexData.h"

using namespace Quorin::BAM;
using QriTest::Bytes;

namespace {

// An index of three rows with every section, values chosen so that byte
// order and column mix-ups show.
QriIndexData ThreeRows()
{
    QriIndexData index;
    index.version = 0x00020105;
    index.sections = QriSectionBits::MAPPED | QriSectionBits::REFERENCE | QriSectionBits::BARCODE;
    index.numReads = 3;
    auto& b = index.basicData;
    // -2147483647 - 1 spells INT32_MIN, since the literal 2147483648 does not fit in int.
    b.rgId = {-1, 0x12345678, -2147483647 - 1};
    b.qStart = {0, 100, -1};
    b.qEnd = {10, 250, -1};
    b.holeNumber = {7, 70000, 0};
    b.readQual = {0.5f, 0.99f, 0.0f};
    b.ctxt_flag = {0, 3, 255};
    // Each offset exceeds 32 bits or fills 16, so a narrowed or reordered write would show.
    b.fileOffset = {0x123456789abLL, 1LL << 40, 65535};
    auto& m = index.mappedData;
    m.tId = {0, 1, -1};
    // The high bit is set, so signed handling of these unsigned columns would show.
    m.tStart = {5, 0x80000000u, 0xFFFFFFFFu};
    m.tEnd = {15, 0x80000010u, 0xFFFFFFFFu};
    m.aStart = {1, 2, 0xFFFFFFFFu};
    m.aEnd = {11, 18, 0xFFFFFFFFu};
    m.revStrand = {0, 1, 0};
    m.nM = {9, 14, 0};
    m.nMM = {1, 0, 0};
    m.mapQV = {60, 254, 255};
    index.referenceData.ranges = {{0, 0, 1}, {1, 1, 2}, {0xFFFFFFFF, 2, 3}};
    auto& c = index.barcodeData;
    c.bc_forward = {3, -1, 32767};
    c.bc_reverse = {4, -1, 0};
    c.bc_qual = {0, -1, 127};
    return index;
}

// fileName and fileNumber are left out: the first depends on how the index was loaded, and the
// second is never saved.
void ExpectSameColumns(const QriIndexData& a, const QriIndexData& b)
{
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.sections, b.sections);
    EXPECT_EQ(a.numReads, b.numReads);
    EXPECT_EQ(a.basicData.rgId, b.basicData.rgId);
    EXPECT_EQ(a.basicData.qStart, b.basicData.qStart);
    EXPECT_EQ(a.basicData.qEnd, b.basicData.qEnd);
    EXPECT_EQ(a.basicData.holeNumber, b.basicData.holeNumber);
    EXPECT_EQ(a.basicData.readQual, b.basicData.readQual);
    EXPECT_EQ(a.basicData.ctxt_flag, b.basicData.ctxt_flag);
    EXPECT_EQ(a.basicData.fileOffset, b.basicData.fileOffset);
    EXPECT_EQ(a.mappedData.tId, b.mappedData.tId);
    EXPECT_EQ(a.mappedData.tStart, b.mappedData.tStart);
    EXPECT_EQ(a.mappedData.tEnd, b.mappedData.tEnd);
    EXPECT_EQ(a.mappedData.aStart, b.mappedData.aStart);
    EXPECT_EQ(a.mappedData.aEnd, b.mappedData.aEnd);
    EXPECT_EQ(a.mappedData.revStrand, b.mappedData.revStrand);
    EXPECT_EQ(a.mappedData.nM, b.mappedData.nM);
    EXPECT_EQ(a.mappedData.nMM, b.mappedData.nMM);
    EXPECT_EQ(a.mappedData.mapQV, b.mappedData.mapQV);
    ASSERT_EQ(a.referenceData.ranges.size(), b.referenceData.ranges.size());
    for (size_t i = 0; i < a.referenceData.ranges.size(); ++i) {
        EXPECT_EQ(a.referenceData.ranges[i].tId, b.referenceData.ranges[i].tId);
        EXPECT_EQ(a.referenceData.ranges[i].beginRow, b.referenceData.ranges[i].beginRow);
        EXPECT_EQ(a.referenceData.ranges[i].endRow, b.referenceData.ranges[i].endRow);
    }
    EXPECT_EQ(a.barcodeData.bc_forward, b.barcodeData.bc_forward);
    EXPECT_EQ(a.barcodeData.bc_reverse, b.barcodeData.bc_reverse);
    EXPECT_EQ(a.barcodeData.bc_qual, b.barcodeData.bc_qual);
}

std::string LoadError(const std::string& path)
{
    return RuntimeErrorText([&] { QriIndexData{path}; });
}

}  // namespace

TEST(QriIndexData, SaveAndLoadRoundTripEveryColumnVersionAndFlags)
{
    const ScratchDirectory dir;
    const std::string path = dir / "a.bam.qri";
    QriIndexData original = ThreeRows();
    original.basicData.fileNumber = {0, 0, 0};  // memory only: never saved
    original.SaveToFile(path);

    const QriIndexData loaded{path};
    EXPECT_EQ(path, loaded.fileName);
    ExpectSameColumns(original, loaded);
    EXPECT_TRUE(loaded.basicData.fileNumber.empty());

    // Unlike loading by path, LoadQriIndexData leaves fileName empty.
    const QriIndexData byValue = LoadQriIndexData(path);
    EXPECT_EQ("", byValue.fileName);
    ExpectSameColumns(original, byValue);

    // The layout byte for byte: header, then each column little-endian.
    const std::string bytes = QriTest::ReadBgzf(path);
    EXPECT_EQ(Bytes{}.Header(3, 7, 0x00020105).data, bytes.substr(0, 32));
    EXPECT_EQ(Bytes{}.U32(0xFFFFFFFF).U32(0x12345678).U32(0x80000000).data, bytes.substr(32, 12));
    // Per row, basic holds four int32 columns, a float, a byte and an int64 (29 bytes), and mapped
    // holds seven four-byte columns and two bytes (30). Reference is a 4-byte count plus 12 bytes
    // per range, and barcode is 2+2+1 bytes per row, so the total is 32 + 87 + 90 + 40 + 15 = 264.
    const size_t rows = 3, basic = rows * (4 * 4 + 4 + 1 + 8), mapped = rows * (4 * 7 + 2);
    const size_t reference = 4 + 3 * 12, barcode = rows * 5;
    EXPECT_EQ(32 + basic + mapped + reference + barcode, bytes.size());
    // The reference section opens with its range count, 3, followed by the first range's three
    // fields.
    EXPECT_EQ(Bytes{}.U32(3).U32(0).U32(0).U32(1).data, bytes.substr(32 + basic + mapped, 16));
}

TEST(QriIndexData, HeaderOfFiveRowsWithMappedAndBarcodeSections)
{
    const ScratchDirectory dir;
    QriIndexData index;
    index.sections = QriSectionBits::MAPPED | QriSectionBits::BARCODE;
    index.numReads = 5;
    index.basicData = BasicData{};
    for (int i = 0; i < 5; ++i) {
        index.basicData.rgId.push_back(i);
        index.basicData.qStart.push_back(i);
        index.basicData.qEnd.push_back(i);
        index.basicData.holeNumber.push_back(i);
        index.basicData.readQual.push_back(0);
        index.basicData.ctxt_flag.push_back(0);
        index.basicData.fileOffset.push_back(i);
    }
    index.mappedData.tId.assign(5, -1);
    for (auto* column : {&index.mappedData.tStart, &index.mappedData.tEnd, &index.mappedData.aStart,
                         &index.mappedData.aEnd, &index.mappedData.nM, &index.mappedData.nMM})
        column->assign(5, 0);
    index.mappedData.revStrand.assign(5, 0);
    index.mappedData.mapQV.assign(5, 0);
    index.barcodeData.bc_forward.assign(5, 1);
    index.barcodeData.bc_reverse.assign(5, 2);
    index.barcodeData.bc_qual.assign(5, 3);
    index.SaveToFile(dir / "h.qri");

    const std::string header = QriTest::ReadBgzf(dir / "h.qri").substr(0, 32);
    std::string hex;
    // Spelled as hex so that a wrong byte shows where it lies.
    for (unsigned char c : header) {
        const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    // The header's last 18 bytes are zero here.
    EXPECT_EQ("51524901" "01000300" "0500" "05000000" + std::string(36, '0'), hex);
}

TEST(QriIndexData, LoadsWhatTheHeaderSelects)
{
    const ScratchDirectory dir;
    // Zero rows: nothing after the header is read, whatever the flags say.
    QriTest::WriteBgzf(dir / "zero.qri", Bytes{}.Header(0, 7).Raw("garbage").data);
    const QriIndexData zero{dir / "zero.qri"};
    EXPECT_EQ(0u, zero.numReads);
    EXPECT_EQ(7u, zero.sections);
    EXPECT_TRUE(zero.basicData.rgId.empty());
    EXPECT_TRUE(zero.mappedData.tId.empty());
    EXPECT_TRUE(zero.referenceData.ranges.empty());

    // Flags 0: the basic section only. Another version and an unknown bit
    // (bit 3) are kept as read and change nothing.
    Bytes basicOnly;
    basicOnly.Header(3, 0x0008, 0x00040000);
    // Four int32 columns of three values each; the first, rgId, gets 1 to 3, and the fourth,
    // holeNumber, gets 31 to 33.
    for (int column = 0; column < 4; ++column)
        basicOnly.U32(10 * column + 1).U32(10 * column + 2).U32(10 * column + 3);
    basicOnly.U32(0x3f800000).U32(0).U32(0x3f000000);  // 1.0, 0.0, 0.5
    // Three ctxt_flag bytes, then three 64-bit file offsets.
    basicOnly.U8(1).U8(2).U8(3).U64(100).U64(200).U64(300);
    QriTest::WriteBgzf(dir / "basic.qri", basicOnly.data);
    const QriIndexData basic{dir / "basic.qri"};
    EXPECT_EQ(0x00040000u, basic.version);
    EXPECT_EQ(0x0008u, basic.sections);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), basic.basicData.rgId);
    EXPECT_EQ((std::vector<int32_t>{31, 32, 33}), basic.basicData.holeNumber);
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 0.5f}), basic.basicData.readQual);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), basic.basicData.ctxt_flag);
    EXPECT_EQ((std::vector<int64_t>{100, 200, 300}), basic.basicData.fileOffset);
    EXPECT_TRUE(basic.mappedData.tId.empty());
    EXPECT_TRUE(basic.barcodeData.bc_qual.empty());
    EXPECT_TRUE(basic.basicData.fileNumber.empty());

    // Saving writes the version and the unknown bit back.
    basic.SaveToFile(dir / "again.qri");
    // The saved file matches the hand-built bytes exactly.
    EXPECT_EQ(basicOnly.data, QriTest::ReadBgzf(dir / "again.qri"));
}

TEST(QriIndexData, RefusesNamesFilesAndHeadersThatAreNoIndex)
{
    const ScratchDirectory dir;
    struct Case
    {
        std::string name;
        std::string expected;
    };
    // Only a final .qri extension is accepted, in any letter case. The upper- and mixed-case names
    // pass that check and fail only on opening.
    const std::vector<Case> names{
        {"x.bam", "unsupported file extension on x.bam"},
        {"x.qri.gz", "unsupported file extension on x.qri.gz"},
        {"qri", "unsupported file extension on qri"},
        {dir / "missing.QRI", "could not open QRI file: " + (dir / "missing.QRI") + "for reading"},
        {dir / "missing.qRi", "could not open QRI file: " + (dir / "missing.qRi") + "for reading"},
    };
    for (const Case& c : names)
        EXPECT_EQ(c.expected, LoadError(c.name)) << c.name;

    const std::string unknown = "expected QRI file, found unknown format instead";
    // Both an empty file and one with its fourth header byte changed are refused as not being an
    // index.
    QriTest::WriteBgzf(dir / "empty.qri", "");
    EXPECT_EQ(unknown, LoadError(dir / "empty.qri"));
    QriTest::WriteBgzf(dir / "v2.qri", Bytes{}.Header(0, 0).data.replace(3, 1, "\x02"));
    EXPECT_EQ(unknown, LoadError(dir / "v2.qri"));
}

// Counts in a file are not trusted: a file that ends before the header, a
// column or the reference section is complete is an error, never rows of
// zeros, and a huge row count costs no more memory than the file holds.
TEST(QriIndexData, FileCutShortAnywhereIsAnError)
{
    const ScratchDirectory dir;
    const std::string path = dir / "full.qri";
    ThreeRows().SaveToFile(path);
    const std::string full = QriTest::ReadBgzf(path);
    // Section boundaries follow from 29 basic and 30 mapped bytes per row and 4 + 3 * 12 reference
    // bytes.
    const size_t basicEnd = 32 + 3 * 29, mappedEnd = basicEnd + 3 * 30, refEnd = mappedEnd + 40;

    struct Case
    {
        size_t length;
        std::string inside;
    };
    // For example, 85 = 32 + 48 + 5 lies in readQual, which starts after four 12-byte int32
    // columns at 80.
    const std::vector<Case> cuts{{10, "the header"},
                                 {31, "the header"},
                                 {32, "BasicData.rgId"},
                                 {32 + 3 * 4 * 4 + 5, "BasicData.readQual"},
                                 {basicEnd - 1, "BasicData.fileOffset"},
                                 {basicEnd + 2, "MappedData.tId"},
                                 {mappedEnd - 1, "MappedData.mapQV"},
                                 {mappedEnd + 3, "QriReferenceRanges"},
                                 {refEnd - 4, "QriReferenceRanges"},
                                 {full.size() - 1, "BarcodeData.bc_qual"}};
    for (const Case& c : cuts) {
        const std::string cut = dir / "cut.qri";
        QriTest::WriteBgzf(cut, full.substr(0, c.length));
        EXPECT_EQ("QRI index error: " + cut + " ends inside " + c.inside, LoadError(cut))
            << "cut at " << c.length;
    }

    // Only eight bytes follow a header claiming 4294967295 rows, so rgId runs out after two
    // values.
    QriTest::WriteBgzf(dir / "huge.qri", Bytes{}.Header(0xFFFFFFFF, 0).U32(1).U32(2).data);
    EXPECT_EQ("QRI index error: " + (dir / "huge.qri") + " ends inside BasicData.rgId",
              LoadError(dir / "huge.qri"));
    // A reference count of 4294967295 with no ranges after it.
    QriTest::WriteBgzf(dir / "refs.qri", full.substr(0, mappedEnd) + Bytes{}.U32(0xFFFFFFFF).data);
    EXPECT_EQ("QRI index error: " + (dir / "refs.qri") + " ends inside QriReferenceRanges",
              LoadError(dir / "refs.qri"));

    // Compressed data cut inside a block fails to decompress.
    std::ifstream in{path, std::ios::binary};
    const std::string compressed{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
    std::ofstream{dir / "raw.qri", std::ios::binary} << compressed.substr(0, compressed.size() / 2);
    // Only that some error is reported is checked, not its text.
    EXPECT_NE("no error", LoadError(dir / "raw.qri"));

    // A failed load leaves the index it was asked to replace as it was.
    QriIndexData index = ThreeRows();
    EXPECT_THROW(index.LoadFromFile(dir / "huge.qri"), std::runtime_error);
    ExpectSameColumns(ThreeRows(), index);
}

TEST(QriIndexData, SaveChecksColumnsAndLeavesNothingHalfWritten)
{
    const ScratchDirectory dir;
    const std::string path = dir / "out.qri";
    std::ofstream{path} << "previous";

    QriIndexData index = ThreeRows();
    index.barcodeData.bc_qual.pop_back();
    // Save compares each written column's length with numReads before touching the file.
    EXPECT_EQ("QRI index error: expected 3 records in BarcodeData.bc_qual field, but found 2 instead",
              RuntimeErrorText([&] { index.SaveToFile(path); }));
    // The file under the name is the old one, and nothing else is left.
    std::ifstream in{path};
    EXPECT_EQ("previous", std::string(std::istreambuf_iterator<char>{in}, {}));
    EXPECT_EQ(std::vector<std::string>{"out.qri"}, QriTest::DirectoryEntries(dir.Path()));

    // A section the flags leave out is not checked.
    index.sections = QriSectionBits::MAPPED;
    // With BARCODE cleared, the short bc_qual no longer stops the save.
    index.SaveToFile(path);
    EXPECT_EQ(QriSectionBits::MAPPED, QriIndexData{path}.sections);

    // One row too many is refused as well.
    index.mappedData.nMM.push_back(0);
    EXPECT_EQ("QRI index error: expected 3 records in MappedData.nMM field, but found 4 instead",
              RuntimeErrorText([&] { index.SaveToFile(path); }));

    const std::string nowhere = dir / "no/such/dir/x.qri";
    EXPECT_EQ("could not open QRI file: " + nowhere + "for writing",
              RuntimeErrorText([&] { ThreeRows().SaveToFile(nowhere); }));
}

TEST(QriIndexData, SavedIndexIsReadableLikeAnyNewFile)
{
    const ScratchDirectory dir;
    // A new file created under umask 022 normally gets mode 0644, and the saved index must get the
    // same.
    const mode_t previous = umask(022);
    ThreeRows().SaveToFile(dir / "p.qri");
    umask(previous);
    struct stat info{};
    ASSERT_EQ(0, stat((dir / "p.qri").c_str(), &info));
    EXPECT_EQ(0644u, info.st_mode & 0777);
}

TEST(QriIndexData, ColumnLengthCheck)
{
    // The arguments are the column name, the expected count and the found count.
    EXPECT_NO_THROW(CheckColumnLength("BasicData.rgId", 4, 4));
    EXPECT_EQ("QRI index error: expected 4 records in BasicData.rgId field, but found 0 instead",
              RuntimeErrorText([] { CheckColumnLength("BasicData.rgId", 4, 0); }));
}

// Damaged indexes either load or fail with an error; under AddressSanitizer
// this also shows that no damage makes the loader touch memory it does not own.
TEST(QriIndexData, RandomlyDamagedFilesLoadOrFailCleanly)
{
    const ScratchDirectory dir;
    const std::string path = dir / "full.qri";
    ThreeRows().SaveToFile(path);
    const std::string full = QriTest::ReadBgzf(path);
    // A fixed seed makes every run apply the same damage.
    std::mt19937 random{20240611};
    const std::string damaged = dir / "damaged.qri";
    for (int round = 0; round < 300; ++round) {
        // random() % (size - 3) is 0 to size - 4, so the kept prefix is 4 to size bytes long.
        std::string bytes = full.substr(0, 4 + random() % (full.size() - 3));
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) {
            // Mostly the count and flag fields, which steer the reading.
            const size_t at = random() % 2 ? 8 + random() % 6 : random() % bytes.size();
            // A position past a short prefix is skipped.
            if (at < bytes.size()) bytes[at] = static_cast<char>(random());
        }
        QriTest::WriteBgzf(damaged, bytes);
        try {
            const QriIndexData index{damaged};
            // Any index that does load has as many rgId rows as numReads. Only runtime_error is
            // tolerated, so any other exception fails the test.
            EXPECT_EQ(index.numReads, index.basicData.rgId.size());
        } catch (const std::runtime_error&) {
        }
    }
}
