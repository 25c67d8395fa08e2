/*
 * Parses an XML stream with pugixml into a DataSetBase root and a tree of plain DataSetElement
 * children. Read checks the parse result and the root, then copies the root's label and attributes
 * and hands each xmlns attribute to RegisterNamespace. It then walks the root's element children.
 * ReadContent fills each child recursively in place, counting depth from the root at 1 and
 * refusing nesting beyond MaxDepth.
 */
#include "DataSetXmlReader.h"

#include <stdexcept>
#include <string>

#include <pugixml.hpp>

#include "quorin/bam/file/Split.h"

namespace Quorin {
namespace BAM {
namespace {

using internal::DataSetElement;

// Fills `element` from `node`'s attributes, first text and child elements.
// The element is filled where it already lies in its parent, so no subtree is
// copied on the way up.
void ReadContent(const pugi::xml_node& node, DataSetElement& element, int depth)
{
    // Depth is checked before anything is read, so an element at MaxDepth + 1 throws even when it
    // is empty.
    if (depth > DataSetXmlReader::MaxDepth)
        throw std::runtime_error{"could not read XML file: elements nested deeper than " +
                                 std::to_string(DataSetXmlReader::MaxDepth) + " levels"};
    // child_value gives only the first text piece among the children; later text pieces are
    // dropped.
    element.SetText(node.child_value());
    for (const pugi::xml_attribute& attribute : node.attributes())
        element.SetAttribute(attribute.name(), attribute.value());
    for (const pugi::xml_node& child : node.children()) {
        // Skips comments, text and other non-element nodes, as well as elements with an empty
        // name.
        if (child.type() != pugi::node_element || *child.name() == '\0') continue;
        DataSetElement& added =
            element.AddChild(DataSetElement{ElementLabel{child.name(), true}, XsdSchema::NONE});
        ReadContent(child, added, depth + 1);
    }
}

// Enters one namespace declaration of the root into the registry.
void RegisterNamespace(const std::string& name, const std::string& uri, XsdSchemaRegistry& registry)
{
    // "xmlns" gives one piece and sets the default schema. "xmlns:p" gives two pieces and enters
    // prefix p. More pieces throw.
    const std::vector<std::string> pieces = Split(name, ':');
    if (pieces.size() > 2) throw std::runtime_error{"malformed xmlns attribute: " + name};
    // A URI the registry does not hold maps to NONE, so its prefix is entered as the NONE entry,
    // replacing the previous one.
    const XsdSchema schema = registry.SchemaOfUri(uri);
    if (pieces.size() == 2)
        registry.Insert(schema, SchemaNamespace{pieces[1], uri});
    else
        registry.SetDefaultSchema(schema);
}

}  // namespace

std::unique_ptr<DataSetBase> DataSetXmlReader::Read(std::istream& in)
{
    pugi::xml_document doc;
    // encoding_auto lets pugixml detect the encoding from the stream itself.
    const pugi::xml_parse_result result = doc.load(in, pugi::parse_default, pugi::encoding_auto);
    if (result.status != pugi::status_ok)
        throw std::runtime_error{"could not read XML file, error code:" + std::to_string(result.status)};

    const pugi::xml_node rootNode = doc.document_element();
    if (!rootNode) throw std::runtime_error{"could not fetch XML root node"};

    auto root = std::make_unique<DataSetBase>();
    root->SetLabel(ElementLabel{rootNode.name(), true});
    for (const pugi::xml_attribute& attribute : rootNode.attributes()) {
        const std::string name = attribute.name();
        const std::string value = attribute.value();
        root->SetAttribute(name, value);
        // The attribute stays on the root whether or not it is a declaration. Declarations are
        // registered in document order, so a later one for the same schema replaces an earlier
        // one.
        if (name.compare(0, 5, "xmlns") == 0) RegisterNamespace(name, value, root->Namespaces());
    }
    for (const pugi::xml_node& child : rootNode.children()) {
        if (child.type() != pugi::node_element || *child.name() == '\0') continue;
        DataSetElement& added = root->AddChild(DataSetElement{ElementLabel{child.name(), true}, XsdSchema::NONE});
        // Root children start at depth 2, with the root itself counting as 1.
        ReadContent(child, added, 2);
    }
    return root;
}

}  // namespace BAM
}  // namespace Quorin
