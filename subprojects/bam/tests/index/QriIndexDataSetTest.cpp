/*
 * Writes two small BAM files through htslib, indexes each with BuildQriIndex, and checks that
 * loading a dataset listing both concatenates their indexes in dataset order. Each merged row
 * carries its file's position in the dataset and its offset within that file. The merged flags
 * keep MAPPED and BARCODE because one file has each, and rows from a file lacking a section get
 * that section's sentinels. A dataset load fails while any file lacks its .qri, and a failed
 * reload leaves an existing index as it was.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <htslib/sam.h>

#include "support/HeaderTestSupport.h"
#include "quorin/bam/file/BamInput.h"
#include "quorin/bam/dataset/DataSetDocument.h"
#include "quorin/bam/index/QriIndexData.h"
#include "index/QriIndexWriter.h"

using namespace Quorin::BAM;

namespace {

// A BAM file converted by htslib from SAM text.
void WriteBamFromSam(const std::string& bamPath, const std::string& samText)
{
    // htslib reads SAM from a file, so the text is written next to the BAM first.
    const std::string samPath = bamPath + ".sam";
    std::ofstream{samPath} << samText;
    samFile* in = sam_open(samPath.c_str(), "r");
    samFile* out = sam_open(bamPath.c_str(), "wb");
    ASSERT_TRUE(in && out);
    sam_hdr_t* header = sam_hdr_read(in);
    ASSERT_EQ(0, sam_hdr_write(out, header));
    bam1_t* record = bam_init1();
    int result;
    // sam_read1 returns -1 at end of input and a lower value on a parse error, which the check
    // below tells apart.
    while ((result = sam_read1(in, header, record)) >= 0)
        ASSERT_GE(sam_write1(out, header, record), 0);
    ASSERT_EQ(-1, result) << "SAM text does not parse";
    bam_destroy1(record);
    sam_hdr_destroy(header);
    ASSERT_EQ(0, sam_close(in));
    ASSERT_EQ(0, sam_close(out));
}

const char* const Header =
    "@HD\tVN:1.6\tSO:unknown\n"
    "@SQ\tSN:ref1\tLN:1000\n"
    "@RG\tID:0000abcd\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:m1\n";

// A SAM line for the given hole in read group 0000abcd; placement supplies FLAG, RNAME, POS, MAPQ
// and CIGAR, and is unmapped by default.
std::string Read(int hole, const std::string& tags, const std::string& placement = "4\t*\t0\t255\t*")
{
    return "m1/" + std::to_string(hole) + "/0_4\t" + placement +
           "\t*\t0\t0\tACGT\t*\tRG:Z:0000abcd\tzm:i:" + std::to_string(hole) + tags + "\n";
}

}  // namespace

TEST(QriIndexDataSet, ConcatenatesTheIndexesOfEveryBamFile)
{
    const ScratchDirectory dir;
    WriteBamFromSam(dir / "a.bam", std::string{Header} + Read(1, "\tbc:B:S,1,2\tbq:i:30") +
                                       Read(2, "\tbc:B:S,3,4\tbq:i:31") + Read(3, ""));
    WriteBamFromSam(dir / "b.bam", std::string{Header} + Read(4, "", "0\tref1\t10\t60\t4=") +
                                       Read(5, "", "0\tref1\t20\t60\t4="));
    // The list puts a before b, which fixes the row order and the file numbers 0 and 1.
    std::ofstream{dir / "set.fofn"} << dir / "a.bam" << '\n' << dir / "b.bam" << '\n';
    const DataSetDocument dataset{dir / "set.fofn"};

    // The second file has no index yet.
    BuildQriIndex(BamInput{dir / "a.bam"}, -1, 1);
    // The message names the BAM whose .qri is missing.
    EXPECT_EQ("could not open QRI file: " + (dir / "b.bam.qri") + "for reading",
              RuntimeErrorText([&] { QriIndexData{dataset}; }));

    BuildQriIndex(BamInput{dir / "b.bam"}, -1, 1);
    const QriIndexData a{dir / "a.bam.qri"};
    const QriIndexData b{dir / "b.bam.qri"};
    ASSERT_EQ(QriSectionBits::REFERENCE | QriSectionBits::BARCODE, a.sections);
    ASSERT_EQ(QriSectionBits::MAPPED | QriSectionBits::REFERENCE, b.sections);

    const QriIndexData index{dataset};
    EXPECT_EQ("", index.fileName);
    EXPECT_EQ(QriIndexData::CURRENT_VERSION, index.version);
    // REFERENCE is dropped even though both files have it, and no reference ranges are carried
    // over.
    EXPECT_EQ(QriSectionBits::MAPPED | QriSectionBits::BARCODE, index.sections);
    EXPECT_EQ(5u, index.numReads);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5}), index.basicData.holeNumber);
    // Read group 0000abcd is read as hex.
    EXPECT_EQ((std::vector<int32_t>(5, 0xabcd)), index.basicData.rgId);
    EXPECT_EQ((std::vector<uint16_t>{0, 0, 0, 1, 1}), index.basicData.fileNumber);
    // Offsets stay offsets into their own file.
    EXPECT_EQ(a.basicData.fileOffset[0], index.basicData.fileOffset[0]);
    EXPECT_EQ(b.basicData.fileOffset[1], index.basicData.fileOffset[4]);

    // b.bam's rows, which come from a file with no barcode section, get -1.
    EXPECT_EQ((std::vector<int16_t>{1, 3, -1, -1, -1}), index.barcodeData.bc_forward);
    EXPECT_EQ((std::vector<int16_t>{2, 4, -1, -1, -1}), index.barcodeData.bc_reverse);
    EXPECT_EQ((std::vector<int8_t>{30, 31, -1, -1, -1}), index.barcodeData.bc_qual);

    const uint32_t none = 0xFFFFFFFF;
    // a.bam's unmapped rows take -1, 0xFFFFFFFF, 0 and 255. b.bam's reads at 1-based positions 10
    // and 20 with CIGAR 4= give tStart 9 and 19 and tEnd 13 and 23.
    EXPECT_EQ((std::vector<int32_t>{-1, -1, -1, 0, 0}), index.mappedData.tId);
    EXPECT_EQ((std::vector<uint32_t>{none, none, none, 9, 19}), index.mappedData.tStart);
    EXPECT_EQ((std::vector<uint32_t>{none, none, none, 13, 23}), index.mappedData.tEnd);
    EXPECT_EQ((std::vector<uint32_t>{none, none, none, 0, 0}), index.mappedData.aStart);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 4, 4}), index.mappedData.nM);
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 60, 60}), index.mappedData.mapQV);
    EXPECT_TRUE(index.referenceData.ranges.empty());

    // Every column of the merged index has a row for every record.
    for (size_t n : {index.basicData.qEnd.size(), index.basicData.readQual.size(),
                     index.mappedData.aEnd.size(), index.mappedData.revStrand.size(),
                     index.mappedData.nMM.size()})
        EXPECT_EQ(5u, n);

    // A failed load leaves the index as it was.
    QriIndexData kept = index;
    // Without a.bam.qri the reload fails on the first file.
    std::remove((dir / "a.bam.qri").c_str());
    EXPECT_THROW(kept.LoadFromDataSet(dataset), std::runtime_error);
    EXPECT_EQ(5u, kept.numReads);
    EXPECT_EQ(index.basicData.fileNumber, kept.basicData.fileNumber);
}
