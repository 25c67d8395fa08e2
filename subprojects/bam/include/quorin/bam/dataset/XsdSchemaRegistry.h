#pragma once

#include <map>
#include <string>

#include "quorin/bam/dataset/XsdSchema.h"

namespace Quorin {
namespace BAM {

/// The namespace prefix (without colon) and URI one document uses for a schema.
struct SchemaNamespace
{
    SchemaNamespace(std::string prefix_, std::string uri_);

    std::string prefix;
    std::string uri;
};

/// Per-document table of the prefix and namespace URI of every schema, and of
/// the schema that is the document's default namespace. Always holds an entry
/// for each of the fifteen schemas.
class XsdSchemaRegistry
{
public:
    /// The library's own prefixes and URIs; default schema DATASETS.
    XsdSchemaRegistry();

    /// Throws std::out_of_range for a value outside the enumeration.
    const SchemaNamespace& Entry(XsdSchema schema) const;
    const SchemaNamespace& DefaultEntry() const;

    XsdSchema DefaultSchema() const;
    void SetDefaultSchema(XsdSchema schema);

    /// Replaces both texts of the schema's entry.
    void Insert(XsdSchema schema, SchemaNamespace entry);

    /// The lowest-numbered schema whose URI equals `uri` exactly; NONE when
    /// there is none.
    XsdSchema SchemaOfUri(const std::string& uri) const;

    /// The schema an element of this local name belongs to, from the fixed
    /// table of known dataset element names; NONE for an unknown name. The
    /// lookup is exact: no prefix, case-sensitive.
    static XsdSchema SchemaOfElement(const std::string& localName);

    /// The common start of every namespace URI the library assigns.
    static const std::string& NamespaceHost();

private:
    std::map<XsdSchema, SchemaNamespace> entries_;
    XsdSchema defaultSchema_;
};

}  // namespace BAM
}  // namespace Quorin
