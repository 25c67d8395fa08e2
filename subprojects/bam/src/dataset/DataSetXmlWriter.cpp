#include "DataSetXmlWriter.h"

#include <map>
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

// What one write learns about namespaces besides the registry: the prefixes
// used where no declaration of an enclosing element covers them, and the
// first declaration of every prefix anywhere in the tree. A dataset merged
// into another keeps its own root's declarations only in its copy under
// "DataSets", while its resources and filters now sit under the other root.
struct Namespaces
{
    UsedPrefixes used;
    std::set<std::string> undeclared;
    std::map<std::string, std::string> declared;
};

const std::string kDeclarationHead = "xmlns:";

// Adds the prefixes that `element` declares to `scope` and to the tree's
// declarations.
void NoteDeclarations(const DataSetElement& element, std::set<std::string>& scope, Namespaces& ns)
{
    for (const auto& attribute : element.Attributes()) {
        const std::string& name = attribute.first;
        if (name.size() <= kDeclarationHead.size() || name.compare(0, kDeclarationHead.size(), kDeclarationHead) != 0)
            continue;
        const std::string prefix = name.substr(kDeclarationHead.size());
        scope.insert(prefix);
        ns.declared.emplace(prefix, attribute.second);
    }
}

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

void NotePrefix(const std::string& prefix, XsdSchema schema, const std::set<std::string>& scope, Namespaces& ns)
{
    if (prefix.empty() || prefix == "xml" || prefix == "xmlns") return;
    ns.used.emplace(schema, prefix);
    if (scope.count(prefix) == 0) ns.undeclared.insert(prefix);
}

void NoteElementPrefix(const DataSetElement& element, const std::string& name, const std::set<std::string>& scope,
                       Namespaces& ns)
{
    const bool fromRegistry = !element.Label().IsVerbatim() && element.Label().PrefixLength() == 0;
    NotePrefix(PrefixOf(name), fromRegistry ? SchemaForName(element) : XsdSchema::NONE, scope, ns);
}

void AddAttributes(const DataSetElement& element, pugi::xml_node& node, const std::set<std::string>& scope,
                   Namespaces& ns)
{
    for (const auto& attribute : element.Attributes()) {
        if (attribute.first.empty()) continue;
        node.append_attribute(attribute.first.c_str()).set_value(attribute.second.c_str());
        NotePrefix(PrefixOf(attribute.first), XsdSchema::NONE, scope, ns);
    }
}

// `scope` holds the prefixes declared by the element's ancestors.
void WriteElement(const DataSetElement& element, const XsdSchemaRegistry& registry, std::set<std::string> scope,
                  Namespaces& ns, pugi::xml_node& parent)
{
    const std::string name = DataSetXmlWriter::OutputName(element, registry);
    if (name.empty()) return;
    pugi::xml_node node = parent.append_child(name.c_str());
    if (!element.Text().empty()) node.text().set(element.Text().c_str());
    NoteDeclarations(element, scope, ns);
    NoteElementPrefix(element, name, scope, ns);
    AddAttributes(element, node, scope, ns);
    for (const DataSetElement& child : element.Children())
        WriteElement(child, registry, scope, ns, node);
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
    Namespaces ns;
    std::set<std::string> scope;
    NoteDeclarations(dataset, scope, ns);
    AddAttributes(dataset, root, scope, ns);
    NoteElementPrefix(dataset, name, scope, ns);
    for (const DataSetElement& child : dataset.Children())
        WriteElement(child, registry, scope, ns, root);

    pugi::xml_node declaration = doc.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("utf-8");

    AddIfMissing(root, "xmlns", registry.DefaultEntry().uri);
    AddIfMissing(root, "xmlns:xsi", kXsiUri);
    AddIfMissing(root, "xsi:schemaLocation", registry.DefaultEntry().uri);
    for (const auto& entry : ns.used) {
        const std::string& prefix = entry.second;
        if (root.attribute((kDeclarationHead + prefix).c_str())) continue;
        if (const SchemaNamespace* known = FindNamespace(entry.first, prefix, registry))
            AddIfMissing(root, kDeclarationHead + prefix, known->uri);
    }
    // Prefixes the registry does not know and no enclosing element declares
    // take the first declaration the tree holds for them.
    for (const std::string& prefix : ns.undeclared) {
        const auto found = ns.declared.find(prefix);
        if (found != ns.declared.end()) AddIfMissing(root, kDeclarationHead + prefix, found->second);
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
