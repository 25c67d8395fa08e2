/*
 * Tests the column builders BasicData, MappedData and BarcodeData, whose AddRecord appends one row
 * per BAM record to parallel vectors. Each builder reads tags, the read name, placement and CIGAR,
 * and the header's read group, writing sentinels such as -1, 0 or 0xFFFFFFFF where a value is
 * absent. A record that cannot be converted throws, and the shown cases confirm that no row is
 * added.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/RecordTestSupport.h"
#include "quorin/bam/index/BarcodeData.h"
#include "quorin/bam/index/BasicData.h"
#include "quorin/bam/index/MappedData.h"
#include "quorin/bam/header/ReadGroupRecord.h"

using namespace Quorin::BAM;

namespace {

// Read group IDs here are eight hex digits, which the basic builder reads as numbers.
const std::string ColumnsHeader =
    "@HD\tVN:1.6\tSO:unknown\n"
    "@SQ\tSN:ref1\tLN:1000\n"
    "@RG\tID:ffffffff\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:m1\n"
    "@RG\tID:80000000\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:m1\n"
    "@RG\tID:0000002a\tPL:QUORIN\tDS:READTYPE=CCS\tPU:m3\n"
    "@RG\tID:0000002b\tPL:QUORIN\tDS:READTYPE=TRANSCRIPT\tPU:m4\n";

// An unmapped record (flag 4, no reference, MAPQ 255) with the given name and extra tags, parsed
// against ColumnsHeader.
BamRecord Unmapped(const std::string& name, const std::string& tags)
{
    return RecordTest::FromSam(name + "\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\t" + tags, ColumnsHeader);
}

}  // namespace

TEST(QriColumns, BasicRowsFromTagsNamesAndReadTypes)
{
    // The argument reserves room for rows without adding any.
    BasicData basic{4};
    EXPECT_TRUE(basic.rgId.empty());
    EXPECT_GE(basic.fileOffset.capacity(), 4u);

    basic.AddRecord(Unmapped("m1/5/100_200", "RG:Z:ffffffff\tzm:i:5\trq:f:0.75\tcx:i:12"), 111);
    basic.AddRecord(Unmapped("m1/6/30_40", "RG:Z:80000000"), 222);  // range from the name
    basic.AddRecord(Unmapped("m3/7/ccs", "RG:Z:0000002a\tqs:i:1\tqe:i:2\tzm:i:7"), 333);
    basic.AddRecord(Unmapped("transcript/8", "RG:Z:0000002b"), 444);

    // IDs are read as hex and reinterpreted as signed 32-bit: ffffffff gives -1, 80000000 gives
    // INT32_MIN and 0000002a gives 42.
    EXPECT_EQ((std::vector<int32_t>{-1, std::numeric_limits<int32_t>::min(), 42, 43}), basic.rgId);
    // m1/5/100_200 gives 100 and 200. The CCS and transcript records get -1 for both ends, and the
    // CCS record's qs and qe tags are not used.
    EXPECT_EQ((std::vector<int32_t>{100, 30, -1, -1}), basic.qStart);
    EXPECT_EQ((std::vector<int32_t>{200, 40, -1, -1}), basic.qEnd);
    // The hole number comes from the zm tag alone: the second record's name says 6, but it has no
    // zm, so the value is 0.
    EXPECT_EQ((std::vector<int32_t>{5, 0, 7, 0}), basic.holeNumber);
    EXPECT_EQ((std::vector<float>{0.75f, 0, 0, 0}), basic.readQual);
    EXPECT_EQ((std::vector<uint8_t>{12, 0, 0, 0}), basic.ctxt_flag);
    EXPECT_EQ((std::vector<int64_t>{111, 222, 333, 444}), basic.fileOffset);
    EXPECT_EQ((std::vector<uint16_t>{0, 0, 0, 0}), basic.fileNumber);
}

TEST(QriColumns, ReadGroupIdsThatAreNoNumberAddNothing)
{
    const std::string header = ColumnsHeader + "@RG\tID:zz01\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:m9\n";
    BasicData basic;
    const BamRecord bad = RecordTest::FromSam(
        "m9/1/0_4\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\tRG:Z:zz01", header);
    // The record is refused before any column grows, so all columns keep equal lengths.
    EXPECT_THROW(basic.AddRecord(bad, 0), std::invalid_argument);
    EXPECT_TRUE(basic.rgId.empty());
    EXPECT_TRUE(basic.fileOffset.empty());
}

TEST(QriColumns, MappedRowsAndTheirDeletedAndInsertedBases)
{
    MappedData mapped{2};
    // A reverse-strand record at 1-based position 101. Its reference span is 3+1+3+2+3 = 12 bases,
    // giving tStart 100 and tEnd 112, and 12 of its 13 query bases are aligned.
    mapped.AddRecord(RecordTest::FromSam(
        "m1/1/0_13\t16\tref1\t101\t33\t1S3=1X2I3=2D3=\t*\t0\t0\tACGTACGTACGTA\t*\tRG:Z:ffffffff",
        ColumnsHeader));
    mapped.AddRecord(Unmapped("m1/2/0_4", "RG:Z:ffffffff"));
    EXPECT_EQ((std::vector<int32_t>{0, -1}), mapped.tId);
    EXPECT_EQ((std::vector<uint32_t>{100, 0xFFFFFFFF}), mapped.tStart);
    EXPECT_EQ((std::vector<uint32_t>{112, 0xFFFFFFFF}), mapped.tEnd);
    // Reverse strand: the leading soft clip is the read's last base.
    EXPECT_EQ((std::vector<uint32_t>{0, 0xFFFFFFFF}), mapped.aStart);
    EXPECT_EQ((std::vector<uint32_t>{12, 0xFFFFFFFF}), mapped.aEnd);
    EXPECT_EQ((std::vector<uint8_t>{1, 0}), mapped.revStrand);
    EXPECT_EQ((std::vector<uint32_t>{9, 0}), mapped.nM);
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), mapped.nMM);
    EXPECT_EQ((std::vector<uint8_t>{33, 255}), mapped.mapQV);
    // Deleted bases are the reference span minus nM and nMM: 12 - 9 - 1 = 2. Inserted bases are
    // the query span minus the same: 12 - 10 = 2.
    EXPECT_EQ(std::make_pair(2u, 2u), mapped.NumDeletedAndInsertedBasesAt(0));

    struct Case
    {
        uint32_t tStart, tEnd, aStart, aEnd, nM, nMM, deleted, inserted;
    };
    // The counts are derived from the columns alone in unsigned arithmetic, so in the second case
    // 10 - 11 - 1 wraps to 0xFFFFFFFE.
    const std::vector<Case> cases{
        {100, 110, 5, 17, 9, 1, 0, 2},
        {100, 110, 5, 17, 11, 1, 0xFFFFFFFE, 0},  // inconsistent columns wrap around
    };
    for (const Case& c : cases) {
        MappedData m;
        m.tStart = {c.tStart};
        m.tEnd = {c.tEnd};
        m.aStart = {c.aStart};
        m.aEnd = {c.aEnd};
        m.nM = {c.nM};
        m.nMM = {c.nMM};
        EXPECT_EQ(c.deleted, m.NumDeletedBasesAt(0));
        EXPECT_EQ(c.inserted, m.NumInsertedBasesAt(0));
        // A one-row table has no row 1.
        EXPECT_THROW(m.NumDeletedAndInsertedBasesAt(1), std::out_of_range);
    }
}

TEST(QriColumns, BarcodeRowsRefuseQualitiesAboveASignedByte)
{
    BarcodeData barcodes{3};
    barcodes.AddRecord(Unmapped("m1/1/0_4", "RG:Z:ffffffff\tbc:B:S,3,4\tbq:i:0"));
    barcodes.AddRecord(Unmapped("m1/2/0_4", "RG:Z:ffffffff\tbc:B:S,3,4"));
    barcodes.AddRecord(Unmapped("m1/3/0_4", "RG:Z:ffffffff\tbq:i:9"));
    // A row gets barcode values only when both bc and bq are present. Otherwise all three columns
    // are -1.
    EXPECT_EQ((std::vector<int16_t>{3, -1, -1}), barcodes.bc_forward);
    EXPECT_EQ((std::vector<int16_t>{4, -1, -1}), barcodes.bc_reverse);
    EXPECT_EQ((std::vector<int8_t>{0, -1, -1}), barcodes.bc_qual);

    try {
        // A quality of 200 does not fit int8_t, so the conversion throws and bc_qual keeps its
        // three rows.
        barcodes.AddRecord(Unmapped("m1/4/0_4", "RG:Z:ffffffff\tbc:B:S,3,4\tbq:i:200"));
        ADD_FAILURE() << "a barcode quality of 200 was taken";
    } catch (const std::exception& e) {
        EXPECT_STREQ("bad numeric conversion: positive overflow", e.what());
    }
    EXPECT_EQ(3u, barcodes.bc_qual.size());
}
