/*
 * Tests BamReader on BAM files that samtools builds from SAM text. The tests check record order,
 * VirtualTell/VirtualSeek round trips, end-of-file behaviour and the error messages for damaged or
 * replaced files. Helpers decompress the BAM stream, edit it, then write it back with chosen BGZF
 * block boundaries, so damage sits at a known byte. FailingReader overrides ReadRawData to return
 * a chosen htslib code after a set number of reads. After a failed read, the tests check that the
 * caller's record still holds its earlier contents or can at least be read without crashing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <htslib/bgzf.h>

#include "index/QriTestSupport.h"
#include "support/TestSupport.h"

#include "quorin/bam/file/BamInput.h"
#include "quorin/bam/file/BamReader.h"
#include "quorin/bam/record/BamRecord.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;

namespace {

// Writes `sam` and turns it into BAM with samtools; returns the BAM's path.
std::string MakeBam(const std::string& stem, const std::string& sam)
{
    // Both files go to the gtest temp directory under the given stem, so each test passes its own
    // stem to keep its files apart from other tests' files.
    const std::string samPath = ::testing::TempDir() + stem + ".sam";
    const std::string bamPath = ::testing::TempDir() + stem + ".bam";
    std::ofstream{samPath} << sam;
    // The paths go into the shell command without quotes, so the temp directory and stem must not
    // contain spaces or shell characters.
    const std::string command = "samtools view -b -o " + bamPath + " " + samPath;
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error{"samtools failed: " + command};
    return bamPath;
}

// The header holds a version line and one read group, whose ID each record from Records refers to
// through its RG tag.
const std::string kHeader =
    "@HD\tVN:1.6\tSO:unknown\n"
    "@RG\tID:0000000a\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:m1\n";

// Builds n unmapped records (flag 4, no reference, MAPQ 255, bases ACGT, no qualities) with zm set
// to the index. For example, Records(2) gives m1/0/0_4 and m1/1/0_4.
std::string Records(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "m1/" + std::to_string(i) + "/0_4\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\t" +
                "RG:Z:0000000a\tzm:i:" + std::to_string(i) + "\n";
    return text;
}

}  // namespace

TEST(BamReader, ReadsEveryRecordInOrderAndSharesTheHeader)
{
    const std::string bam = MakeBam("reader_three", kHeader + Records(3));
    // A freshly opened reader already sits at the first record, so its virtual offset equals the
    // file's FirstRecordOffset.
    BamReader reader{bam};
    EXPECT_EQ(bam, reader.Filename());
    EXPECT_EQ(reader.File().FirstRecordOffset(), reader.VirtualTell());

    BamRecord record;  // carries an empty header of its own at first
    std::vector<int64_t> offsets;
    std::vector<std::string> names;
    // The offset is taken before each read. So offsets[k] is where record k starts, and the last
    // entry is the position at which the read failed.
    for (;;) {
        offsets.push_back(reader.VirtualTell());
        if (!reader.GetNext(record))
            break;
        names.push_back(record.FullName());
        EXPECT_EQ("m1", record.MovieName());
        // The hole number comes from the zm tag, which Records sets to the record's index.
        EXPECT_EQ(static_cast<int32_t>(names.size() - 1), record.HoleNumber());
    }
    EXPECT_EQ((std::vector<std::string>{"m1/0/0_4", "m1/1/0_4", "m1/2/0_4"}), names);

    // at the end the record stays as it was, and the reader stays at the end
    EXPECT_EQ("m1/2/0_4", record.FullName());
    EXPECT_EQ("ACGT", record.Sequence());
    // Calling GetNext again after the end still returns false instead of throwing.
    EXPECT_FALSE(reader.GetNext(record));

    // Seeking back to the saved start of the second record makes the next GetNext read that record
    // again, into the same object.
    reader.VirtualSeek(offsets[1]);
    ASSERT_TRUE(reader.GetNext(record));
    EXPECT_EQ("m1/1/0_4", record.FullName());
    EXPECT_EQ(1, record.HoleNumber());
}

TEST(BamReader, HeaderOnlyFileHasNoRecords)
{
    // The file has a header and no records, so GetNext is false on the first call and on every
    // repeat.
    BamReader reader{MakeBam("reader_empty", kHeader)};
    BamRecord record;
    EXPECT_FALSE(reader.GetNext(record));
    EXPECT_FALSE(reader.GetNext(record));
}

TEST(BamReader, MovedFromRecordIsRefilled)
{
    BamReader reader{MakeBam("reader_moved", kHeader + Records(1))};
    BamRecord record;
    // The record is moved from here, and GetNext must still fill it completely.
    BamRecord other{std::move(record)};
    ASSERT_TRUE(reader.GetNext(record));
    EXPECT_EQ("m1/0/0_4", record.FullName());
}

TEST(BamReader, FileThatDisappearsBeforeTheReaderOpensIt)
{
    const std::string bam = MakeBam("reader_gone", kHeader + Records(1));
    // BamInput is built while the file still exists. Removing the file afterwards makes the
    // BamReader constructor report the open failure.
    BamInput input{bam};
    std::remove(bam.c_str());
    EXPECT_EQ("could not open BAM file for reading",
              RuntimeMessage([&] { BamReader reader{std::move(input)}; }));
}

TEST(BamReader, FileReplacedByAnotherFormatIsRefused)
{
    const std::string bam = MakeBam("reader_replaced", kHeader + Records(1));
    BamInput input{bam};
    // Overwriting the file with SAM text keeps the path but changes the format, so the reader's
    // format check refuses it.
    std::ofstream{bam} << kHeader;  // now plain SAM text
    EXPECT_EQ("expected BAM, unknown format",
              RuntimeMessage([&] { BamReader reader{std::move(input)}; }));
}

TEST(BamReader, RecordOfAFailedReadStaysSafeToUse)
{
    // the variable-length data of the second record is cut short
    const std::string bam = MakeBam("reader_cut_src", kHeader + Records(2));
    const std::string raw = ::testing::TempDir() + "reader_cut.raw";
    const std::string cut = ::testing::TempDir() + "reader_cut.bam";
    // bgzip -dc writes the uncompressed BAM stream. Dropping its last 5 bytes cuts the final
    // record's tags, and bgzip then recompresses that into a well-formed BGZF file.
    ASSERT_EQ(0, std::system(("bgzip -dc " + bam + " > " + raw).c_str()));
    std::string bytes = BamTest::ReadFileBytes(raw);
    bytes.resize(bytes.size() - 5);
    BamTest::WriteFileBytes(raw, bytes);
    ASSERT_EQ(0, std::system(("bgzip -c " + raw + " > " + cut).c_str()));

    BamReader reader{cut};
    BamRecord record;
    ASSERT_TRUE(reader.GetNext(record));
    EXPECT_EQ("corrupted BAM file: could not read BAM record's' variable-length data (" + cut + ")",
              RuntimeMessage([&] { reader.GetNext(record); }));
    // whatever the partial read left, reading the record must not crash
    try {
        record.FullName();
        record.Sequence();
        record.HoleNumber();
        record.Impl().Tags();
    } catch (const std::exception&) {
    }
}

namespace {

// Hands out the records of the file until `failAt` reads were made, then
// reports `code` on every further read.
class FailingReader : public BamReader
{
public:
    // failAt counts reads that pass through normally. With failAt 1, the first GetNext succeeds
    // and every later read returns code.
    FailingReader(const std::string& file, int failAt, int code)
        : BamReader{file}, failAt_{failAt}, code_{code}
    {}

protected:
    int ReadRawData(BGZF* bgzf, bam1_t* record) override
    {
        // reads_ goes up on every call, including calls that return code_, so the failure repeats
        // on each later read.
        if (reads_++ >= failAt_)
            return code_;
        return BamReader::ReadRawData(bgzf, record);
    }

private:
    int failAt_;
    int code_;
    int reads_ = 0;
};

}  // namespace

TEST(BamReader, ReadFailuresOfADerivedReaderNameTheirReason)
{
    const std::string bam = MakeBam("reader_derived", kHeader + Records(2));
    // Codes -2, -3 and -4 each have their own reason. Other codes below -1, such as -7 and -1000,
    // show up as "unknown reason" followed by the number.
    const struct
    {
        int code;
        std::string reason;
    } cases[] = {
        {-2, "probably truncated"},
        {-3, "could not read BAM record's' core data"},
        {-4, "could not read BAM record's' variable-length data"},
        {-7, "unknown reason -7"},
        {-1000, "unknown reason -1000"},
    };
    for (const auto& c : cases) {
        FailingReader reader{bam, 1, c.code};
        BamRecord record;
        ASSERT_TRUE(reader.GetNext(record));
        const std::string name = record.FullName();
        EXPECT_EQ("corrupted BAM file: " + c.reason + " (" + bam + ")",
                  RuntimeMessage([&] { reader.GetNext(record); }));
        // A failing read must leave the record holding the first record's name.
        EXPECT_EQ(name, record.FullName());
    }

    // -1 ends the reading and leaves the record as it was
    FailingReader reader{bam, 1, -1};
    BamRecord record;
    ASSERT_TRUE(reader.GetNext(record));
    EXPECT_FALSE(reader.GetNext(record));
    EXPECT_FALSE(reader.GetNext(record));
    EXPECT_EQ("m1/0/0_4", record.FullName());
}

namespace {

// Compresses `bytes` into a BAM file with a block boundary at each of `cuts`.
void WriteRaw(const std::string& path, const std::string& bytes, std::vector<size_t> cuts)
{
    // bgzf_flush after each piece closes the current block, so each entry of cuts becomes a block
    // start. The cuts must be ascending and inside the data.
    BGZF* out = bgzf_open(path.c_str(), "w");
    if (!out)
        throw std::runtime_error{"cannot write " + path};
    // The data's size is added as a last cut so the bytes after the final boundary are written
    // too.
    cuts.push_back(bytes.size());
    size_t start = 0;
    for (const size_t cut : cuts) {
        if (bgzf_write(out, bytes.data() + start, cut - start) < 0 || bgzf_flush(out) != 0)
            throw std::runtime_error{"cannot write " + path};
        start = cut;
    }
    bgzf_close(out);
}

// Where the records start and where each record's length field is.
std::vector<size_t> RecordStarts(const std::string& raw)
{
    // Reads a little-endian unsigned 32-bit value starting at byte at. raw.at throws if the stream
    // is too short.
    const auto word = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<uint8_t>(raw.at(at + static_cast<size_t>(i)));
        return v;
    };
    // In the BAM stream, the header text length sits at offset 4, after 4 magic bytes, and the
    // reference count follows the text. For example, a 60-byte header text puts the count at 68.
    size_t at = 8 + word(4);
    const uint32_t references = word(at);
    at += 4;
    // Each reference entry is a 4-byte name length, the name itself, and a 4-byte sequence length.
    for (uint32_t i = 0; i < references; ++i)
        at += 4 + word(at) + 4;
    std::vector<size_t> starts;
    // Each record begins with a length field that counts the bytes after it, so the next record
    // starts 4 plus that value further on. The positions collected here are the length fields
    // themselves.
    for (; at < raw.size(); at += 4 + word(at))
        starts.push_back(at);
    return starts;
}

}  // namespace

TEST(BamReader, LengthFieldAcrossABlockBoundaryReads)
{
    const std::string raw = QriTest::ReadBgzf(MakeBam("reader_straddle_src", kHeader + Records(3)));
    const std::string bam = ::testing::TempDir() + "reader_straddle.bam";
    // Cutting 1, 2 or 3 bytes past the second record's start splits its 4-byte length field across
    // two blocks, and the reader must join the two halves.
    for (const size_t into : {1, 2, 3}) {
        WriteRaw(bam, raw, {RecordStarts(raw).at(1) + into});
        BamReader reader{bam};
        BamRecord record;
        std::vector<std::string> names;
        while (reader.GetNext(record))
            names.push_back(record.FullName());
        EXPECT_EQ((std::vector<std::string>{"m1/0/0_4", "m1/1/0_4", "m1/2/0_4"}), names) << into;
    }
}

// htslib sizes a record's buffer from its length field: a damaged field
// claiming 1.3 GB must fail as a cut record does, before the buffer grows.
TEST(BamReader, RecordClaimingMoreThanTheFileHoldsFailsBeforeItsBufferGrows)
{
    std::string raw = QriTest::ReadBgzf(MakeBam("reader_claim_src", kHeader + Records(3)));
    const size_t second = RecordStarts(raw).at(1);
    // Four bytes written over the second record's length field claim far more data than the file
    // holds.
    raw.replace(second, 4, std::string{"\x3c\x01\x00\x53", 4});
    const std::string bam = ::testing::TempDir() + "reader_claim.bam";
    // The file is written once with a single data block and once with a block boundary through the
    // damaged length field.
    for (const std::vector<size_t>& cuts : {std::vector<size_t>{}, {second + 2}}) {
        WriteRaw(bam, raw, cuts);
        BamReader reader{bam};
        BamRecord record;
        ASSERT_TRUE(reader.GetNext(record));
        EXPECT_EQ("corrupted BAM file: could not read BAM record's' variable-length data (" + bam + ")",
                  RuntimeMessage([&] { reader.GetNext(record); }));
        // The record's allocated data buffer must stay under 1 MiB, which shows the claimed length
        // was refused before any allocation. The record still gives the first record's name.
        EXPECT_LT(record.Impl().RawData()->m_data, size_t{1} << 20);
        EXPECT_EQ("m1/0/0_4", record.FullName());
    }
}

TEST(BamReader, RecordLargerThanTheCheckedSizeReadsWhole)
{
    // 17 M bases: 8.5 MB of packed bases and 17 MB of qualities
    const std::string bases(17u << 20, 'A');
    // One record of 17 Mi (17 × 2^20) bases comes first, followed by a normal record. The read
    // after the large one must land exactly on the next record's start.
    const std::string bam = MakeBam("reader_large", kHeader + "m1/9/0_" + std::to_string(bases.size()) +
                                                        "\t4\t*\t0\t255\t*\t*\t0\t0\t" + bases +
                                                        "\t*\tRG:Z:0000000a\n" + Records(1));
    BamReader reader{bam};
    BamRecord record;
    ASSERT_TRUE(reader.GetNext(record));
    EXPECT_EQ(bases, record.Sequence());
    ASSERT_TRUE(reader.GetNext(record));
    EXPECT_EQ("m1/0/0_4", record.FullName());
    EXPECT_FALSE(reader.GetNext(record));
}

// Blocks decompressed ahead by worker threads give the records, and the
// errors, of the reading thread alone: on whole files of many blocks, on
// streams cut inside a record, and on compressed files cut inside a block.
TEST(BamReader, DecompressionThreadsChangeNoRecordAndNoError)
{
    // Forty records give a raw stream long enough to split into many blocks.
    const std::string raw = QriTest::ReadBgzf(MakeBam("reader_threads_src", kHeader + Records(40)));
    const std::vector<size_t> starts = RecordStarts(raw);
    // Every record start except the first becomes a block boundary, so record 0 shares the first
    // block with the header.
    std::vector<size_t> everyRecord(starts.begin() + 1, starts.end());
    const std::string bam = ::testing::TempDir() + "reader_threads.bam";

    // What a reader gives: the names it read, then its error or "end".
    const auto readAll = [&bam](size_t threads) {
        std::vector<std::string> seen;
        try {
            BamReader reader{BamInput{bam}, threads};
            BamRecord record;
            while (reader.GetNext(record))
                seen.push_back(record.FullName());
            seen.push_back("end");
        } catch (const std::exception& e) {
            seen.push_back(e.what());
        }
        return seen;
    };
    // Compares 2 and 4 threads against one thread and returns the single-thread outcome, which the
    // callers then count.
    const auto same = [&](const std::string& what) {
        const std::vector<std::string> alone = readAll(1);
        for (const size_t threads : {2u, 4u})
            EXPECT_EQ(readAll(threads), alone) << what << ", " << threads << " threads";
        return alone;
    };

    WriteRaw(bam, raw, everyRecord);
    // 40 names plus "end" makes 41 entries.
    EXPECT_EQ(same("whole").size(), 41u);
    // The stream is cut 2, 14 or 40 bytes into record 30, and only the boundaries before the cut
    // are kept. Records 0 to 29 come out, then an error, which makes 31 entries.
    for (const size_t into : {2u, 14u, 40u}) {
        const size_t size = starts.at(30) + into;
        std::vector<size_t> cuts;
        for (const size_t cut : everyRecord)
            if (cut < size) cuts.push_back(cut);
        WriteRaw(bam, raw.substr(0, size), cuts);
        EXPECT_EQ(same("cut " + std::to_string(into) + " bytes into a record").size(), 31u);
    }
    WriteRaw(bam, raw, everyRecord);
    const std::string compressed = BamTest::ReadFileBytes(bam);
    // The compressed file is cut to half its size or shortened by 40 bytes, which removes the
    // 28-byte BGZF EOF block and part of the last data block. The outcome must not be a normal
    // end, and every thread count must give the same outcome.
    for (const size_t keep : {compressed.size() / 2, compressed.size() - 40}) {
        BamTest::WriteFileBytes(bam, compressed.substr(0, keep));
        EXPECT_NE(same("compressed file cut to " + std::to_string(keep) + " bytes").back(), "end");
    }
}
