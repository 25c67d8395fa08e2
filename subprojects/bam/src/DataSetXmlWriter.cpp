#include "quorin/bam/DataSetXmlWriter.h"

#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include <pugixml.hpp>

namespace Quorin {
namespace BAM {
namespace {

using internal::DataSetElement;

const char* const kXsiUri = "http://www.w3.org/2001/XMLSchema-instance";

// Every prefix written, with the schema it was written for (NONE when the
// prefix came verbatim from a file). Ordered by schema, then prefix, so the
// root's declarations come out in schema order.
using UsedPrefixes = std::set<std::pair<XsdSchema, std::string>>;

std::string PrefixOf(const std::string& name)
{
    const std::size_t colon = name.find(':');
    return colon != std::string::npos && colon > 0 ? name.substr(0, colon) : std::string{};
}

// The schema an element is written for: its own, or the one its local name
// has in the table of known elements.
XsdSchema SchemaForName(const DataSetElement& element)
{
    if (element.Schema() != XsdSchema::NONE) return element.Schema();
    return XsdSchemaRegistry::SchemaOfElement(element.LocalName());
}

void NotePrefix(const std::string& prefix, XsdSchema schema, UsedPrefixes& used)
{
    if (prefix.empty() || prefix == "xml" || prefix == "xmlns") return;
    used.emplace(schema, prefix);
}

void NoteElementPrefix(const DataSetElement& element, const std::string& name, UsedPrefixes& used)
{
    const bool fromRegistry = !element.Label().IsVerbatim() && element.Label().PrefixLength() == 0;
    NotePrefix(PrefixOf(name), fromRegistry ? SchemaForName(element) : XsdSchema::NONE, used);
}

void AddAttributes(const DataSetElement& element, pugi::xml_node& node, UsedPrefixes& used)
{
    for (const auto& attribute : element.Attributes()) {
        if (attribute.first.empty()) continue;
        node.append_attribute(attribute.first.c_str()).set_value(attribute.second.c_str());
        NotePrefix(PrefixOf(attribute.first), XsdSchema::NONE, used);
    }
}

void WriteElement(const DataSetElement& element, const XsdSchemaRegistry& registry, UsedPrefixes& used,
                  pugi::xml_node& parent)
{
    const std::string name = DataSetXmlWriter::OutputName(element, registry);
    if (name.empty()) return;
    pugi::xml_node node = parent.append_child(name.c_str());
    if (!element.Text().empty()) node.text().set(element.Text().c_str());
    NoteElementPrefix(element, name, used);
    AddAttributes(element, node, used);
    for (const DataSetElement& child : element.Children())
        WriteElement(child, registry, used, node);
}

void AddIfMissing(pugi::xml_node& root, const std::string& name, const std::string& value)
{
    if (!root.attribute(name.c_str())) root.append_attribute(name.c_str()).set_value(value.c_str());
}

// The namespace of a prefix: the entry of the schema it was written for when
// that entry carries it, else the first entry that does.
const SchemaNamespace* FindNamespace(XsdSchema schema, const std::string& prefix, const XsdSchemaRegistry& registry)
{
    if (schema != XsdSchema::NONE && registry.Entry(schema).prefix == prefix) return &registry.Entry(schema);
    for (int s = 0; s <= static_cast<int>(XsdSchema::SEEDING_DATA); ++s) {
        const SchemaNamespace& entry = registry.Entry(static_cast<XsdSchema>(s));
        if (entry.prefix == prefix && !entry.uri.empty()) return &entry;
    }
    return nullptr;
}

}  // namespace

std::string DataSetXmlWriter::OutputName(const DataSetElement& element, const XsdSchemaRegistry& registry)
{
    const ElementLabel& label = element.Label();
    if (label.IsVerbatim() || label.PrefixLength() != 0) return label.QualifiedName();
    const std::string& prefix = registry.Entry(SchemaForName(element)).prefix;
    // Without a prefix the element is written under its bare name, in the
    // default namespace.
    if (prefix.empty()) return label.LocalName();
    return prefix + ':' + label.LocalName();
}

void DataSetXmlWriter::Write(const DataSetBase& dataset, std::ostream& out)
{
    const XsdSchemaRegistry& registry = dataset.Namespaces();
    const std::string name = OutputName(dataset, registry);
    if (name.empty()) throw std::runtime_error{"could not convert dataset node to XML"};

    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(name.c_str());
    if (!dataset.Text().empty()) root.text().set(dataset.Text().c_str());
    UsedPrefixes used;
    AddAttributes(dataset, root, used);
    NoteElementPrefix(dataset, name, used);
    for (const DataSetElement& child : dataset.Children())
        WriteElement(child, registry, used, root);

    pugi::xml_node declaration = doc.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("utf-8");

    AddIfMissing(root, "xmlns", registry.DefaultEntry().uri);
    AddIfMissing(root, "xmlns:xsi", kXsiUri);
    AddIfMissing(root, "xsi:schemaLocation", registry.DefaultEntry().uri);
    for (const auto& entry : used) {
        const std::string& prefix = entry.second;
        if (root.attribute(("xmlns:" + prefix).c_str())) continue;
        if (const SchemaNamespace* ns = FindNamespace(entry.first, prefix, registry))
            AddIfMissing(root, "xmlns:" + prefix, ns->uri);
    }

    doc.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
}

void DataSetXmlWriter::Write(const std::unique_ptr<DataSetBase>& dataset, std::ostream& out)
{
    if (!dataset) throw std::runtime_error{"could not convert dataset node to XML"};
    Write(*dataset, out);
}

}  // namespace BAM
}  // namespace Quorin
