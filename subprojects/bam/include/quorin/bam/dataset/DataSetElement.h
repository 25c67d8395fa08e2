#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "quorin/bam/dataset/ElementLabel.h"
#include "quorin/bam/dataset/XsdSchema.h"

namespace Quorin {
namespace BAM {
namespace internal {

/// The one empty string every failed attribute or text lookup returns.
const std::string& SharedEmptyString();

/// One node of a dataset: label, schema, text, attributes (kept in byte order
/// of their names) and an ordered list of children held by value. The typed
/// element classes derive from it without adding data; a stored child is
/// always a plain DataSetElement and is seen through a typed view.
///
/// Child lookups by text match a child whose local name equals the text, or
/// whose qualified name does; the first match wins. A reference to a child
/// stays valid until the children of the same parent change.
class DataSetElement
{
public:
    using Attributes_t = std::map<std::string, std::string>;

    explicit DataSetElement(const std::string& label, XsdSchema schema = XsdSchema::NONE);
    DataSetElement(ElementLabel label, XsdSchema schema);

    /// Copies the whole subtree.
    DataSetElement(const DataSetElement&) = default;
    DataSetElement(DataSetElement&&) noexcept = default;
    DataSetElement& operator=(const DataSetElement&) = delete;
    DataSetElement& operator=(DataSetElement&&) = delete;
    virtual ~DataSetElement();

    // Identity
    const ElementLabel& Label() const { return label_; }
    void SetLabel(ElementLabel label) { label_ = std::move(label); }
    const std::string& QualifiedName() const { return label_.QualifiedName(); }
    std::string LocalName() const { return label_.LocalName(); }
    std::string Prefix() const { return label_.Prefix(); }
    XsdSchema Schema() const { return schema_; }

    const std::string& Text() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

    // Attributes
    /// The value, or SharedEmptyString() when the name is absent.
    const std::string& Attribute(const std::string& name) const;
    void SetAttribute(const std::string& name, const std::string& value);
    const Attributes_t& Attributes() const { return attributes_; }

    // Children
    const std::vector<DataSetElement>& Children() const { return children_; }
    std::size_t NumChildren() const { return children_.size(); }
    /// Throws std::out_of_range for an index at or beyond NumChildren().
    const DataSetElement& ChildAt(std::size_t index) const { return children_.at(index); }
    DataSetElement& ChildAt(std::size_t index) { return children_.at(index); }

    /// Appends a copy (of the element part only, for a typed element).
    void AddChild(const DataSetElement& child);
    /// Appends by move; returns the new last child.
    DataSetElement& AddChild(DataSetElement&& child);

    /// Index of the first child whose local name or qualified name equals
    /// `label`; -1 when none does.
    int IndexOfChild(const std::string& label) const;
    bool HasChild(const std::string& label) const { return IndexOfChild(label) != -1; }

    /// The first matching child; throws std::out_of_range when there is none.
    const DataSetElement& Child(const std::string& label) const;
    /// The first matching child; a plain element of that label is appended
    /// first when there is none.
    DataSetElement& Child(const std::string& label);

    /// The text of the first matching child, or SharedEmptyString().
    const std::string& ChildText(const std::string& label) const;
    /// The text of Child(label), which is created empty when missing.
    std::string& ChildText(const std::string& label);
    /// Sets the text of the first matching child, appending a plain child
    /// when there is none.
    void SetChildText(const std::string& label, const std::string& text);

private:
    XsdSchema schema_;
    ElementLabel label_;
    std::string text_;
    Attributes_t attributes_;
    std::vector<DataSetElement> children_;
};

/// The element of type T in its empty state, built on first use and shared,
/// read-only, for the rest of the process. Stands in for missing children.
template <class T>
const T& EmptyElement()
{
    static const T empty;
    return empty;
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
