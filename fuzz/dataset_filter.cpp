// Dataset filter properties: each input line is one property, its fields
// separated by tabs (Name, Operator, Value, and optionally Modulo and Hash);
// an empty line starts the next Filter element. The properties go into a
// dataset over s.bam, whose read index then selects records as the fast fill
// does. A qname_file property's value becomes the text of its names file.

#include "FuzzSupport.h"

using namespace Quorin::BAM;

namespace {

// Text for an XML attribute value; control characters, which no attribute
// can hold, become blanks.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

std::string Lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::QuietLogging();
    const std::string bam = FuzzSupport::SmallBam();
    static const char* const attributes[] = {"Name", "Operator", "Value", "Modulo", "Hash"};

    std::string filters = "<Filters><Filter><Properties>";
    int names = 0;
    for (const std::string& line : FuzzSupport::SplitAt(FuzzSupport::Text(data, size), '\n')) {
        if (line.empty()) {
            filters += "</Properties></Filter><Filter><Properties>";
            continue;
        }
        std::vector<std::string> fields = FuzzSupport::SplitAt(line, '\t');
        if (fields.size() > 2 && Lowered(fields[0]) == "qname_file")
            fields[2] = FuzzSupport::WriteScratchFile("names" + std::to_string(names++) + ".txt", fields[2]);
        filters += "<Property";
        for (size_t i = 0; i < fields.size() && i < 5; ++i)
            filters += std::string(" ") + attributes[i] + "=\"" + Escaped(fields[i]) + "\"";
        filters += "/>";
    }
    filters += "</Properties></Filter></Filters>";
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<SubreadSet xmlns=\"http://schemas.quorin.example/QuorinDatasets.xsd\"><ExternalResources>"
        "<ExternalResource MetaType=\"Quorin.SubreadFile.SubreadBamFile\" ResourceId=\"" +
        bam + "\"/></ExternalResources>" + filters + "</SubreadSet>\n";

    FuzzSupport::Refusable([&] {
        const DataSetDocument dataset = DataSetDocument::FromXml(xml);
        QriFilterQuery query{dataset};
        BamRecord record;
        while (query.FetchNext(record))
            record.FullName();
    });
    return 0;
}
