#pragma once

#include <string>

#include "quorin/bam/dataset/DataSetListElement.h"
#include "quorin/bam/dataset/DataSetMetadata.h"
#include "quorin/bam/dataset/EntityTypes.h"
#include "quorin/bam/dataset/ExternalResource.h"
#include "quorin/bam/dataset/Filter.h"
#include "quorin/bam/dataset/XsdSchemaRegistry.h"

namespace Quorin {
namespace BAM {

class SubDataSets;

namespace internal {

/// Merges dataset `other` into `dataset`: metadata counts, resources with new
/// ids, all filters, and a copy of `other` appended under "DataSets". Throws
/// std::runtime_error "cannot merge different dataset types" (before any
/// change) unless both have the same local name or `other` is a plain
/// "DataSet".
void MergeDataSet(DataSetElement& dataset, const DataSetElement& other);

template <class E>
class DataSetView;

template <class E>
class SubDataSetsView : public ListView<DataSetView<E>, E>
{
public:
    using ListView<DataSetView<E>, E>::ListView;

    /// Appends a copy of the whole dataset.
    void operator+=(const DataSetElement& dataset) const
    {
        const DataSetElement copy{dataset};  // the dataset may contain this list
        this->element_->AddChild(copy);
    }
};

/// A dataset element seen through the dataset accessors; used for the root
/// and for datasets stored under "DataSets".
template <class E>
class DataSetView : public ElementView<E>
{
public:
    using ElementView<E>::ElementView;

    ViewOf<BAM::ExternalResources, E> ExternalResources() const
    {
        return TypedChild<BAM::ExternalResources>(*this->element_, "ExternalResources");
    }
    ViewOf<BAM::Filters, E> Filters() const { return TypedChild<BAM::Filters>(*this->element_, "Filters"); }
    ViewOf<DataSetMetadata, E> Metadata() const
    {
        return TypedChild<DataSetMetadata>(*this->element_, "DataSetMetadata");
    }
    SubDataSetsView<E> SubDataSets() const;

    void operator+=(const DataSetElement& other) const { MergeDataSet(*this->element_, other); }
    void operator+=(const ElementView<const DataSetElement>& other) const
    {
        MergeDataSet(*this->element_, other.Element());
    }
};

}  // namespace internal

/// The root of a dataset. Its type is the local name of its label: a dataset
/// read from XML is always a DataSetBase whose label is the file's root tag.
/// Besides the element it holds the namespace registry of its document.
class DataSetBase : public internal::StrictEntityType
{
public:
    using View = internal::DataSetView<internal::DataSetElement>;
    using ConstView = internal::DataSetView<const internal::DataSetElement>;

    /// A generic "DataSet" (meta type "Quorin.DataSet.DataSet").
    DataSetBase();
    DataSetBase(const std::string& metaType, const std::string& label, XsdSchema schema);
    /// Copies the element tree and the registry.
    DataSetBase(const DataSetBase&) = default;
    ~DataSetBase() override;

    // Read-only accessors give an empty element when the child is missing;
    // modifying accessors append the missing child first.
    BAM::ExternalResources::ConstView ExternalResources() const { return ConstView{*this}.ExternalResources(); }
    BAM::ExternalResources::View ExternalResources() { return View{*this}.ExternalResources(); }
    BAM::Filters::ConstView Filters() const { return ConstView{*this}.Filters(); }
    BAM::Filters::View Filters() { return View{*this}.Filters(); }
    DataSetMetadata::ConstView Metadata() const { return ConstView{*this}.Metadata(); }
    DataSetMetadata::View Metadata() { return View{*this}.Metadata(); }
    internal::SubDataSetsView<const internal::DataSetElement> SubDataSets() const;
    internal::SubDataSetsView<internal::DataSetElement> SubDataSets();

    /// See internal::MergeDataSet.
    DataSetBase& operator+=(const internal::DataSetElement& other)
    {
        internal::MergeDataSet(*this, other);
        return *this;
    }
    DataSetBase& operator+=(const internal::ElementView<const internal::DataSetElement>& other)
    {
        return *this += other.Element();
    }

    const XsdSchemaRegistry& Namespaces() const { return registry_; }
    XsdSchemaRegistry& Namespaces() { return registry_; }

private:
    XsdSchemaRegistry registry_;
};

/// The datasets merged into a dataset, each a copy of its element tree.
class SubDataSets : public internal::DataSetListElement<DataSetBase>
{
public:
    using View = internal::SubDataSetsView<internal::DataSetElement>;
    using ConstView = internal::SubDataSetsView<const internal::DataSetElement>;

    SubDataSets();
    ~SubDataSets() override;

    SubDataSets& operator+=(const internal::DataSetElement& dataset)
    {
        View{*this} += dataset;
        return *this;
    }
};

namespace internal {

template <class E>
SubDataSetsView<E> DataSetView<E>::SubDataSets() const
{
    return TypedChild<BAM::SubDataSets>(*this->element_, "DataSets");
}

}  // namespace internal

inline internal::SubDataSetsView<const internal::DataSetElement> DataSetBase::SubDataSets() const
{
    return ConstView{*this}.SubDataSets();
}

inline internal::SubDataSetsView<internal::DataSetElement> DataSetBase::SubDataSets()
{
    return View{*this}.SubDataSets();
}

}  // namespace BAM
}  // namespace Quorin
