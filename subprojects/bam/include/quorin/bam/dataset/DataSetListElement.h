#pragma once

#include <cstddef>
#include <string>

#include "quorin/bam/dataset/ElementView.h"

namespace Quorin {
namespace BAM {
namespace internal {

/// An element whose children are items of type T (Filters holds Filter
/// items, and so on). Items are stored as plain elements and handed out as
/// T's views.
template <class T>
class DataSetListElement : public DataSetElement
{
public:
    using View = ListView<typename T::View, DataSetElement>;
    using ConstView = ListView<typename T::ConstView, const DataSetElement>;

    DataSetListElement(const std::string& label, XsdSchema schema) : DataSetElement{label, schema} {}
    ~DataSetListElement() override = default;

    std::size_t Size() const { return NumChildren(); }
    /// Throws std::out_of_range for an index at or beyond Size().
    typename T::View operator[](std::size_t index) { return View{*this}[index]; }
    typename T::ConstView operator[](std::size_t index) const { return ConstView{*this}[index]; }

    typename View::Iterator begin() { return View{*this}.begin(); }
    typename View::Iterator end() { return View{*this}.end(); }
    typename ConstView::Iterator begin() const { return ConstView{*this}.begin(); }
    typename ConstView::Iterator end() const { return ConstView{*this}.end(); }

    /// Appends a copy of the item.
    void Add(const DataSetElement& item) { AddChild(item); }
};

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
