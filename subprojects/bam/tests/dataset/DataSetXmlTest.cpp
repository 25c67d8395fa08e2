/*
 * Exercises reading dataset XML into element trees and writing those trees back as text. ReadText
 * and WriteText wrap DataSetXmlReader::Read and DataSetXmlWriter::Write around string streams. The
 * tests cover namespace registration at the root, refused and damaged input, how text, CDATA,
 * entities and attributes map onto elements, the nesting limit, and the prefixes, attribute order
 * and declarations the writer emits. Two string scanners, RootAttributeNames and
 * UndeclaredPrefixes, inspect written output without a parser. Several tests read and write
 * repeatedly to check that the output stops changing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

#include "dataset/DataSetXmlReader.h"
#include "dataset/DataSetXmlWriter.h"
#include "dataset/TypedDataSets.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;

namespace {

// Both URIs come from a freshly built registry, so they are the default entries for the datasets
// and base data model schemas.
const std::string kDatasetsUri = XsdSchemaRegistry{}.Entry(XsdSchema::DATASETS).uri;
const std::string kBaseUri = XsdSchemaRegistry{}.Entry(XsdSchema::BASE_DATA_MODEL).uri;

// Returns the root the reader builds from the text; reader failures arrive as runtime_error.
std::unique_ptr<DataSetBase> ReadText(const std::string& xml)
{
    std::istringstream in{xml};
    return DataSetXmlReader::Read(in);
}

std::string WriteText(const DataSetBase& dataset)
{
    std::ostringstream out;
    DataSetXmlWriter::Write(dataset, out);
    return out.str();
}

// The attribute names of the root's start tag, in written order.
std::vector<std::string> RootAttributeNames(const std::string& xml)
{
    // Skips the XML declaration by searching from its "?>", then takes the root start tag up to
    // its first '>'.
    const std::size_t start = xml.find('<', xml.find("?>"));
    const std::string tag = xml.substr(start, xml.find('>', start) - start);
    std::vector<std::string> names;
    std::size_t pos = 0;
    // Each name ends just before `="` and starts after the nearest earlier space; pos then jumps
    // past the closing quote, so no value is read as a name. For `<r a="1" b="2"` this gives a, b.
    while ((pos = tag.find("=\"", pos)) != std::string::npos) {
        const std::size_t begin = tag.rfind(' ', pos) + 1;
        names.push_back(tag.substr(begin, pos - begin));
        pos = tag.find('"', pos + 2) + 1;
    }
    return names;
}

}  // namespace

TEST(DataSetXmlReaderTest, RootKeepsItsPrefixAndRegistersItsNamespaces)
{
    const auto root = ReadText("<?xml version=\"1.0\"?>\n<qrds:SubreadSet xmlns=\"" + kDatasetsUri +
                               "\" xmlns:qrbase=\"" + kBaseUri + "\" xmlns:mine=\"urn:mine\" Version=\"9.9\"/>");
    EXPECT_EQ(root->LocalName(), "SubreadSet");
    // The prefix length 4 is that of "qrds", and the label keeps the name exactly as written.
    EXPECT_EQ(root->Label().PrefixLength(), 4u);
    EXPECT_TRUE(root->Label().IsVerbatim());
    EXPECT_EQ(root->Schema(), XsdSchema::DATASETS);
    EXPECT_EQ(root->Attribute("xmlns"), kDatasetsUri);
    EXPECT_EQ(root->Attribute("xmlns:qrbase"), kBaseUri);
    EXPECT_EQ(root->Namespaces().DefaultSchema(), XsdSchema::DATASETS);
    // Declarations on the root enter the root's namespace registry by URI: the default xmlns sets
    // the default schema, and qrbase is recorded under BASE_DATA_MODEL.
    EXPECT_EQ(root->Namespaces().Entry(XsdSchema::BASE_DATA_MODEL).prefix, "qrbase");
    // An unknown URI lands on NONE.
    EXPECT_EQ(root->Namespaces().Entry(XsdSchema::NONE).prefix, "mine");
    // The file's version is kept, the missing identifier is made.
    EXPECT_EQ(root->Attribute("Version"), "9.9");
    // UniqueId was absent from the file, so the reader generated a 36-character one.
    EXPECT_EQ(root->Attribute("UniqueId").size(), 36u);
}

TEST(DataSetXmlReaderTest, NamespaceDeclarationsWithTooManyPiecesAreRefused)
{
    // Declaration names split at colons; three pieces, even with an empty middle piece, are
    // refused with the full name in the message.
    EXPECT_EQ(RuntimeMessage([] { ReadText("<DataSet xmlns:a:b=\"x\"/>"); }), "malformed xmlns attribute: xmlns:a:b");
    EXPECT_EQ(RuntimeMessage([] { ReadText("<DataSet xmlns::b=\"x\"/>"); }), "malformed xmlns attribute: xmlns::b");
    // One piece: a default-namespace declaration.
    for (const char* name : {"xmlns:", "xmlnsfoo"}) {
        // Both of these names are taken as default-namespace declarations, so the base URI becomes
        // the default schema.
        const auto root = ReadText(std::string{"<DataSet "} + name + "=\"" + kBaseUri + "\"/>");
        EXPECT_EQ(root->Namespaces().DefaultSchema(), XsdSchema::BASE_DATA_MODEL) << name;
    }
}

TEST(DataSetXmlReaderTest, UnreadableDocumentsReportTheParserStatus)
{
    // The message ends with the parser's status number; empty and comment-only input give the same
    // status, and a mismatched end tag gives another.
    EXPECT_EQ(RuntimeMessage([] { ReadText(""); }), "could not read XML file, error code:16");
    EXPECT_EQ(RuntimeMessage([] { ReadText("<!-- only a comment -->"); }), "could not read XML file, error code:16");
    EXPECT_EQ(RuntimeMessage([] { ReadText("<a><b></a>"); }), "could not read XML file, error code:14");
}

TEST(DataSetXmlReaderTest, ContentBecomesElementsTextsAndAttributes)
{
    const auto root = ReadText(
        "<DataSet>\n"
        "  <!-- dropped --><?pi dropped?>\n"
        "  <Blank>   </Blank>\n"
        "  <Mixed>a<Inner/>b</Mixed>\n"
        "  <Data><![CDATA[x<y]]></Data>\n"
        "  <Esc v=\"&lt;&amp;&quot;\">&lt;tag&gt; &#65;</Esc>\n"
        "  <p:Ns xmlns:x=\"urn:x\" b=\"2\" a=\"1\"/>\n"
        "</DataSet>");
    // The comment and the processing instruction are dropped, which leaves five element children.
    ASSERT_EQ(root->NumChildren(), 5u);
    // Text made only of whitespace is stored as empty.
    EXPECT_EQ(root->ChildAt(0).Text(), "");
    // In mixed content the element's text is the "a" before Inner, and Inner is still kept as a
    // child.
    EXPECT_EQ(root->ChildAt(1).Text(), "a");
    EXPECT_EQ(root->ChildAt(1).NumChildren(), 1u);
    // CDATA content is taken literally, so the < stays.
    EXPECT_EQ(root->ChildAt(2).Text(), "x<y");
    // Entity and character references are decoded both in attribute values and in text.
    EXPECT_EQ(root->ChildAt(3).Attribute("v"), "<&\"");
    EXPECT_EQ(root->ChildAt(3).Text(), "<tag> A");
    const auto& ns = root->ChildAt(4);
    EXPECT_EQ(ns.QualifiedName(), "p:Ns");
    EXPECT_TRUE(ns.Label().IsVerbatim());
    // Nothing declares p, so the element keeps its name verbatim and gets schema NONE.
    EXPECT_EQ(ns.Schema(), XsdSchema::NONE);
    EXPECT_EQ(ns.Attribute("xmlns:x"), "urn:x");
    // A declaration below the root stays an ordinary attribute and does not enter the root's
    // registry, whose NONE entry keeps an empty prefix.
    EXPECT_EQ(root->Namespaces().SchemaOfUri("urn:x"), XsdSchema::NONE);  // no registry change below the root
    EXPECT_EQ(root->Namespaces().Entry(XsdSchema::NONE).prefix, "");
}

TEST(DataSetXmlReaderTest, NestingIsLimitedInsteadOfExhaustingTheStack)
{
    // Builds depth nested <e> elements, all opened first and then all closed.
    const auto nested = [](int depth) {
        std::string xml;
        for (int i = 0; i < depth; ++i)
            xml += "<e>";
        for (int i = 0; i < depth; ++i)
            xml += "</e>";
        return xml;
    };
    // Exactly MaxDepth levels are accepted, while far deeper input is refused with an error
    // instead of being followed.
    EXPECT_NO_THROW(ReadText(nested(DataSetXmlReader::MaxDepth)));
    EXPECT_EQ(RuntimeMessage([&] { ReadText(nested(200000)); }),
              "could not read XML file: elements nested deeper than 1000 levels");
}

TEST(DataSetXmlWriterTest, ConstructedTreesGetRegistryPrefixesAndDeclarations)
{
    SubreadSet dataset;
    dataset.ExternalResources().Add(ExternalResource{"m", "a.bam"});
    Filter filter;
    filter.Properties().Add(Property{"rq", "0.8", ">="});
    dataset.Filters().Add(filter);
    dataset.AddChild(internal::DataSetElement{"Unlisted"});
    dataset.AddChild(internal::DataSetElement{"Trivet"});
    // An attribute with an empty name is stored on the element, but the writer leaves it out.
    dataset.SetAttribute("", "never written");

    const std::string xml = WriteText(dataset);
    // Output begins with the utf-8 XML declaration, and child elements are indented with tabs.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", 0), 0u) << xml;
    EXPECT_NE(xml.find("<qrds:SubreadSet "), std::string::npos);
    EXPECT_NE(xml.find("\t<qrbase:ExternalResources>"), std::string::npos);
    EXPECT_NE(xml.find("<qrds:Filter>"), std::string::npos);
    // Attributes are written sorted by name, not in the name, value, operator order the Property
    // was built with.
    EXPECT_NE(xml.find("<qrbase:Property Name=\"rq\" Operator=\">=\" Value=\"0.8\""), std::string::npos) << xml;
    // An element the registry does not map is written with its bare name, while Trivet gets the
    // qrmeta prefix.
    EXPECT_NE(xml.find("<Unlisted />"), std::string::npos);  // no prefix: bare name
    EXPECT_NE(xml.find("<qrmeta:Trivet />"), std::string::npos);
    // Root order: ordinary attributes sorted, then the default namespace, the xsi declaration and
    // schemaLocation, then one declaration for each registry prefix.
    EXPECT_EQ(RootAttributeNames(xml),
              (std::vector<std::string>{"MetaType", "TimeStampedName", "UniqueId", "Version", "xmlns", "xmlns:xsi",
                                        "xsi:schemaLocation", "xmlns:qrbase", "xmlns:qrmeta", "xmlns:qrds"}));
    EXPECT_EQ(xml.find("never written"), std::string::npos);
    EXPECT_NE(xml.find("xmlns=\"" + kDatasetsUri + "\""), std::string::npos);
    // Both the default xmlns and the schemaLocation name the datasets URI of the SubreadSet root.
    EXPECT_NE(xml.find("xsi:schemaLocation=\"" + kDatasetsUri + "\""), std::string::npos);
}

TEST(DataSetXmlWriterTest, TreesReadFromFilesAreWrittenBackUnchanged)
{
    const std::string source = "<qrds:SubreadSet xmlns=\"" + kDatasetsUri + "\" xmlns:qrds=\"" + kDatasetsUri +
                               "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                               "xsi:schemaLocation=\"x\" Name=\"a &lt; b &amp; &quot;c&quot;\">"
                               "<Other:Thing z=\"1\" a=\"2\">t &amp; u</Other:Thing>"
                               "<qrds:Filters/></qrds:SubreadSet>";
    const auto root = ReadText(source);
    const std::string first = WriteText(*root);
    const std::vector<std::string> names = RootAttributeNames(first);
    // The source already had xmlns and schemaLocation, and the writer does not add a second copy
    // of either.
    EXPECT_EQ(std::count(names.begin(), names.end(), "xmlns"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "xsi:schemaLocation"), 1);
    // The undeclared Other prefix is written as read, with attributes sorted and the & escaped
    // again.
    EXPECT_NE(first.find("<Other:Thing a=\"2\" z=\"1\">t &amp; u</Other:Thing>"), std::string::npos) << first;

    const auto again = ReadText(first);
    EXPECT_EQ(again->Attribute("Name"), "a < b & \"c\"");
    // Name decodes back to its original characters, and a second read and write returns identical
    // text.
    EXPECT_EQ(WriteText(*again), first);
}

namespace {

// Prefixes of element and attribute names in `xml` that no declaration of the
// element itself or of an enclosing element covers.
std::vector<std::string> UndeclaredPrefixes(const std::string& xml)
{
    // Keeps one list of declared prefixes per open element: a start tag pushes its xmlns:
    // declarations, an end tag pops, and a self-closing tag pops right after its own names are
    // checked.
    std::vector<std::string> undeclared;
    std::vector<std::vector<std::string>> scopes;
    std::size_t pos = 0;
    while ((pos = xml.find('<', pos)) != std::string::npos) {
        const std::size_t end = xml.find('>', pos);
        std::string tag = xml.substr(pos + 1, end - pos - 1);
        pos = end;
        // The XML declaration opens no scope, so it is skipped.
        if (tag[0] == '?') continue;
        if (tag[0] == '/') {
            scopes.pop_back();
            continue;
        }
        const bool empty = tag.back() == '/';
        // The element name runs to the first space or slash, and attribute names are appended
        // after it.
        std::vector<std::string> names{tag.substr(0, tag.find_first_of(" /"))};
        std::vector<std::string> scope;
        std::size_t eq = 0;
        while ((eq = tag.find("=\"", eq)) != std::string::npos) {
            const std::size_t begin = tag.rfind(' ', eq) + 1;
            const std::string name = tag.substr(begin, eq - begin);
            // xmlns:p declarations go into the scope instead of being checked; a plain xmlns has
            // no colon and is passed over further down.
            if (name.rfind("xmlns:", 0) == 0)
                scope.push_back(name.substr(6));
            else
                names.push_back(name);
            eq = tag.find('"', eq + 2) + 1;
        }
        // The element's own scope is pushed before its names are checked, so a prefix declared on
        // the element covers the element itself.
        scopes.push_back(scope);
        for (const std::string& name : names) {
            const std::size_t colon = name.find(':');
            // Unprefixed names and the reserved xml prefix need no declaration.
            if (colon == std::string::npos || name.compare(0, colon, "xml") == 0) continue;
            const std::string prefix = name.substr(0, colon);
            bool found = false;
            // Every open scope is searched, so a declaration on any enclosing element counts.
            for (const auto& s : scopes)
                found = found || std::find(s.begin(), s.end(), prefix) != s.end();
            if (!found) undeclared.push_back(prefix);
        }
        if (empty) scopes.pop_back();
    }
    return undeclared;
}

}  // namespace

TEST(DataSetXmlWriterTest, PrefixesOfMergedDataSetsAreDeclared)
{
    // Two datasets that name the same schemas with prefixes of their own; the
    // second one's resources and filters end up under the first one's root.
    const auto first = ReadText("<SubreadSet xmlns=\"" + kDatasetsUri + "\" xmlns:qrbase=\"" + kBaseUri +
                                "\"><qrbase:ExternalResources><qrbase:ExternalResource ResourceId=\"a.bam\"/>"
                                "</qrbase:ExternalResources></SubreadSet>");
    const auto second = ReadText(
        "<ds:SubreadSet xmlns:ds=\"" + kDatasetsUri + "\" xmlns:base=\"" + kBaseUri +
        "\" xmlns:x=\"urn:x\"><base:ExternalResources><base:ExternalResource ResourceId=\"b.bam\" x:note=\"n\"/>"
        "</base:ExternalResources><ds:Filters><ds:Filter><base:Properties><base:Property Name=\"rq\"/>"
        "</base:Properties></ds:Filter></ds:Filters></ds:SubreadSet>");
    *first += *second;

    const std::string xml = WriteText(*first);
    // After the merge the tree uses ds, base and x, which only the second file declared, so the
    // writer has to declare them on the first file's root.
    EXPECT_EQ(UndeclaredPrefixes(xml), std::vector<std::string>{}) << xml;
    // Each prefix is declared with the URI it had in the second file.
    EXPECT_NE(xml.find(" xmlns:base=\"" + kBaseUri + "\""), std::string::npos) << xml;
    EXPECT_NE(xml.find(" xmlns:ds=\"" + kDatasetsUri + "\""), std::string::npos) << xml;
    EXPECT_NE(xml.find(" xmlns:x=\"urn:x\""), std::string::npos) << xml;
    // once the root holds its declarations, writing again changes nothing
    const std::string again = WriteText(*ReadText(xml));
    EXPECT_EQ(UndeclaredPrefixes(again), std::vector<std::string>{}) << again;
    EXPECT_EQ(WriteText(*ReadText(again)), again);

    // A prefix declared by the element that uses it is left to that element.
    const auto local = ReadText("<SubreadSet xmlns=\"" + kDatasetsUri +
                                "\"><y:Thing xmlns:y=\"urn:y\"><y:Inner/></y:Thing></SubreadSet>");
    const std::string localXml = WriteText(*local);
    EXPECT_EQ(UndeclaredPrefixes(localXml), std::vector<std::string>{}) << localXml;
    // The local declaration is not copied onto the root, so the root's attribute count stays the
    // same after another read and write.
    EXPECT_EQ(RootAttributeNames(localXml).size(), RootAttributeNames(WriteText(*ReadText(localXml))).size());
    // xmlns:y occurs exactly once, on y:Thing.
    EXPECT_EQ(localXml.find("xmlns:y"), localXml.rfind("xmlns:y")) << localXml;
}

TEST(DataSetXmlWriterTest, RootWithoutNameIsRefused)
{
    DataSetBase dataset;
    // An empty name on the root makes the whole write fail.
    dataset.SetLabel(ElementLabel{"", true});
    EXPECT_EQ(RuntimeMessage([&] { WriteText(dataset); }), "could not convert dataset node to XML");
    // Below the root an unnamed element is skipped with its subtree.
    DataSetBase ok;
    // An unnamed element below the root is skipped together with its subtree, so Hidden never
    // appears.
    internal::DataSetElement unnamed{ElementLabel{"", true}, XsdSchema::NONE};
    unnamed.AddChild(internal::DataSetElement{"Hidden"});
    ok.AddChild(unnamed);
    EXPECT_EQ(WriteText(ok).find("Hidden"), std::string::npos);
}

TEST(DataSetXmlReaderTest, DamagedDocumentsFailCleanlyAndWhatIsReadWritesBack)
{
    const std::string valid = "<?xml version=\"1.0\"?>\n<qrds:SubreadSet xmlns:qrds=\"" + kDatasetsUri +
                              "\" Name=\"a&amp;b\"><qrbase:ExternalResources><qrbase:ExternalResource "
                              "ResourceId=\"x.bam\"/></qrbase:ExternalResources><Text>&lt;t&gt;</Text>"
                              "<![CDATA[c]]></qrds:SubreadSet>";
    // Edit characters are drawn from XML syntax and the letters of xmlns, so edits tend to hit
    // markup rather than plain text.
    const std::string alphabet = "<>/=\"'&;:!?-[] \n\txmlns";
    // A fixed seed gives the same edit sequence on every run.
    std::mt19937 rng{20240305};
    int readable = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = valid;
        // Each round makes one to four edits, each replacing a character, erasing 1 to 8
        // characters, or inserting an arbitrary byte.
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t pos = rng() % text.size();
            switch (rng() % 3) {
                case 0:
                    text[pos] = alphabet[rng() % alphabet.size()];
                    break;
                case 1:
                    text.erase(pos, 1 + rng() % 8);
                    break;
                default:
                    text.insert(pos, 1, static_cast<char>(rng() % 256));
            }
            // Keeps the text non-empty so the next position pick always takes a remainder by a
            // nonzero size.
            if (text.empty()) text = "<";
        }
        std::unique_ptr<DataSetBase> root;
        try {
            root = ReadText(text);
        } catch (const std::runtime_error&) {
            continue;
        }
        ++readable;
        // Whatever could be read is written as a document that reads back;
        // after the first write has added the root's declarations, writing
        // is stable.
        std::string written;
        try {
            written = WriteText(*root);
        } catch (const std::runtime_error& e) {
            // The only refusal allowed on writing is the unnamed-root error.
            EXPECT_STREQ(e.what(), "could not convert dataset node to XML");
            continue;
        }
        // The first write may add root declarations, so stability is checked from the second write
        // on.
        const std::string second = WriteText(*ReadText(written));
        EXPECT_EQ(WriteText(*ReadText(second)), second) << text;
    }
    // At least 100 of the 3000 rounds must read, so the write path is also exercised.
    EXPECT_GT(readable, 100);
}
