#pragma once

#include "quorin/bam/dataset/Property.h"

namespace Quorin {
namespace BAM {
namespace internal {

template <class E>
class FilterView : public ElementView<E>
{
public:
    using ElementView<E>::ElementView;

    /// The "Properties" child; a read-only view of an empty list when
    /// missing, or a new empty child for a modifiable view.
    ViewOf<BAM::Properties, E> Properties() const { return TypedChild<BAM::Properties>(*this->element_, "Properties"); }
};

/// Appends copies of all of `other`'s filters, without comparing.
void MergeFilters(DataSetElement& filters, const DataSetElement& other);

template <class E>
class FiltersView;

}  // namespace internal

/// One dataset filter: a list of properties that must all hold.
class Filter : public internal::DataSetElement
{
public:
    using View = internal::FilterView<internal::DataSetElement>;
    using ConstView = internal::FilterView<const internal::DataSetElement>;

    Filter();
    ~Filter() override;

    BAM::Properties::ConstView Properties() const { return ConstView{*this}.Properties(); }
    BAM::Properties::View Properties() { return View{*this}.Properties(); }
};

namespace internal {

template <class E>
class FiltersView : public ListView<ViewOf<Filter, E>, E>
{
public:
    using ListView<ViewOf<Filter, E>, E>::ListView;

    void operator+=(const DataSetElement& other) const { MergeFilters(*this->element_, other); }
    void operator+=(const ElementView<const DataSetElement>& other) const
    {
        MergeFilters(*this->element_, other.Element());
    }
};

}  // namespace internal

/// The dataset's list of filters; a record passes when any filter holds.
class Filters : public internal::DataSetListElement<Filter>
{
public:
    using View = internal::FiltersView<internal::DataSetElement>;
    using ConstView = internal::FiltersView<const internal::DataSetElement>;

    Filters();
    ~Filters() override;

    Filters& operator+=(const internal::DataSetElement& other)
    {
        internal::MergeFilters(*this, other);
        return *this;
    }
    Filters& operator+=(const internal::ElementView<const internal::DataSetElement>& other)
    {
        return *this += other.Element();
    }
};

}  // namespace BAM
}  // namespace Quorin
