#pragma once

#include <istream>
#include <memory>

#include "quorin/bam/dataset/DataSetBase.h"

namespace Quorin {
namespace BAM {

/// Reads a dataset XML document into an element tree. The reader knows no
/// element names and validates nothing: every element becomes a
/// DataSetElement with its name (prefix included, kept verbatim), attributes,
/// first text and child elements. The root becomes a DataSetBase labelled
/// with the root tag; its namespace declarations stay in its attributes and
/// are entered in its registry as well.
class DataSetXmlReader
{
public:
    /// Deepest element nesting accepted; deeper documents are refused rather
    /// than risking the stack.
    static constexpr int MaxDepth = 1000;

    /// Throws std::runtime_error "could not read XML file, error code:<n>"
    /// (n: the parser's status), "could not fetch XML root node",
    /// "malformed xmlns attribute: <name>" and, beyond MaxDepth levels,
    /// "could not read XML file: elements nested deeper than 1000 levels".
    static std::unique_ptr<DataSetBase> Read(std::istream& in);
};

}  // namespace BAM
}  // namespace Quorin
