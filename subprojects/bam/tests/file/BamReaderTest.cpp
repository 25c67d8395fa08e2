#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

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
    const std::string samPath = ::testing::TempDir() + stem + ".sam";
    const std::string bamPath = ::testing::TempDir() + stem + ".bam";
    std::ofstream{samPath} << sam;
    const std::string command = "samtools view -b -o " + bamPath + " " + samPath;
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error{"samtools failed: " + command};
    return bamPath;
}

const std::string kHeader =
    "@HD\tVN:1.6\tSO:unknown\n"
    "@RG\tID:0000000a\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:m1\n";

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
    BamReader reader{bam};
    EXPECT_EQ(bam, reader.Filename());
    EXPECT_EQ(reader.File().FirstRecordOffset(), reader.VirtualTell());

    BamRecord record;  // carries an empty header of its own at first
    std::vector<int64_t> offsets;
    std::vector<std::string> names;
    for (;;) {
        offsets.push_back(reader.VirtualTell());
        if (!reader.GetNext(record))
            break;
        names.push_back(record.FullName());
        EXPECT_EQ("m1", record.MovieName());
        EXPECT_EQ(static_cast<int32_t>(names.size() - 1), record.HoleNumber());
    }
    EXPECT_EQ((std::vector<std::string>{"m1/0/0_4", "m1/1/0_4", "m1/2/0_4"}), names);

    // at the end the record stays as it was, and the reader stays at the end
    EXPECT_EQ("m1/2/0_4", record.FullName());
    EXPECT_EQ("ACGT", record.Sequence());
    EXPECT_FALSE(reader.GetNext(record));

    reader.VirtualSeek(offsets[1]);
    ASSERT_TRUE(reader.GetNext(record));
    EXPECT_EQ("m1/1/0_4", record.FullName());
    EXPECT_EQ(1, record.HoleNumber());
}

TEST(BamReader, HeaderOnlyFileHasNoRecords)
{
    BamReader reader{MakeBam("reader_empty", kHeader)};
    BamRecord record;
    EXPECT_FALSE(reader.GetNext(record));
    EXPECT_FALSE(reader.GetNext(record));
}

TEST(BamReader, MovedFromRecordIsRefilled)
{
    BamReader reader{MakeBam("reader_moved", kHeader + Records(1))};
    BamRecord record;
    BamRecord other{std::move(record)};
    ASSERT_TRUE(reader.GetNext(record));
    EXPECT_EQ("m1/0/0_4", record.FullName());
}

TEST(BamReader, FileThatDisappearsBeforeTheReaderOpensIt)
{
    const std::string bam = MakeBam("reader_gone", kHeader + Records(1));
    BamInput input{bam};
    std::remove(bam.c_str());
    EXPECT_EQ("could not open BAM file for reading",
              RuntimeMessage([&] { BamReader reader{std::move(input)}; }));
}

TEST(BamReader, FileReplacedByAnotherFormatIsRefused)
{
    const std::string bam = MakeBam("reader_replaced", kHeader + Records(1));
    BamInput input{bam};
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
    ASSERT_EQ(0, std::system(("bgzip -dc " + bam + " > " + raw).c_str()));
    std::ifstream in{raw, std::ios::binary};
    std::string bytes{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
    bytes.resize(bytes.size() - 5);
    std::ofstream{raw, std::ios::binary} << bytes;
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
    FailingReader(const std::string& file, int failAt, int code)
        : BamReader{file}, failAt_{failAt}, code_{code}
    {}

protected:
    int ReadRawData(BGZF* bgzf, bam1_t* record) override
    {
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
