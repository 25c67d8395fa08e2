/*
 * Implements attribute and child lookup on a generic dataset XML element. Attributes live in a
 * name-to-value map, and children live in an ordered list searched by label. Const lookups report
 * a missing entry with an empty string or an exception. The non-const Child, ChildText and
 * SetChildText create a missing child on the spot.
 */
#include "quorin/bam/dataset/DataSetElement.h"

#include <stdexcept>
#include <utility>

namespace Quorin {
namespace BAM {
namespace internal {

// A single static empty string lets missing attributes and child texts be returned by reference
// without pointing at a temporary.
const std::string& SharedEmptyString()
{
    static const std::string empty;
    return empty;
}

DataSetElement::DataSetElement(const std::string& label, XsdSchema schema)
    : schema_{schema}, label_{label}
{
}

DataSetElement::DataSetElement(ElementLabel label, XsdSchema schema) : schema_{schema}, label_{std::move(label)}
{
}

DataSetElement::~DataSetElement() = default;

const std::string& DataSetElement::Attribute(const std::string& name) const
{
    const auto it = attributes_.find(name);
    return it == attributes_.end() ? SharedEmptyString() : it->second;
}

void DataSetElement::SetAttribute(const std::string& name, const std::string& value)
{
    // An existing value under the same name is overwritten.
    attributes_[name] = value;
}

void DataSetElement::AddChild(const DataSetElement& child) { children_.push_back(child); }

DataSetElement& DataSetElement::AddChild(DataSetElement&& child)
{
    children_.push_back(std::move(child));
    return children_.back();
}

int DataSetElement::IndexOfChild(const std::string& label) const
{
    const std::size_t n = children_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const ElementLabel& childLabel = children_[i].label_;
        // A child matches on its local name or on its full qualified name, and the first match
        // wins. For example, "Filters" finds a child written as "ns:Filters".
        if (childLabel.LocalNameEquals(label) || childLabel.QualifiedName() == label)
            return static_cast<int>(i);
    }
    return -1;
}

const DataSetElement& DataSetElement::Child(const std::string& label) const
{
    const int index = IndexOfChild(label);
    if (index < 0) throw std::out_of_range{"no child element '" + label + "' in '" + QualifiedName() + "'"};
    return children_[static_cast<std::size_t>(index)];
}

DataSetElement& DataSetElement::Child(const std::string& label)
{
    const int index = IndexOfChild(label);
    // A missing child is appended under the label exactly as given, with no schema, and a
    // reference to the new child is returned.
    if (index < 0) return AddChild(DataSetElement{label, XsdSchema::NONE});
    return children_[static_cast<std::size_t>(index)];
}

const std::string& DataSetElement::ChildText(const std::string& label) const
{
    const int index = IndexOfChild(label);
    // A missing child yields the shared empty string; nothing is created.
    return index < 0 ? SharedEmptyString() : children_[static_cast<std::size_t>(index)].text_;
}

std::string& DataSetElement::ChildText(const std::string& label) { return Child(label).text_; }

void DataSetElement::SetChildText(const std::string& label, const std::string& text)
{
    // Goes through the non-const Child, so the child is created first if it is missing.
    Child(label).text_ = text;
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
