/*
 * Tests how QriFilter is built from dataset XML. Filters combines its Filter elements as
 * alternatives, and each Filter requires all of its Property elements. Each property's name,
 * operator and value choose and configure one filter. Most cases run on a ten-row index and
 * compare Verdicts strings, one character per row with '1' for accepted. Errors from building are
 * wrapped in a message that repeats the property's name, value and operator; Reason pulls out the
 * part after "reason:" so a case can match it alone.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/HeaderTestSupport.h"
#include "QriFilterTestSupport.h"
#include "support/TestSupport.h"

#include "quorin/bam/dataset/DataSetDocument.h"
#include "quorin/bam/dataset/Property.h"
#include "quorin/bam/filter/QriFilter.h"
#include "quorin/bam/index/QriIndexData.h"
#include "quorin/bam/header/ReadGroupRecord.h"

using namespace Quorin::BAM;
using namespace QriFilterTest;

namespace {

// Builds a minimal SubreadSet document around the given filter XML.
std::string Dataset(const std::string& filters)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SubreadSet>" + filters +
           "</SubreadSet>\n";
}

// One "Property" element with the given attributes (absent when empty).
Property Prop(const std::string& name, const std::string& op, const std::string& value)
{
    // Property takes the value before the operator, so the arguments are reordered here.
    Property property{name, value, op};
    return property;
}

std::string WrapperMessage(const std::string& name, const std::string& value,
                           const std::string& op, const std::string& reason)
{
    // The exact text of a wrapped build error: four labelled lines, the last one ending in a
    // newline.
    return "error: could not create filter from XML Property element:\n  Name:     " + name +
           "\n  Value:    " + value + "\n  Operator: " + op + "\n  reason:   " + reason + "\n";
}

// The reason of the error that building `property` gives, or "built".
std::string Reason(const Property& property)
{
    // An empty document serves as the dataset context for building.
    const DataSetDocument dataset;
    try {
        QriFilter::FromDataSetProperty(property, dataset);
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        const std::string marker = "  reason:   ";
        const auto at = text.find(marker);
        // A message without the marker is returned whole.
        if (at == std::string::npos)
            return text;
        // Takes the text after the marker and drops the final newline. For example, "...  reason:
        // stoi\n" gives "stoi".
        return text.substr(at + marker.size(), text.size() - at - marker.size() - 1);
    }
    return "built";
}

QriFilter Build(const Property& property)
{
    return QriFilter::FromDataSetProperty(property, DataSetDocument{});
}

// Rows 0..9 with hole numbers, query starts and flags from their row number.
QriIndexData TenRows()
{
    // For example, row 7 has bcForward 3, bcReverse 1, readQual 0.7 and aEnd 7.
    std::vector<Row> rows(10);
    for (int i = 0; i < 10; ++i) {
        rows[i].holeNumber = i;
        rows[i].qStart = i;
        rows[i].ctxt = static_cast<uint8_t>(i);
        rows[i].bcForward = static_cast<int16_t>(i % 4);
        rows[i].bcReverse = static_cast<int16_t>(i % 3);
        rows[i].readQual = 0.1f * static_cast<float>(i);
        rows[i].aEnd = static_cast<uint32_t>(i);
    }
    return MakeIndex(rows);
}

// The standard library's message for a key that a hash map does not hold.
std::string MissingKeyMessage()
{
    try {
        // at() on an empty hash map throws out_of_range. Its text depends on the library, so it is
        // captured here instead of written out.
        std::unordered_map<int, int>{}.at(0);
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(QriFilterFromDataSet, FiltersAreUnionsOfIntersections)
{
    const QriIndexData index = TenRows();
    // Parses the XML for each case and returns the verdicts for all ten rows.
    const auto filterOf = [&](const std::string& filters) {
        const DataSetDocument dataset = DataSetDocument::FromXml(Dataset(filters));
        return Verdicts(QriFilter::FromDataSetFilters(dataset), index);
    };
    // With no Filters element, or an empty one, every row is accepted.
    EXPECT_EQ("1111111111", filterOf(""));
    EXPECT_EQ("1111111111", filterOf("<Filters/>"));
    const std::string lowZmw =
        "<Filter><Properties><Property Name=\"zm\" Operator=\"&lt;\" Value=\"3\"/>"
        "</Properties></Filter>";
    const std::string highQs =
        "<Filter><Properties><Property Name=\"QS\" Operator=\"gte\" Value=\"8\"/>"
        "</Properties></Filter>";
    const std::string band =
        "<Filter><Properties><Property Name=\"zm\" Operator=\"&gt;\" Value=\"3\"/>"
        "<Property Name=\"qs\" Operator=\"&lt;=\" Value=\"5\"/></Properties></Filter>";
    // zm < 3 keeps rows 0-2. A second Filter with qs >= 8 adds rows 8 and 9. The band needs zm > 3
    // and qs <= 5 in one Filter, so only rows 4 and 5 pass.
    EXPECT_EQ("1110000000", filterOf("<Filters>" + lowZmw + "</Filters>"));
    EXPECT_EQ("1110000011", filterOf("<Filters>" + lowZmw + highQs + "</Filters>"));
    EXPECT_EQ("0000110000", filterOf("<Filters>" + band + "</Filters>"));
    // A filter without properties selects everything.
    EXPECT_EQ("1111111111", filterOf("<Filters>" + lowZmw + "<Filter/></Filters>"));

    // The first bad property ends the whole operation with its message.
    const DataSetDocument bad = DataSetDocument::FromXml(Dataset(
        "<Filters>" + lowZmw +
        "<Filter><Properties><Property Name=\"qstarts\" Operator=\"==\" Value=\"1\"/>"
        "</Properties></Filter></Filters>"));
    // "qstarts" is not a known name. The name lookup's out_of_range text becomes the reason of the
    // wrapped error.
    EXPECT_EQ(WrapperMessage("qstarts", "1", "==", MissingKeyMessage()),
              RuntimeMessage([&] { QriFilter::FromDataSetFilters(bad); }));
}

TEST(QriFilterFromDataSet, NamesAndOperators)
{
    const QriIndexData index = TenRows();
    // "QS", "Qs", "qs" and "qstart" all select the query-start column. With > 6 they accept rows
    // 7-9.
    for (const std::string name : {"QS", "Qs", "qs", "qstart"})
        EXPECT_EQ("0000000111", Verdicts(Build(Prop(name, ">", "6")), index)) << name;
    EXPECT_EQ(MissingKeyMessage(), Reason(Prop("qstarts", "==", "1")));
    // An empty operator is refused for each of these names. The reason starts with a space because
    // the empty text is quoted first.
    for (const std::string name : {"movie", "qname", "qname_file", "rname", "zm"})
        EXPECT_EQ(" is not a valid comparison operator.", Reason(Prop(name, "", "x"))) << name;
    // The full wrapped message for this case shows an empty Operator line.
    EXPECT_EQ(WrapperMessage("Zm", "1", "", " is not a valid comparison operator."),
              RuntimeMessage([] { Build(Prop("Zm", "", "1")); }));
}

TEST(QriFilterFromDataSet, NumberForms)
{
    const QriIndexData index = TenRows();
    // Unsigned values keep their low 32 bits; a minus sign wraps around.
    EXPECT_EQ("0100000000", Verdicts(Build(Prop("ae", "==", "4294967297")), index));
    EXPECT_EQ("1111111111", Verdicts(Build(Prop("aend", "<", "-1")), index));
    // The reason here is just the name of the conversion function that failed.
    EXPECT_EQ("stoul", Reason(Prop("ae", "==", "x")));
    EXPECT_EQ("stoul", Reason(Prop("ts", "==", "99999999999999999999999")));
    // 3000000000 is outside int's range, so the conversion to a signed query start fails.
    EXPECT_EQ("stoi", Reason(Prop("qs", "==", "3000000000")));
    EXPECT_EQ("stof", Reason(Prop("rq", "==", "high")));
    // rq is clamped to 0..1.
    EXPECT_EQ("1111111111", Verdicts(Build(Prop("rq", "<=", "1.5")), index));
    EXPECT_EQ("1111111111", Verdicts(Build(Prop("rq", ">=", "-0.2")), index));
    // Only rows 8 and 9 (0.8 and 0.9) reach 0.75.
    EXPECT_EQ("0000000011", Verdicts(Build(Prop("rq", ">=", "0.75")), index));
}

TEST(QriFilterFromDataSet, BarcodeForms)
{
    const QriIndexData index = TenRows();  // forward i % 4, reverse i % 3
    // Every bracketing gives the list {1, 3}, and a list means membership, so "!=" is ignored.
    // Rows 1, 5 and 9 (bcf 1) and rows 3 and 7 (bcf 3) match.
    for (const std::string value : {"[3,1]", "(3,1]", "3,1", "{1,3}"})
        EXPECT_EQ("0101010101", Verdicts(Build(Prop("bcf", "!=", value)), index)) << value;
    // A single bracketed value is a single value, so the operator applies: bcf == 3 accepts rows 3
    // and 7, and != accepts all others.
    EXPECT_EQ("0001000100", Verdicts(Build(Prop("bcf", "==", "[3]")), index));
    EXPECT_EQ("1110111011", Verdicts(Build(Prop("bcf", "!=", "[3]")), index));
    // bcr is i % 3, which equals 2 on rows 2, 5 and 8.
    EXPECT_EQ("0010010010", Verdicts(Build(Prop("bcr", "==", "2")), index));
    EXPECT_EQ("stoi", Reason(Prop("bcf", "==", "3,,5")));
    // Values outside the 16-bit barcode range fail with an overflow message on either side.
    EXPECT_EQ("bad numeric conversion: positive overflow", Reason(Prop("bcf", "==", "40000")));
    EXPECT_EQ("bad numeric conversion: negative overflow", Reason(Prop("bcr", "==", "-40000")));
    EXPECT_EQ("empty value for barcode_forward filter property", Reason(Prop("bcf", "==", "")));
    EXPECT_EQ("empty value for barcode_reverse filter property", Reason(Prop("bcr", "==", "")));

    // One value: either barcode; two values: both.
    EXPECT_EQ("0100110101", Verdicts(Build(Prop("bc", "==", "1")), index));
    // Both barcodes equal to 1 holds only on row 1. Row 5 has bcr 2 and row 9 has bcr 0.
    EXPECT_EQ("0100000000", Verdicts(Build(Prop("barcode", "==", "[1,1]")), index));
    EXPECT_EQ("only 2 barcode values expected", Reason(Prop("bc", "==", "1,2,3")));
    // A trailing comma is refused with the same count message as three values.
    EXPECT_EQ("only 2 barcode values expected", Reason(Prop("bc", "==", "1,")));
    EXPECT_EQ("empty value for barcode filter property", Reason(Prop("bc", "==", "")));
}

TEST(QriFilterFromDataSet, ZmwAndModuloForms)
{
    const QriIndexData index = TenRows();
    // A list selects exactly the rows whose hole numbers are listed.
    EXPECT_EQ("0100100010", Verdicts(Build(Prop("zmw", "==", "[1,4,8]")), index));
    EXPECT_EQ("empty value for ZMW filter property", Reason(Prop("zm", "==", "")));

    // Modulo 4 with hash UINT32CAST and no operator keeps holes whose remainder equals 3: rows 3
    // and 7.
    Property modulo = Prop("zm", "", "3");
    modulo.SetAttribute("Modulo", "4");
    modulo.SetAttribute("Hash", "UINT32CAST");
    EXPECT_EQ("0001000100", Verdicts(Build(modulo), index));

    Property hashed = Prop("zm", "", "6");
    hashed.SetAttribute("Modulo", "10");
    hashed.SetAttribute("Hash", "BoostHashCombine");
    EXPECT_EQ("1", Verdicts(Build(hashed), MakeIndex({Row{}})));  // hole 0 -> 64549016

    Property noHash = Prop("zm", "", "3");
    noHash.SetAttribute("Modulo", "4");
    // Modulo without a Hash attribute is refused.
    EXPECT_EQ("Modulo filter not supported on property: ", Reason(noHash));
    Property md5 = noHash;
    // A hash name outside the known set is refused.
    md5.SetAttribute("Hash", "md5");
    EXPECT_EQ("unsuppoerted hash type: md5", Reason(md5));
    Property zero = Prop("zm", "", "0");
    zero.SetAttribute("Modulo", "0");
    // The lowercase hash name is accepted, so hash names are not case-sensitive.
    zero.SetAttribute("Hash", "uint32cast");
    // A zero denominator is refused while building. The filter object itself accepts such a value
    // and then matches no row.
    EXPECT_EQ("Modulo filter denominator must not be 0", Reason(zero));

    // Only the exact name "zm" has the modulo form.
    for (const std::string name : {"ZM", "zmw"}) {
        Property plain = Prop(name, "<", "3");
        plain.SetAttribute("Modulo", "4");
        EXPECT_EQ("1110000000", Verdicts(Build(plain), index)) << name;
    }
}

TEST(QriFilterFromDataSet, LocalContextForms)
{
    const QriIndexData index = TenRows();  // flags = row number
    // Flag names are joined with '|' and the spaces around them are trimmed. CONTAINS accepts rows
    // whose flags share any bit with the combined mask; rows 1 and 2 share no bit with each other
    // yet both pass.
    EXPECT_EQ("0111011101",
              Verdicts(Build(Prop("cx", "&", " ADAPTER_BEFORE | ADAPTER_AFTER ")), index));
    // NOT_CONTAINS accepts exactly the rows that CONTAINS rejects.
    EXPECT_EQ("1000100010", Verdicts(Build(Prop("cx", "~", "ADAPTER_BEFORE|ADAPTER_AFTER")), index));
    EXPECT_EQ("0000000010", Verdicts(Build(Prop("cx", "==", "264")), index));  // 264 & 0xFF = 8
    // Flag names are case-sensitive, and an unknown one fails with the lookup's missing-key
    // message.
    EXPECT_EQ(MissingKeyMessage(), Reason(Prop("cx", "&", "adapter_before")));
    EXPECT_EQ("empty value for local context filter property", Reason(Prop("cx", "&", "")));
}

TEST(QriFilterFromDataSet, ReadNameFileResolvesAgainstTheDataset)
{
    ScratchDirectory dir;
    const std::string movie = "m7";
    // The read group id is a hex string; its bits are reinterpreted as the signed column value.
    const int32_t rg =
        static_cast<int32_t>(std::stoul(MakeReadGroupId(movie, "SUBREAD"), nullptr, 16));
    // The file names holes 1 and 3 with range 0_10, which matches rows 1 and 3 (qStart 0, qEnd
    // 10). The missing final newline still yields the second name.
    std::ofstream{dir / "names.txt"} << "m7/1/0_10\nm7/3/0_10";  // no final newline
    std::ofstream{dir / "ds.xml"}
        << Dataset("<Filters><Filter><Properties>"
                   "<Property Name=\"qname_file\" Operator=\"=\" Value=\"names.txt\"/>"
                   "</Properties></Filter></Filters>");
    std::vector<Row> rows(4);
    for (int i = 0; i < 4; ++i) {
        rows[i].rgId = rg;
        rows[i].holeNumber = i;
        rows[i].qEnd = 10;
    }
    const QriIndexData index = MakeIndex(rows);
    // The dataset is loaded from its file, so "names.txt" resolves against the scratch directory.
    const DataSetDocument dataset{dir / "ds.xml"};
    EXPECT_EQ("0101", Verdicts(QriFilter::FromDataSetFilters(dataset), index));

    const Property missing = Prop("qname_file", "=", "absent.txt");
    const std::string message =
        RuntimeMessage([&] { QriFilter::FromDataSetProperty(missing, dataset); });
    // The error for a missing names file contains the path resolved against the dataset's
    // directory.
    EXPECT_NE(std::string::npos, message.find(dir / "absent.txt")) << message;
}

TEST(QriFilterFromDataSet, RnameKeepsEqualityOrInequality)
{
    ScratchDirectory dir;
    // The header lists references a and b. Row 2 has tId -1, which is not a reference.
    const std::string bam =
        QriFilterTest::MakeBam(dir.Path(), "r", "@HD\tVN:1.6\n@SQ\tSN:a\tLN:9\n@SQ\tSN:b\tLN:9\n");
    std::vector<Row> rows(3);
    rows[0].tId = 0;
    rows[1].tId = 1;
    rows[2].tId = -1;
    QriIndexData index = MakeIndex(rows);
    index.fileName = bam + ".qri";
    // "b" matches tId 1, which is the second @SQ line.
    EXPECT_EQ("010", Verdicts(Build(Prop("rname", "==", "b")), index));
    // Inequality also accepts the row with no reference.
    EXPECT_EQ("101", Verdicts(Build(Prop("rname", "!=", "b")), index));
    // An ordering operator acts like equality for rname.
    EXPECT_EQ("010", Verdicts(Build(Prop("rname", "<", "b")), index));
}
