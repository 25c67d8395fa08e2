#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/DamagedBgzf.h"
#include "support/HeaderTestSupport.h"

#include "quorin/bam/dataset/DataSetDocument.h"
#include "quorin/bam/file/BamInput.h"
#include "quorin/bam/file/BamReader.h"
#include "quorin/bam/file/EntireFileQuery.h"
#include "quorin/bam/filter/QriFilterQuery.h"
#include "quorin/bam/header/ReadGroupRecord.h"
#include "quorin/bam/record/BamRecord.h"
#include "index/QriIndexWriter.h"

using namespace Quorin::BAM;

namespace {

// htslib's threaded reader loses a few bytes of its queue when a block fails
// to decompress, and the leak checker of the sanitizer build would report
// them: there the paths read without threads. The release build reads both
// ways.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kThreads = 1;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kThreads = 1;
#else
constexpr size_t kThreads = 4;
#endif
#else
constexpr size_t kThreads = 4;
#endif

// 300 subreads of 200 random bases: four blocks of records after the header's.
std::string Sam(const std::string& movie)
{
    std::mt19937 rng{7};
    const std::string readGroup = MakeReadGroupId(movie, "SUBREAD");
    std::string sam = "@HD\tVN:1.6\tSO:unknown\n@RG\tID:" + readGroup +
                      "\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:" + movie + "\n";
    for (int i = 0; i < 300; ++i) {
        std::string seq(200, 'A');
        for (char& c : seq)
            c = "ACGT"[rng() % 4];
        sam += movie + "/" + std::to_string(i) + "/0_200\t4\t*\t0\t255\t*\t*\t0\t0\t" + seq +
               "\t*\tRG:Z:" + readGroup + "\tzm:i:" + std::to_string(i) +
               "\tqs:i:0\tqe:i:200\trq:f:0.9\tcx:i:3\n";
    }
    return sam;
}

void MakeBam(const std::string& path, const std::string& movie)
{
    std::ofstream{path + ".sam"} << Sam(movie);
    const std::string command = "samtools view -b -o '" + path + "' '" + path + ".sam'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error{"samtools failed: " + command};
}

bool Next(BamReader& reader, BamRecord& record) { return reader.GetNext(record); }

template <typename Query>
bool Next(Query& query, BamRecord& record)
{
    return query.FetchNext(record);
}

template <typename Reader>
void ReadInto(Reader& reader, std::vector<std::string>& names)
{
    BamRecord record;
    while (Next(reader, record))
        names.push_back(record.FullName());
}

// What a reading path gives: the names it read, then "end" or its error.
std::vector<std::string> Outcome(const std::function<void(std::vector<std::string>&)>& read)
{
    std::vector<std::string> names;
    try {
        read(names);
        names.push_back("end");
    } catch (const std::exception& e) {
        names.push_back(e.what());
    }
    return names;
}

class DamagedBlock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MakeBam(dir_ / "good.bam", "mgood");
        BuildQriIndex(BamInput{dir_ / "good.bam"}, -1, 1);
        MakeBam(dir_ / "source.bam", "mdamaged");
        BuildQriIndex(BamInput{dir_ / "source.bam"}, -1, 1);
        source_ = BamTest::ReadFileBytes(dir_ / "source.bam");
        ASSERT_GE(BamTest::BgzfBlocks(source_).size(), 4u) << "too few blocks to damage one inside";
        std::ofstream{dir_ / "both.fofn"} << "good.bam\ndamaged.bam\n";
        std::ofstream{dir_ / "both.xml"}
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<SubreadSet xmlns=\"http://schemas.quorin.example/QuorinDatasets.xsd\"><ExternalResources>"
               "<ExternalResource MetaType=\"Quorin.SubreadFile.SubreadBamFile\" ResourceId=\"good.bam\"/>"
               "<ExternalResource MetaType=\"Quorin.SubreadFile.SubreadBamFile\" ResourceId=\"damaged.bam\"/>"
               "</ExternalResources></SubreadSet>\n";
    }

    // Every reading path on damaged.bam, by name. The datasets read good.bam
    // first: what came before the damage is kept, the damage still ends them.
    std::vector<std::pair<std::string, std::vector<std::string>>> ReadEveryWay() const
    {
        const std::string bam = dir_ / "damaged.bam";
        std::vector<std::pair<std::string, std::vector<std::string>>> ways;
        for (const size_t threads : {size_t{1}, kThreads})
            ways.emplace_back("reader, " + std::to_string(threads) + " threads", Outcome([&](auto& names) {
                                  BamReader reader{BamInput{bam}, threads};
                                  ReadInto(reader, names);
                              }));
        for (const char* dataset : {"both.fofn", "both.xml"}) {
            const std::string path = dir_ / dataset;
            ways.emplace_back(dataset, Outcome([&](auto& names) {
                                  const DataSetDocument document{path};
                                  EntireFileQuery query{document, kThreads};
                                  ReadInto(query, names);
                              }));
            ways.emplace_back(std::string{dataset} + " indexed", Outcome([&](auto& names) {
                                  const DataSetDocument document{path};
                                  QriFilterQuery query{document};
                                  ReadInto(query, names);
                              }));
        }
        ways.emplace_back("index builder", Outcome([&](auto&) {
                              BuildQriIndex(BamInput{dir_ / "unindexed.bam"}, -1, 1);
                          }));
        return ways;
    }

    ScratchDirectory dir_;
    std::string source_;
};

}  // namespace

// A block that cannot be read is the error of a cut file on every path, named
// after the file, after the records before it; never an early, quiet end.
TEST_F(DamagedBlock, EndsEveryReadingPathWithTheFilesError)
{
    // The names of the good files, one after the other as the datasets list them.
    std::vector<std::string> both;
    for (const char* name : {"good.bam", "source.bam"}) {
        BamReader reader{dir_ / name};
        ReadInto(reader, both);
    }
    ASSERT_EQ(600u, both.size());

    for (const BamTest::BlockDamage& kind : BamTest::BlockDamages()) {
        const std::string damaged = BamTest::Damage(source_, kind.name, 2);
        for (const char* name : {"damaged.bam", "unindexed.bam"})
            BamTest::WriteFileBytes(dir_ / name, damaged);
        // The undamaged file's index fits: the blocks start where they did.
        std::filesystem::copy_file(dir_ / "source.bam.qri", dir_ / "damaged.bam.qri",
                                   std::filesystem::copy_options::overwrite_existing);

        const std::string bam = dir_ / "damaged.bam";
        for (const auto& [way, outcome] : ReadEveryWay()) {
            SCOPED_TRACE(std::string{kind.name} + " through " + way);
            ASSERT_FALSE(outcome.empty());
            const std::string& last = outcome.back();
            const std::string file = way == "index builder" ? dir_ / "unindexed.bam" : bam;
            const bool dataset = way.rfind("both", 0) == 0;
            // What the path would read from the undamaged files.
            std::vector<std::string> expected;
            if (way != "index builder")
                expected.assign(both.begin() + (dataset ? 0 : 300), both.end());
            const std::vector<std::string> read(outcome.begin(), outcome.end() - 1);
            // (The indexed query takes the files' records in an order of its own.)
            std::vector<std::string> sortedRead = read;
            std::sort(sortedRead.begin(), sortedRead.end());
            std::sort(expected.begin(), expected.end());
            if (kind.readable) {
                EXPECT_EQ("end", last);
                EXPECT_EQ(expected, sortedRead);
            } else if (std::string{kind.name} == "cut-mid-block") {
                EXPECT_EQ(file + " : is missing EOF block\n", last);
            } else {
                EXPECT_EQ("corrupted BAM file: probably truncated (" + file + ")", last);
                // Only the records in front of the damage came, unchanged.
                // (Threads decompressing ahead may report it before them.)
                if (way == "reader, 1 threads") {
                    EXPECT_GT(read.size(), 0u);
                }
                EXPECT_LE(read.size() + (expected.empty() ? 0 : 1), expected.size());
                EXPECT_TRUE(std::includes(expected.begin(), expected.end(), sortedRead.begin(), sortedRead.end()));
            }
        }
    }
}

// Damage in the header's block stops the file before any record.
TEST_F(DamagedBlock, InTheHeadersBlockIsAnErrorOfTheInput)
{
    for (const char* kind : {"crc", "deflate", "bsize-longer"}) {
        BamTest::WriteFileBytes(dir_ / "damaged.bam", BamTest::Damage(source_, kind, 0));
        EXPECT_NE("no error", RuntimeErrorText([&] { BamReader reader{dir_ / "damaged.bam"}; })) << kind;
    }
}

// htslib's reading thread starts at once and may fail on a damaged block
// before the reader has moved to its first record; the reader must not
// depend on that race. (A seek that meets the failed thread waits forever.)
TEST_F(DamagedBlock, ThreadsStartedAheadOfTheDamageEndInTheError)
{
    const std::string bam = dir_ / "damaged.bam";
    BamTest::WriteFileBytes(bam, BamTest::Damage(source_, "bsize-shorter", 1));
    for (int round = 0; round < 40; ++round) {
        const std::vector<std::string> outcome = Outcome([&](auto& names) {
            BamReader reader{BamInput{bam}, kThreads};
            ReadInto(reader, names);
        });
        ASSERT_EQ("corrupted BAM file: probably truncated (" + bam + ")", outcome.back()) << round;
    }
}
