#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>

#include "quorin/bam/dataset/DataSetElement.h"

namespace Quorin {
namespace BAM {
namespace internal {

/// A non-owning look at a stored element, the form in which typed accessors
/// hand out children: a child is kept as a plain DataSetElement and is never
/// cast to a typed class. E is DataSetElement (a view that may change the
/// element) or const DataSetElement. A view is valid as long as the element
/// it looks at.
template <class E>
class ElementView
{
    static_assert(std::is_same<std::remove_const_t<E>, DataSetElement>::value,
                  "views look at DataSetElement objects");

public:
    explicit ElementView(E& element) : element_{&element} {}

    /// A modifiable view converts to a read-only one.
    template <class Other, class = std::enable_if_t<std::is_const<E>::value && !std::is_const<Other>::value>>
    ElementView(const ElementView<Other>& other) : element_{&other.Element()}
    {
    }

    E& Element() const { return *element_; }

    const ElementLabel& Label() const { return element_->Label(); }
    const std::string& QualifiedName() const { return element_->QualifiedName(); }
    std::string LocalName() const { return element_->LocalName(); }
    std::string Prefix() const { return element_->Prefix(); }
    XsdSchema Schema() const { return element_->Schema(); }
    const std::string& Text() const { return element_->Text(); }
    const std::string& Attribute(const std::string& name) const { return element_->Attribute(name); }
    const DataSetElement::Attributes_t& Attributes() const { return element_->Attributes(); }
    const std::vector<DataSetElement>& Children() const { return element_->Children(); }
    std::size_t NumChildren() const { return element_->NumChildren(); }
    decltype(auto) ChildAt(std::size_t index) const { return element_->ChildAt(index); }
    int IndexOfChild(const std::string& label) const { return element_->IndexOfChild(label); }
    bool HasChild(const std::string& label) const { return element_->HasChild(label); }
    decltype(auto) Child(const std::string& label) const { return element_->Child(label); }
    decltype(auto) ChildText(const std::string& label) const { return element_->ChildText(label); }

    // Only for a modifiable view.
    void SetText(std::string text) const { element_->SetText(std::move(text)); }
    void SetAttribute(const std::string& name, const std::string& value) const
    {
        element_->SetAttribute(name, value);
    }
    void AddChild(const DataSetElement& child) const { element_->AddChild(child); }
    void SetChildText(const std::string& label, const std::string& text) const
    {
        element_->SetChildText(label, text);
    }

protected:
    E* element_;
};

/// The view type of T (T::View or T::ConstView) that matches E.
template <class T, class E>
using ViewOf = std::conditional_t<std::is_const<E>::value, typename T::ConstView, typename T::View>;

/// The child of `parent` labelled `label`, seen as T. Read-only: T's shared
/// empty element when there is no such child. Modifiable: a copy of T's empty
/// element is appended first when there is no such child.
template <class T>
typename T::ConstView TypedChild(const DataSetElement& parent, const std::string& label)
{
    const int index = parent.IndexOfChild(label);
    if (index < 0) return typename T::ConstView{EmptyElement<T>()};
    return typename T::ConstView{parent.ChildAt(static_cast<std::size_t>(index))};
}

template <class T>
typename T::View TypedChild(DataSetElement& parent, const std::string& label)
{
    if (!parent.HasChild(label)) parent.AddChild(EmptyElement<T>());
    return typename T::View{parent.Child(label)};
}

/// A list element seen through views of its items (of type Item, a view type
/// over E).
template <class Item, class E>
class ListView : public ElementView<E>
{
public:
    class Iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        using pointer = Item*;
        using reference = Item&;

        Iterator(E* list, std::size_t index) : list_{list}, index_{index} {}

        // The view of the current item lives in the iterator, so loops may
        // bind it by reference of any kind.
        Item& operator*() const
        {
            current_.emplace(list_->ChildAt(index_));
            return *current_;
        }
        Item* operator->() const { return &**this; }
        Iterator& operator++()
        {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return list_ == other.list_ && index_ == other.index_; }
        bool operator!=(const Iterator& other) const { return !(*this == other); }

    private:
        E* list_;
        std::size_t index_;
        mutable std::optional<Item> current_;
    };

    using ElementView<E>::ElementView;

    std::size_t Size() const { return this->element_->NumChildren(); }
    /// Throws std::out_of_range for an index at or beyond Size().
    Item operator[](std::size_t index) const { return Item{this->element_->ChildAt(index)}; }

    Iterator begin() const { return Iterator{this->element_, 0}; }
    Iterator end() const { return Iterator{this->element_, Size()}; }

    /// Appends a copy of the item.
    void Add(const DataSetElement& item) const { this->element_->AddChild(item); }
};

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
