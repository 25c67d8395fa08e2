/*
 * Tests EntireFileQuery on a file-of-file-names dataset. Files are read one after another in the
 * listed order, empty files are passed over, and each file's descriptor is released once that file
 * is exhausted or the query is destroyed. Descriptors are counted through /proc/self/fd, so these
 * tests need Linux.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>

#include "support/HeaderTestSupport.h"
#include "support/TestSupport.h"

#include "quorin/bam/record/BamRecord.h"
#include "quorin/bam/dataset/DataSetDocument.h"
#include "quorin/bam/file/EntireFileQuery.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;

namespace {

// Writes unmapped records named movie/i/0_4 with no read group. With records 0, the BAM holds only
// a header.
void MakeBam(const std::string& path, const std::string& movie, int records)
{
    std::string sam = "@HD\tVN:1.6\tSO:unknown\n";
    for (int i = 0; i < records; ++i)
        sam += movie + "/" + std::to_string(i) + "/0_4\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\n";
    std::ofstream{path + ".sam"} << sam;
    const std::string command = "samtools view -b -o '" + path + "' '" + path + ".sam'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error{"samtools failed: " + command};
}

// The number of file descriptors this process holds open.
int OpenFiles()
{
    // The count also includes the directory stream opened here and the "." and ".." entries. Only
    // differences between two calls are compared.
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr)
        ++n;
    closedir(d);
    return n;
}

}  // namespace

TEST(EntireFileQueryTest, FilesAreReadInOrderAndClosedWhenExhausted)
{
    ScratchDirectory dir;
    MakeBam(dir / "a.bam", "ma", 2);
    MakeBam(dir / "b.bam", "mb", 0);
    MakeBam(dir / "c.bam", "mc", 3);
    std::ofstream{dir / "list.fofn"} << "a.bam\nb.bam\nc.bam\n";
    const DataSetDocument doc{dir / "list.fofn"};

    const int before = OpenFiles();
    {
        EntireFileQuery query{doc};
        // The constructor opens all three files at once, one descriptor each.
        EXPECT_EQ(OpenFiles(), before + 3);
        BamRecord record;
        std::vector<std::string> names;
        ASSERT_TRUE(query.FetchNext(record));
        names.push_back(record.FullName());
        ASSERT_TRUE(query.FetchNext(record));
        names.push_back(record.FullName());
        ASSERT_TRUE(query.FetchNext(record));  // passes over the empty file
        names.push_back(record.FullName());
        // Reaching c.bam has closed a.bam and the empty b.bam, leaving one descriptor open.
        EXPECT_EQ(OpenFiles(), before + 1);  // the first two files are closed
        // The range-for goes on from where FetchNext stopped; it does not start again.
        for (BamRecord& r : query)
            names.push_back(r.FullName());
        EXPECT_EQ(names, (std::vector<std::string>{"ma/0/0_4", "ma/1/0_4", "mc/0/0_4", "mc/1/0_4", "mc/2/0_4"}));
        EXPECT_FALSE(query.FetchNext(record));
        EXPECT_FALSE(query.FetchNext(record));
        EXPECT_EQ(record.FullName(), "mc/0/0_4");  // the end leaves the caller's record alone
        EXPECT_EQ(OpenFiles(), before);
    }
    {
        EntireFileQuery partly{doc};
        BamRecord record;
        ASSERT_TRUE(partly.FetchNext(record));
    }
    EXPECT_EQ(OpenFiles(), before);  // destroying a query closes what is left
}

TEST(EntireFileQueryTest, DataSetsWithoutBamFilesYieldNothing)
{
    const DataSetDocument doc = DataSetDocument::FromXml("<SubreadSet/>");
    EntireFileQuery query{doc};
    int n = 0;
    for (BamRecord& r : query) {
        (void)r;
        ++n;
    }
    EXPECT_EQ(n, 0);
}

TEST(EntireFileQueryTest, AMissingFileFailsConstruction)
{
    ScratchDirectory dir;
    MakeBam(dir / "a.bam", "ma", 1);
    MakeBam(dir / "missing.bam", "mb", 1);
    std::ofstream{dir / "list.fofn"} << "a.bam\nmissing.bam\n";
    const DataSetDocument doc{dir / "list.fofn"};
    ASSERT_EQ(std::remove((dir / "missing.bam").c_str()), 0);
    const int before = OpenFiles();
    // Construction fails on the missing file, and the descriptor already opened for a.bam must be
    // released as well.
    EXPECT_EQ(RuntimeMessage([&] { EntireFileQuery{doc}; }), "could not open BAM file: " + (dir / "missing.bam"));
    EXPECT_EQ(OpenFiles(), before);
}
