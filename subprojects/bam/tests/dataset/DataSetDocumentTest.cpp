/*
 * Tests how DataSetDocument builds documents from BAM, FASTA, XML and file-of-file-names inputs,
 * resolves resource paths, rejects cyclic or oversized name lists, fills defaults, maps type
 * names, collects chemistry names, saves and copies. Most tests create a ScratchDirectory and
 * enter it with InDirectory, so relative input names and the "./" prefixes in expected messages
 * depend on the working directory. MakeBam runs samtools through the shell, so these tests need
 * samtools on the path. RuntimeMessage turns each expected failure into its message text, so one
 * EXPECT_EQ checks both that the call throws and what it says.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/HeaderTestSupport.h"
#include "support/TestSupport.h"

#include "quorin/bam/dataset/DataSetDocument.h"
#include "file/FileOps.h"
#include "dataset/TypedDataSets.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;

namespace {

// Runs a test body inside a directory and goes back afterwards.
class InDirectory
{
public:
    // Saves the current directory before changing it so the destructor can return there; if chdir
    // fails the constructor throws, the object is never built and no destructor runs.
    explicit InDirectory(const std::string& path) : previous_{FileOps::WorkingDirectory()}
    {
        if (::chdir(path.c_str()) != 0) throw std::runtime_error{"chdir failed: " + path};
    }
    ~InDirectory()
    {
        if (::chdir(previous_.c_str()) != 0) {
        }
    }

private:
    std::string previous_;
};

// Creates or truncates the file and writes the text exactly, with no newline added, which the
// tests use to make list files without a final newline.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream{path} << text; }

// A BAM file made by samtools from a header and some records.
void MakeBam(const std::string& path, const std::string& sortOrder, int records,
             const std::string& extraHeader = std::string{})
{
    // The sort order goes into the SO field of the @HD line; the tests expect coordinate-sorted
    // files to become AlignmentSets while queryname and unknown ones become SubreadSets;
    // extraHeader must supply its own newlines.
    std::string sam = "@HD\tVN:1.6\tSO:" + sortOrder + "\tqr:3.0.5\n" + extraHeader;
    // Each record is an unmapped (flag 4) read of four bases with a distinct name built from its
    // index, so records = 2 yields reads m/0/0_4 and m/1/0_4.
    for (int i = 0; i < records; ++i)
        sam += "m/" + std::to_string(i) + "/0_4\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\n";
    WriteFile(path + ".sam", sam);
    // The SAM text stays beside the BAM as path + ".sam"; any non-zero exit status from the shell
    // becomes a runtime_error carrying the full command.
    const std::string command = "samtools view -b -o '" + path + "' '" + path + ".sam'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error{"samtools failed: " + command};
}

// Reads only the top-level ExternalResources of the dataset, so resources nested inside a resource
// are not listed.
std::vector<std::string> ResourceIds(const DataSetBase& d)
{
    std::vector<std::string> ids;
    for (const auto& r : d.ExternalResources())
        ids.push_back(r.Attribute("ResourceId"));
    return ids;
}

std::vector<std::string> Filenames(const std::vector<BamInput>& inputs)
{
    std::vector<std::string> names;
    for (const BamInput& input : inputs)
        names.push_back(input.Filename());
    return names;
}

const std::string kResourceXml =
    "<SubreadSet><ExternalResources>"
    "<ExternalResource MetaType=\"Quorin.SubreadFile.SubreadBamFile\" ResourceId=\"m.bam\"/>"
    "<ExternalResource MetaType=\"X.BAM.Upper\" ResourceId=\"/abs/n.bam\"/>"
    "<ExternalResource ResourceId=\"no-meta-type.bam\"/>"
    "<ExternalResource MetaType=\"Quorin.ReferenceFile.ReferenceFastaFile\" ResourceId=\"file://g.fa\"/>"
    "<ExternalResource MetaType=\"x.FaStA\" ResourceId=\"./h.fasta\"/>"
    "</ExternalResources></SubreadSet>";

}  // namespace

TEST(DataSetDocumentTest, InputsBecomeTypedDataSetsByExtension)
{
    ScratchDirectory dir;
    const InDirectory in{dir.Path()};
    MakeBam("sub.bam", "queryname", 1);
    MakeBam("aln.BAM", "coordinate", 1);
    MakeBam("none.bam", "unknown", 0);

    // A single BAM input yields one resource whose ResourceId is the name exactly as given, with
    // no sub-datasets.
    const DataSetDocument sub{"sub.bam"};
    EXPECT_EQ(sub.Root().QualifiedName(), "SubreadSet");
    EXPECT_EQ(ResourceIds(sub.Root()), std::vector<std::string>{"sub.bam"});
    EXPECT_EQ(sub.Root().ExternalResources()[0].Attribute("MetaType"), "Quorin.SubreadFile.SubreadBamFile");
    EXPECT_EQ(sub.Root().SubDataSets().Size(), 0u);

    // The upper-case .BAM extension is accepted, and the coordinate sort order makes this an
    // AlignmentSet.
    const DataSetDocument aln{"aln.BAM"};
    EXPECT_EQ(aln.Root().QualifiedName(), "AlignmentSet");
    EXPECT_EQ(aln.Root().ExternalResources()[0].Attribute("MetaType"), "Quorin.SubreadFile.SubreadBamFile");

    // FASTA inputs are only classified, never opened, so a missing file still builds; the resolved
    // path is made absolute from the working directory.
    const DataSetDocument fasta{"missing.Fa"};  // not opened until read
    EXPECT_EQ(fasta.Root().QualifiedName(), "ReferenceSet");
    EXPECT_EQ(fasta.Root().ExternalResources()[0].Attribute("MetaType"), "Quorin.ReferenceFile.ReferenceFastaFile");
    EXPECT_EQ(fasta.ResolvedFastaFiles(), std::vector<std::string>{dir.Path() + "/missing.Fa"});

    // Only the final extension is considered, so .gz is rejected even though .fasta comes before
    // it.
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"reads.fasta.gz"}; }),
              "unsupported extension on input file: reads.fasta.gz");
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument::FromFiles({}); }), "empty input URI list");
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"absent.xml"}; }),
              "could not open XML file for reading: absent.xml");
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"absent.fofn"}; }), "could not open FOFN for reading: absent.fofn");
    // Directories open as streams that read nothing; they are no empty inputs.
    ASSERT_EQ(::mkdir("dir.xml", 0755), 0);
    ASSERT_EQ(::mkdir("dir.fofn", 0755), 0);
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"dir.xml"}; }), "could not open XML file for reading: dir.xml");
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"dir.fofn"}; }), "could not open FOFN for reading: dir.fofn");
    // Unlike FASTA, a BAM input is opened while the document is built, so a missing BAM fails at
    // construction.
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"absent.bam"}; }), "could not open BAM file: absent.bam");
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument::FromXmlText(""); }), "empty XML string");
}

TEST(DataSetDocumentTest, FilesOfFileNamesResolveAgainstTheirDirectoryAndMerge)
{
    ScratchDirectory dir;
    const InDirectory in{dir.Path()};
    ASSERT_EQ(::mkdir("run", 0755), 0);
    ASSERT_EQ(::mkdir("run/inner", 0755), 0);
    MakeBam("run/a.bam", "unknown", 2);
    MakeBam("run/b.bam", "unknown", 1);
    MakeBam("run/inner/c.bam", "unknown", 1);
    MakeBam("run/sorted.bam", "coordinate", 1);
    // The nested list is resolved against its own directory, run/inner, and its last line is read
    // even though it has no newline.
    WriteFile("run/inner/list.fofn", "c.bam");  // no final newline
    // a.bam is listed twice, and the last entry is itself a list of names, so this file tests both
    // de-duplication and nesting.
    WriteFile("run/list.fofn", "a.bam\nb.bam\na.bam\ninner/list.fofn\n");
    WriteFile("top.fofn", "run/a.bam\n");

    const DataSetDocument doc{"run/list.fofn"};
    EXPECT_EQ(doc.Root().QualifiedName(), "SubreadSet");
    // The duplicate a.bam is dropped and the nested c.bam keeps the path of the directory it was
    // found through; ids are relative to the working directory, not to the list file.
    EXPECT_EQ(ResourceIds(doc.Root()),
              (std::vector<std::string>{"run/a.bam", "run/b.bam", "run/inner/c.bam"}));
    // One sub-dataset per distinct file: a, b and c give three.
    EXPECT_EQ(doc.Root().SubDataSets().Size(), 3u);
    EXPECT_EQ(Filenames(doc.ResolvedBamFiles()),
              (std::vector<std::string>{dir.Path() + "/run/a.bam", dir.Path() + "/run/b.bam",
                                        dir.Path() + "/run/inner/c.bam"}));

    // A list file named without a directory resolves its entries against ".", so "run/a.bam"
    // becomes "./run/a.bam".
    EXPECT_EQ(ResourceIds(DataSetDocument{"top.fofn"}.Root()), std::vector<std::string>{"./run/a.bam"});

    WriteFile("mixed.fofn", "run/a.bam\nrun/sorted.bam\n");
    // sorted.bam is coordinate-sorted and a.bam is not, so the two inputs produce different
    // dataset types and cannot be merged.
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"mixed.fofn"}; }), "cannot merge different dataset types");
    WriteFile("blank.fofn", "run/a.bam\n\nrun/b.bam\n");
    // A blank line becomes an empty name, which fails the extension check and leaves nothing after
    // the colon in the message.
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"blank.fofn"}; }), "unsupported extension on input file: ");
    WriteFile("crlf.fofn", "run/a.bam\r\n");
    // Lines are split only at '\n', so a CRLF file keeps a trailing '\r' that spoils the
    // extension.
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"crlf.fofn"}; }),
              "unsupported extension on input file: ./run/a.bam\r");
    WriteFile("scheme.fofn", "x/file://a.bam\n");
    // A scheme that appears after a path prefix is refused rather than treated as part of a file
    // name.
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"scheme.fofn"}; }), "Malformed URI: scheme not at beginning");
    WriteFile("empty.fofn", "");
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"empty.fofn"}; }), "empty input URI list");
}

TEST(DataSetDocumentTest, CircularFilesOfFileNamesAreRefused)
{
    ScratchDirectory dir;
    const InDirectory in{dir.Path()};
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    WriteFile("self.fofn", "self.fofn\n");
    // The cycle is reported under the spelling that closed it, which is the list entry resolved
    // against the list's directory.
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"self.fofn"}; }), "circular file of file names: ./self.fofn");
    WriteFile("one.fofn", "sub/two.fofn\n");
    WriteFile("sub/two.fofn", "../one.fofn\n");
    // one.fofn names sub/two.fofn, which names ../one.fofn; the revisit is reported as
    // "./sub/../one.fofn", so cycle detection compares the files reached, not the text of their
    // names.
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"one.fofn"}; }),
              "circular file of file names: ./sub/../one.fofn");
    // A spelling that grows on every round is caught as well.
    WriteFile("grow.fofn", "sub/../grow.fofn\n");
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"grow.fofn"}; }),
              "circular file of file names: ./sub/../grow.fofn");
    // Listing the same file twice side by side is no cycle.
    MakeBam("a.bam", "unknown", 1);
    WriteFile("leaf.fofn", "a.bam\n");
    // A file that appears twice as siblings, rather than inside itself, is not a cycle, and
    // leaf.fofn's a.bam still counts as one resource.
    WriteFile("twice.fofn", "leaf.fofn\nleaf.fofn\n");
    EXPECT_EQ(DataSetDocument{"twice.fofn"}.Root().ExternalResources().Size(), 1u);
}

// Files of file names that are no cycle but would exhaust the stack (a long
// chain) or the run time (each naming the next one many times) are refused.
TEST(DataSetDocumentTest, DeepOrExplodingFilesOfFileNamesAreRefused)
{
    ScratchDirectory dir;
    const InDirectory in{dir.Path()};
    MakeBam("a.bam", "unknown", 1);
    // Writes length files, stem0 to stem(length-1); each lists the next file copies times and the
    // last lists a.bam copies times; chain("ok", 100, 1) gives ok0 through ok99, ending in a.bam.
    const auto chain = [](const std::string& stem, size_t length, size_t copies) {
        for (size_t i = 0; i < length; ++i) {
            std::string listed;
            for (size_t k = 0; k < copies; ++k)
                listed += i + 1 < length ? stem + std::to_string(i + 1) + ".fofn\n" : "a.bam\n";
            WriteFile(stem + std::to_string(i) + ".fofn", listed);
        }
    };
    // One hundred levels of lists is exactly the limit and is accepted.
    chain("ok", 100, 1);
    EXPECT_EQ(DataSetDocument{"ok0.fofn"}.Root().ExternalResources().Size(), 1u);
    // With 101 files the 101st level, deep100.fofn, exceeds the limit and is named in the message.
    chain("deep", 101, 1);
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"deep0.fofn"}; }),
              "files of file names nested deeper than 100 levels: ./deep100.fofn");
    // Names are counted over all files as they are read, before any is opened.
    chain("wide", 2, 10000);
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"wide0.fofn"}; }),
              "files of file names list more than 10000 names: ./wide1.fofn");
    // A single top-level list of 10001 names fails by itself, and its name has no "./" because it
    // was given directly rather than found in a list.
    chain("wider", 1, 10001);
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"wider0.fofn"}; }),
              "files of file names list more than 10000 names: wider0.fofn");
}

TEST(DataSetDocumentTest, ResourcesResolveAgainstTheXmlDirectoryOrTheWorkingDirectory)
{
    ScratchDirectory dir;
    const InDirectory in{dir.Path()};
    ASSERT_EQ(::mkdir("run", 0755), 0);
    WriteFile("run/set.xml", kResourceXml);
    WriteFile("set.XML", kResourceXml);

    const DataSetDocument nested{"run/set.xml"};
    // Relative resource ids are resolved against the directory of the XML file, here run.
    EXPECT_EQ(nested.ResolvePath("m.bam"), "run/m.bam");
    EXPECT_EQ(nested.ResolvePath("/abs/x.bam"), "/abs/x.bam");
    EXPECT_EQ(nested.ResolvedFastaFiles(), (std::vector<std::string>{"run/g.fa", "run/h.fasta"}));
    // Every resource appears, including the one with no MetaType, each resolved by the same rules.
    EXPECT_EQ(nested.ResolvedResourceIds(),
              (std::vector<std::string>{"run/m.bam", "/abs/n.bam", "run/no-meta-type.bam", "run/g.fa",
                                        "run/h.fasta"}));
    // An XML file in the working directory gives a base of ".", and the upper-case .XML extension
    // is accepted.
    EXPECT_EQ(DataSetDocument{"set.XML"}.ResolvePath("m.bam"), "./m.bam");
    EXPECT_THROW(nested.ResolvePath("a/file://b"), std::runtime_error);

    // Only resources whose meta type names BAM are opened, and all of them.
    EXPECT_EQ(RuntimeMessage([&] { nested.ResolvedBamFiles(); }), "could not open BAM file: run/m.bam");
    MakeBam("run/m.bam", "unknown", 0);
    // Once m.bam exists, the next failure is /abs/n.bam, which shows that the meta type
    // X.BAM.Upper is also treated as a BAM.
    EXPECT_EQ(RuntimeMessage([&] { nested.ResolvedBamFiles(); }), "could not open BAM file: /abs/n.bam");

    MakeBam("data.bam", "unknown", 0);
    const DataSetDocument bam{"data.bam"};
    // A BAM input resolves to an absolute path built from the working directory.
    EXPECT_EQ(Filenames(bam.ResolvedBamFiles()), std::vector<std::string>{dir.Path() + "/data.bam"});
}

TEST(DataSetDocumentTest, DefaultsFillOnlyEmptyAttributes)
{
    const DataSetDocument built{DataSetType::REFERENCE};
    EXPECT_EQ(built.Root().QualifiedName(), "ReferenceSet");
    // A document built from a type gets a Version and a CreatedAt time ending in 'Z'.
    EXPECT_EQ(built.Root().Attribute("Version"), "3.0.1");
    EXPECT_EQ(built.Root().Attribute("CreatedAt").back(), 'Z');
    EXPECT_EQ(DataSetDocument{}.Root().QualifiedName(), "DataSet");
    // 10 is outside the values that TypeName accepts (see TypeNamesAreExact), so construction
    // fails.
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{static_cast<DataSetType>(10)}; }), "unsupported dataset type");

    // Loaded XML keeps its non-empty CreatedAt, while the empty Version is filled with a value
    // different from the one a built document gets.
    const DataSetDocument kept = DataSetDocument::FromXml("<SubreadSet CreatedAt=\"then\" Version=\"\"/>");
    EXPECT_EQ(kept.Root().Attribute("CreatedAt"), "then");
    EXPECT_EQ(kept.Root().Attribute("Version"), "4.0.0");
}

TEST(DataSetDocumentTest, TypeNamesAreExact)
{
    EXPECT_EQ(DataSetDocument::TypeFromName("ReferenceSet"), DataSetType::REFERENCE);
    EXPECT_EQ(DataSetDocument::TypeFromName("DataSet"), DataSetType::GENERIC);
    // Name lookup is case-sensitive and throws out_of_range, not runtime_error, for an unknown
    // name.
    EXPECT_THROW(DataSetDocument::TypeFromName("referenceset"), std::out_of_range);
    // Every value from 0 to 9 must survive a round trip from type to name and back.
    for (int i = 0; i <= 9; ++i) {
        const auto type = static_cast<DataSetType>(i);
        EXPECT_EQ(DataSetDocument::TypeFromName(DataSetDocument::TypeName(type)), type);
    }
    EXPECT_THROW(DataSetDocument::TypeName(static_cast<DataSetType>(10)), std::runtime_error);
}

TEST(DataSetDocumentTest, ChemistryNamesNeedQuorinBams)
{
    ScratchDirectory dir;
    const InDirectory in{dir.Path()};
    const std::string rg =
        "@RG\tID:%s\tPL:QUORIN\tDS:READTYPE=SUBREAD;BINDINGKIT=201-100-003;SEQUENCINGKIT=%s;"
        "BASECALLERVERSION=3.1.0.1\tPU:%s\n";
    // Fills the read-group template with an id, a sequencing kit and a movie name; 512 bytes is
    // enough for these short fields.
    const auto readGroup = [&rg](const char* id, const char* kit, const char* movie) {
        char line[512];
        std::snprintf(line, sizeof line, rg.c_str(), id, kit, movie);
        return std::string{line};
    };
    MakeBam("one.bam", "unknown", 0, readGroup("00000001", "202-100-003", "m1") + readGroup("00000002", "202-100-004", "m2"));
    MakeBam("two.bam", "unknown", 0, readGroup("00000003", "202-100-003", "m3"));
    // plain.bam has an @HD line but no read groups, so it is not a BAM that chemistry names can be
    // read from.
    WriteFile("plain.sam", "@HD\tVN:1.6\n");
    ASSERT_EQ(std::system("samtools view -b -o plain.bam plain.sam"), 0);
    WriteFile("ok.fofn", "one.bam\ntwo.bam\n");
    WriteFile("bad.fofn", "one.bam\nplain.bam\n");

    // Three read groups across two files share two distinct sequencing kits, and the result is a
    // set, so two names come back.
    EXPECT_EQ(DataSetDocument{"ok.fofn"}.ChemistryNames(),
              (std::set<std::string>{"M/K2-R2.1", "M/K2-R2/beta"}));
    // A single file of the wrong kind fails the whole call, even though one.bam alone would
    // succeed.
    EXPECT_EQ(RuntimeMessage([] { DataSetDocument{"bad.fofn"}.ChemistryNames(); }), "only Quorin BAMs are supported");
    // A FASTA-only document has no BAMs, so the result is empty and the missing file is never
    // opened.
    EXPECT_TRUE(DataSetDocument{"x.fasta"}.ChemistryNames().empty());
}

TEST(DataSetDocumentTest, SavingWritesWholeDocumentsOnly)
{
    ScratchDirectory dir;
    DataSetDocument doc{DataSetType::SUBREAD};
    doc.Save(dir / "out.xml");
    const DataSetDocument back{dir / "out.xml"};
    // Reloading the saved file gives back the same UniqueId, so saving writes the existing id
    // rather than making a new one.
    EXPECT_EQ(back.Root().Attribute("UniqueId"), doc.Root().Attribute("UniqueId"));

    EXPECT_EQ(RuntimeMessage([&] { doc.Save(dir / "no/such/dir.xml"); }),
              "could not open XML file for writing: " + (dir / "no/such/dir.xml"));

    // A failed conversion leaves an existing file alone.
    WriteFile(dir / "keep.xml", "precious");
    // An empty verbatim label on the root makes conversion to XML fail, and that failure comes
    // before the file is opened for writing.
    doc.Root().SetLabel(ElementLabel{"", true});
    EXPECT_THROW(doc.Save(dir / "keep.xml"), std::runtime_error);
    std::ifstream kept{dir / "keep.xml"};
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "precious");
}

TEST(DataSetDocumentTest, CopiesAreDeepAndMergesKeepTheDirectory)
{
    DataSetDocument a = DataSetDocument::FromXml("<SubreadSet/>");
    const DataSetDocument b = DataSetDocument::FromXml(kResourceXml);
    // The copy owns its own tree, so merging into it below leaves a unchanged.
    DataSetDocument copy{a};
    // Merging adds b's five resources while the root keeps a's SubreadSet name.
    copy += b;
    EXPECT_EQ(a.Root().NumChildren(), 0u);
    EXPECT_EQ(copy.Root().ExternalResources().Size(), 5u);
    EXPECT_EQ(copy.Root().QualifiedName(), "SubreadSet");
    a = copy;
    EXPECT_EQ(a.Root().ExternalResources().Size(), 5u);
    // A document read from XML text takes the working directory as its base, and that base
    // survives both the merge and the assignment.
    EXPECT_EQ(a.ResolvePath("x"), FileOps::WorkingDirectory() + "/x");
}
