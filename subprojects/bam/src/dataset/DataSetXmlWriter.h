#pragma once

#include <memory>
#include <ostream>

#include "quorin/bam/dataset/DataSetBase.h"

namespace Quorin {
namespace BAM {

/// Writes a dataset as an XML document: an XML declaration, then the tree
/// with one tab per level and escaped values. Labels read from a file, or
/// carrying a prefix, are written as they are; other elements get the
/// registry's prefix for their schema (their own, or the one their name has
/// in the table of known elements), or their bare local name when that prefix
/// is empty. The root gets "xmlns", "xmlns:xsi" and "xsi:schemaLocation" when
/// it lacks them, and a declaration of every element prefix it does not
/// declare yet and the registry knows a namespace for.
class DataSetXmlWriter
{
public:
    /// Throws std::runtime_error "could not convert dataset node to XML" when
    /// the root has no name to write.
    static void Write(const DataSetBase& dataset, std::ostream& out);
    static void Write(const std::unique_ptr<DataSetBase>& dataset, std::ostream& out);

    /// The element name the writer uses for `element` under `registry`.
    static std::string OutputName(const internal::DataSetElement& element, const XsdSchemaRegistry& registry);
};

}  // namespace BAM
}  // namespace Quorin
