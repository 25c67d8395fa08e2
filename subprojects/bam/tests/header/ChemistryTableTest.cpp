/*
 * Checks the lookup from binding kit, sequencing kit and basecaller version to a sequencing
 * chemistry name. Rows come from a built-in table and, when ZERN_CHEMISTRY_BUNDLE_DIR is set, from
 * a chemistry.xml file in that directory. Rows from that file are searched before the built-in
 * ones and are read once and kept for the process. Because the variable is process-wide state,
 * each test sets or clears it itself. A missing or unreadable mapping file makes every lookup
 * throw BundleChemistryMappingException, and such a failed read is not kept, so later lookups try
 * the file again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>

#include "support/HeaderTestSupport.h"
#include "header/BundleChemistryMappingException.h"
#include "header/ChemistryTable.h"
#include "header/InvalidSequencingChemistryException.h"
#include "quorin/bam/header/ReadGroupRecord.h"

using namespace Quorin::BAM;

namespace {

// Goes through the public ReadGroupRecord entry point, so every lookup here also exercises the
// bundle handling.
std::string Lookup(const std::string& bk, const std::string& sk, const std::string& version)
{
    return ReadGroupRecord::SequencingChemistryFromKits(bk, sk, version);
}

// Sets the bundle variable for one scope.
class BundleDir
{
public:
    // The overwrite flag replaces any existing value, and the destructor unsets the variable
    // instead of restoring an earlier value.
    explicit BundleDir(const std::string& dir) { setenv("ZERN_CHEMISTRY_BUNDLE_DIR", dir.c_str(), 1); }
    ~BundleDir() { unsetenv("ZERN_CHEMISTRY_BUNDLE_DIR"); }
};

std::string Mapping(const std::string& bk, const std::string& sk, const std::string& version,
                    const std::string& chemistry)
{
    // Children are written in one fixed order, and values are inserted without XML escaping.
    return "<Mapping><BindingKit>" + bk + "</BindingKit><SequencingKit>" + sk +
           "</SequencingKit><SoftwareVersion>" + version + "</SoftwareVersion><SequencingChemistry>" +
           chemistry + "</SequencingChemistry></Mapping>";
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the next read.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream{path} << text; }

// Loads the file directly and checks that the exception names that same path; it returns "no
// error" if nothing was thrown.
std::string BundleError(const std::string& path)
{
    try {
        LoadChemistryMappingFile(path);
    } catch (const BundleChemistryMappingException& e) {
        EXPECT_EQ(path, e.Path());
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(ChemistryTable, BuiltInTableHasItsRowsAndNoDuplicateKeys)
{
    const auto& table = BuiltInChemistryTable();
    ASSERT_EQ(37u, table.size());

    std::map<std::string, int> perChemistry;
    std::set<std::tuple<std::string, std::string, std::string>> keys;
    for (const auto& row : table) {
        ++perChemistry[row.chemistry];
        // A false second member would mean two rows share the same kit and version triple.
        EXPECT_TRUE(keys.emplace(row.bindingKit, row.sequencingKit, row.basecallerVersion).second);
        // Every row resolves to its own chemistry through the lookup.
        EXPECT_EQ(row.chemistry, Lookup(row.bindingKit, row.sequencingKit, row.basecallerVersion + ".7"));
    }
    // These per-chemistry counts add up to the 37 rows: 8+2+3+5+4+3+12.
    const std::map<std::string, int> expected = {
        {"K1-R1", 8},     {"M/K2-R2/beta", 2}, {"M/K2-R2.1", 3},   {"M/K2-R2.2", 5},
        {"M/K2-R2.3", 4}, {"M/K3-R3", 3},      {"M/K3-R3/5.0", 12}};
    EXPECT_EQ(expected, perChemistry);

    // Kit numbers appear both with and without dashes, and the two spellings are not treated as
    // equal.
    EXPECT_EQ("201100001", table.front().bindingKit);
    EXPECT_EQ("202100001", table.front().sequencingKit);
    EXPECT_EQ("2.1", table.front().basecallerVersion);
    EXPECT_EQ("201-100-007", table.back().bindingKit);
    EXPECT_EQ("202-100-012", table.back().sequencingKit);
}

TEST(ChemistryTable, LookupCutsTheVersionAndComparesKitsExactly)
{
    // Clears the variable so that only built-in rows can match.
    unsetenv("ZERN_CHEMISTRY_BUNDLE_DIR");
    EXPECT_EQ("M/K2-R2.2", Lookup("201-100-003", "202-100-005", "4.1.0.123"));
    EXPECT_EQ("K1-R1", Lookup("201100001", "202100002", "2.3"));
    EXPECT_EQ("M/K2-R2/beta", Lookup("201-100-003", "202-100-003", "3.1.0"));

    const struct
    {
        const char* bk;
        const char* sk;
        const char* version;
    } unknown[] = {{"201100001", "202100002", "2.2"},
                   {"201-100-003", "202-100-003", "5..1"},
                   {"201100003", "202-100-003", "3.1"},
                   {"201-100-003", "202100003", "3.1"},
                   {"201-100-00A", "202-100-003", "3.1"}};
    // Each triple differs from a real row only in dash spelling, one character or the version, and
    // each one fails. The exception keeps the three inputs unchanged and builds a fixed multi-line
    // message from them.
    for (const auto& c : unknown) {
        try {
            Lookup(c.bk, c.sk, c.version);
            ADD_FAILURE() << c.bk << ' ' << c.sk << ' ' << c.version << " resolved";
        } catch (const InvalidSequencingChemistryException& e) {
            EXPECT_EQ(c.bk, e.BindingKit());
            EXPECT_EQ(c.sk, e.SequencingKit());
            EXPECT_EQ(c.version, e.BasecallerVersion());
            EXPECT_EQ(std::string{"unsupported sequencing chemistry combination:\n"} +
                          "    binding kit:        " + c.bk + "\n" +
                          "    sequencing kit:     " + c.sk + "\n" +
                          "    basecaller version: " + c.version + "\n",
                      e.what());
        }
    }

    // Versions with fewer than three characters fail before any table search and raise a plain
    // std::runtime_error, not the chemistry exception.
    for (const char* version : {"5", "", "5."}) {
        try {
            Lookup("201-100-004", "202-100-007", version);
            ADD_FAILURE() << version << " accepted";
        } catch (const InvalidSequencingChemistryException&) {
            ADD_FAILURE() << version << ": wrong error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string{"basecaller version too short: "} + version, e.what());
        }
    }
}

TEST(ChemistryTable, BundleRowsComeFirstAndAreReadOnce)
{
    const ScratchDirectory bundle;
    // The file holds a duplicate key pair, a row whose version has three parts, children in a
    // different order with two BindingKit elements and no chemistry, an unrelated element, and a
    // Mapping in another namespace. The root uses a default namespace.
    WriteFile(bundle / "chemistry.xml",
              "<?xml version=\"1.0\"?>\n<MappingTable xmlns=\"urn:any\">\n" +
                  Mapping("201-100-003", "202-100-003", "3.1", "Bundle-Chem") +
                  Mapping("201-100-003", "202-100-003", "3.1", "Second-Same-Keys") +
                  Mapping("x", "y", "5.0.1", "Never") + Mapping("NEW", "KIT", "9.9", "New-Chem") +
                  "<Mapping><SequencingKit>s</SequencingKit><BindingKit>b</BindingKit>"
                  "<BindingKit>b2</BindingKit><SoftwareVersion>1.0</SoftwareVersion></Mapping>"
                  "<Other/><x:Mapping xmlns:x=\"urn:x\">" +
                  "</x:Mapping>\n</MappingTable>\n");
    const BundleDir env{bundle.Path()};

    // Of two rows with the same keys, the first one in the file wins.
    EXPECT_EQ("Bundle-Chem", Lookup("201-100-003", "202-100-003", "3.1.0"));
    // Version 3.0 has no row in the file, so the built-in row answers.
    EXPECT_EQ("M/K2-R2/beta", Lookup("201-100-003", "202-100-003", "3.0"));
    EXPECT_EQ("New-Chem", Lookup("NEW", "KIT", "9.9.1"));
    // Children may come in any order, and a missing SequencingChemistry yields an empty name
    // instead of an error.
    EXPECT_EQ("", Lookup("b", "s", "1.0"));  // a row without a chemistry name
    // The row's version "5.0.1" can never match, because the input is cut to "5.0" while the row's
    // version is compared as written.
    EXPECT_THROW(Lookup("x", "y", "5.0.1"), InvalidSequencingChemistryException);

    const auto& rows = BundleChemistryTable();
    // Five rows: one per unprefixed Mapping, with <Other/> and x:Mapping skipped; of the two
    // BindingKit elements the first is kept.
    ASSERT_EQ(5u, rows.size());
    EXPECT_EQ("b", rows[4].bindingKit);

    // Kept for the life of the process: the file is not read again.
    std::remove((bundle / "chemistry.xml").c_str());
    // The same object is returned, which shows the rows were kept and the deleted file is not read
    // again.
    EXPECT_EQ(&rows, &BundleChemistryTable());
    EXPECT_EQ("Bundle-Chem", Lookup("201-100-003", "202-100-003", "3.1"));

    // An empty value counts as no bundle, even though rows were kept for the earlier directory.
    setenv("ZERN_CHEMISTRY_BUNDLE_DIR", "", 1);
    EXPECT_TRUE(BundleChemistryTable().empty());
    EXPECT_EQ("M/K2-R2/beta", Lookup("201-100-003", "202-100-003", "3.1"));
}

TEST(ChemistryTable, MissingOrBrokenMappingFilesFailEveryLookup)
{
    const ScratchDirectory bundle;
    const std::string file = bundle / "chemistry.xml";
    const BundleDir env{bundle.Path()};

    // Without the mapping file even a triple present in the built-in table is refused.
    try {
        Lookup("201100001", "202100001", "2.1");
        FAIL() << "a bundle without its mapping file was accepted";
    } catch (const BundleChemistryMappingException& e) {
        EXPECT_EQ("invalid " + file + ": ZERN_CHEMISTRY_BUNDLE_DIR defined but file not found",
                  std::string{e.what()});
    }

    // A failed read is not kept: the next lookup reads the file again.
    WriteFile(file, "<MappingTable/>");
    // An empty MappingTable is valid and adds no rows, so the built-in table answers.
    EXPECT_EQ("K1-R1", Lookup("201100001", "202100001", "2.1"));

    WriteFile(file, "");
    // An empty file fails to parse, and the parser's error code is appended to the message.
    EXPECT_EQ("invalid " + file + ": unparseable XML, error code:16", BundleError(file));
    WriteFile(file, "<MappingTable><Mapping></MappingTable>");
    // Only the prefix is checked, because the error code for this malformed text is not fixed
    // here.
    EXPECT_EQ(0u, BundleError(file).find("invalid " + file + ": unparseable XML, error code:"));
    WriteFile(file, "<mappingTable/>");
    // The root name is matched case-sensitively, and a root element with a namespace prefix is not
    // accepted.
    EXPECT_EQ("invalid " + file + ": MappingTable not found", BundleError(file));
    WriteFile(file, "<x:MappingTable xmlns:x=\"urn:x\"/>");
    EXPECT_EQ("invalid " + file + ": MappingTable not found", BundleError(file));
}
