/*
 * Tests FastaReader and FastaSequenceQuery. The tests cover how FASTA text splits into named
 * records, the behaviour at the end and on files that cannot be opened, and how a dataset's FASTA
 * resources are read in order. A randomized test compares the reader with a reference split built
 * here from std::getline.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/HeaderTestSupport.h"
#include "support/TestSupport.h"

#include "quorin/bam/dataset/DataSetDocument.h"
#include "quorin/bam/file/FastaReader.h"
#include "quorin/bam/file/FastaSequenceQuery.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;

namespace {

using Records = std::vector<std::pair<std::string, std::string>>;

// Turns each FastaSequence into a name and bases pair so results compare as plain vectors.
Records ReadAll(const std::string& path)
{
    Records records;
    for (const FastaSequence& s : FastaReader::ReadAllRecords(path))
        records.emplace_back(s.Name(), s.Bases());
    return records;
}

}  // namespace

TEST(FastaReaderTest, RecordsInFileOrder)
{
    struct Case
    {
        const char* what;
        std::string text;
        Records expected;
    };
    // Names keep everything after '>', including a trailing carriage return, while bases drop all
    // white space. Text before any header becomes a record with an empty name, but leading blank
    // lines do not.
    const std::vector<Case> cases = {
        {"names whole, case kept", ">id1 some description\nACGT\nacgt\n>id2\nTT\n",
         {{"id1 some description", "ACGTacgt"}, {"id2", "TT"}}},
        {"white space removed from bases", ">a\nAC GT\tA\n\n  CC\n", {{"a", "ACGTACC"}}},
        {"carriage returns stay in names only", ">a\r\nAC\r\nGT\r\n>b\r\nT\r\n", {{"a\r", "ACGT"}, {"b\r", "T"}}},
        {"header right after header", ">a\n>b\nGG\n", {{"a", ""}, {"b", "GG"}}},
        {"empty header with bases", ">\nAC\n>b\nG\n", {{"", "AC"}, {"b", "G"}}},
        {"empty header keeps later records", ">a\nA\n>\n>c\nC\n", {{"a", "A"}, {"", ""}, {"c", "C"}}},
        {"empty header at the end", ">a\nA\n>", {{"a", "A"}, {"", ""}}},
        {"last line without line feed", ">a\nAC\nGT", {{"a", "ACGT"}}},
        {"blank lines before the first header", "\n\n \r\n>a\nA\n", {{"a", "A"}}},
        {"text before the first header", "ACGT\nTT\n>a\nG\n", {{"", "ACGTTT"}, {"a", "G"}}},
        {"symbols kept", ">x\nN-*12.\n", {{"x", "N-*12."}}},
        {"empty file", "", {}},
        {"only blank lines", "\n\n", {}},
    };
    ScratchDirectory dir;
    for (const Case& c : cases) {
        const std::string path = dir / "in.fasta";
        // Binary mode writes carriage returns exactly as they appear in the case text.
        std::ofstream{path, std::ios::binary} << c.text;
        EXPECT_EQ(ReadAll(path), c.expected) << c.what;
    }
}

TEST(FastaReaderTest, FetchNextLeavesTheRecordAloneAtTheEnd)
{
    ScratchDirectory dir;
    std::ofstream{dir / "one.fa"} << ">a\nAC\n";
    FastaReader reader{dir / "one.fa"};
    FastaSequence record;
    ASSERT_TRUE(reader.FetchNext(record));
    // At the end, FetchNext keeps returning false and leaves the last record's name and bases in
    // place.
    EXPECT_FALSE(reader.FetchNext(record));
    EXPECT_FALSE(reader.FetchNext(record));
    EXPECT_EQ(record.Name(), "a");
    EXPECT_EQ(record.Bases(), "AC");

    EXPECT_EQ(RuntimeMessage([&] { FastaReader{dir / "missing.fa"}; }),
              "FastaReader - could not open " + (dir / "missing.fa") + " for reading");
    EXPECT_EQ(RuntimeMessage([&] { FastaReader::ReadAllRecords(dir / "missing.fa"); }),
              "FastaReader - could not open " + (dir / "missing.fa") + " for reading");
    // A directory opens as a stream with no line in it: not an empty file.
    ASSERT_EQ(::mkdir((dir / "dir.fa").c_str(), 0755), 0);
    EXPECT_EQ(RuntimeMessage([&] { FastaReader{dir / "dir.fa"}; }),
              "FastaReader - could not open " + (dir / "dir.fa") + " for reading");
}

TEST(FastaSequenceQueryTest, FilesFollowEachOtherInDataSetOrder)
{
    ScratchDirectory dir;
    std::ofstream{dir / "one.fasta"} << ">a\nA\n>b\nC\n";
    std::ofstream{dir / "two.fa"} << ">c\nG\n";
    std::ofstream{dir / "empty.fa"} << "";
    // Only resources whose MetaType contains "fasta", in any letter case, are read. The BAM
    // resource is skipped, and the empty FASTA file adds no record.
    std::ofstream{dir / "set.xml"}
        << "<ReferenceSet><ExternalResources>"
           "<ExternalResource MetaType=\"Quorin.ReferenceFile.ReferenceFastaFile\" ResourceId=\"one.fasta\"/>"
           "<ExternalResource MetaType=\"Quorin.SubreadFile.SubreadBamFile\" ResourceId=\"skipped.bam\"/>"
           "<ExternalResource MetaType=\"x.fasta\" ResourceId=\"empty.fa\"/>"
           "<ExternalResource MetaType=\"x.FASTA\" ResourceId=\"two.fa\"/>"
           "</ExternalResources></ReferenceSet>";
    const DataSetDocument doc{dir / "set.xml"};
    FastaSequenceQuery query{doc};
    std::vector<std::string> names;
    for (const FastaSequence& s : query)
        names.push_back(s.Name() + "=" + s.Bases());
    EXPECT_EQ(names, (std::vector<std::string>{"a=A", "b=C", "c=G"}));
    FastaSequence record;
    EXPECT_FALSE(query.FetchNext(record));

    std::ofstream{dir / "bad.xml"}
        << "<ReferenceSet><ExternalResources>"
           "<ExternalResource MetaType=\"x.fasta\" ResourceId=\"nope.fa\"/>"
           "</ExternalResources></ReferenceSet>";
    const DataSetDocument bad{dir / "bad.xml"};
    // A missing FASTA resource makes construction fail with the reader's own open error.
    EXPECT_EQ(RuntimeMessage([&] { FastaSequenceQuery{bad}; }),
              "FastaReader - could not open " + (dir / "nope.fa") + " for reading");
}

// Every '>' line is one record, in order, and the bases are the other lines
// without white space: checked against a plain line split on random files.
TEST(FastaReaderTest, AgreesWithAPlainLineSplitOnRandomFiles)
{
    // The doubled '>' and line feeds make headers and short lines frequent, while space, carriage
    // return and tab exercise white-space removal.
    const std::string alphabet = ">>\n\nACGT \r\t";
    std::mt19937 rng{7};
    ScratchDirectory dir;
    const std::string path = dir / "random.fa";
    for (int round = 0; round < 500; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i)
            text += alphabet[rng() % alphabet.size()];
        std::ofstream{path, std::ios::binary | std::ios::trunc} << text;

        Records expected;
        std::vector<std::string> lines;
        std::istringstream in{text};
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        std::size_t i = 0;
        // Leading lines that hold only white space are skipped, as in the blank-lines case.
        while (i < lines.size() && lines[i].find_first_not_of(" \t\r\n\v\f") == std::string::npos)
            ++i;
        for (; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // A non-header line that comes before any record starts one with an empty name, as in
            // the text-before-header case.
            if (expected.empty() || (!line.empty() && line[0] == '>')) {
                if (!line.empty() && line[0] == '>') {
                    expected.emplace_back(line.substr(1), "");
                    continue;
                }
                expected.emplace_back("", "");
            }
            // Every non-header line, blank ones included, adds its non-white-space characters to
            // the current record's bases.
            for (char c : line)
                if (!std::isspace(static_cast<unsigned char>(c))) expected.back().second += c;
        }
        EXPECT_EQ(ReadAll(path), expected) << text;
    }
}
