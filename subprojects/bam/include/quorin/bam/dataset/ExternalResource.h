#pragma once

#include <string>

#include "quorin/bam/dataset/DataSetListElement.h"
#include "quorin/bam/dataset/EntityTypes.h"
#include "quorin/bam/dataset/FileIndex.h"

namespace Quorin {
namespace BAM {

class BamInput;
class ExternalResources;

namespace internal {

/// Appends a copy of `resource` unless the list already holds a resource
/// with the same "ResourceId" text (exact comparison; absent counts as empty).
void AddResource(DataSetElement& resources, const DataSetElement& resource);
/// Adds every resource of `other` whose id is new, in order.
void MergeResources(DataSetElement& resources, const DataSetElement& other);

template <class E>
class ExternalResourcesView;

template <class E>
class ExternalResourceView : public ElementView<E>
{
public:
    using ElementView<E>::ElementView;

    /// The resources nested in this one (an empty list when there are none).
    ExternalResourcesView<E> ExternalResources() const;
    /// The index files of this resource.
    ViewOf<BAM::FileIndices, E> FileIndices() const
    {
        return TypedChild<BAM::FileIndices>(*this->element_, "FileIndices");
    }
};

template <class E>
class ExternalResourcesView : public ListView<ExternalResourceView<E>, E>
{
public:
    using ListView<ExternalResourceView<E>, E>::ListView;

    /// Appends a copy of the resource unless its "ResourceId" is listed.
    void Add(const DataSetElement& resource) const { AddResource(*this->element_, resource); }
    void operator+=(const DataSetElement& other) const { MergeResources(*this->element_, other); }
    void operator+=(const ElementView<const DataSetElement>& other) const
    {
        MergeResources(*this->element_, other.Element());
    }
};

}  // namespace internal

/// A data file of a dataset: "MetaType" tells its kind and "ResourceId" its
/// path (relative paths are resolved by the dataset document).
class ExternalResource : public internal::IndexedDataType
{
public:
    using View = internal::ExternalResourceView<internal::DataSetElement>;
    using ConstView = internal::ExternalResourceView<const internal::DataSetElement>;

    /// A subread BAM resource named exactly as the file was opened.
    explicit ExternalResource(const BamInput& bam);
    ExternalResource(const std::string& metaType, const std::string& resourceId);
    ~ExternalResource() override;

    internal::ExternalResourcesView<const internal::DataSetElement> ExternalResources() const;
    internal::ExternalResourcesView<internal::DataSetElement> ExternalResources();
};

/// A list of external resources in which every "ResourceId" occurs once.
class ExternalResources : public internal::DataSetListElement<ExternalResource>
{
public:
    using View = internal::ExternalResourcesView<internal::DataSetElement>;
    using ConstView = internal::ExternalResourcesView<const internal::DataSetElement>;

    ExternalResources();
    ~ExternalResources() override;

    /// Appends a copy of the resource unless its "ResourceId" is listed.
    void Add(const internal::DataSetElement& resource) { internal::AddResource(*this, resource); }

    ExternalResources& operator+=(const internal::DataSetElement& other)
    {
        internal::MergeResources(*this, other);
        return *this;
    }
    ExternalResources& operator+=(const internal::ElementView<const internal::DataSetElement>& other)
    {
        return *this += other.Element();
    }
};

namespace internal {

template <class E>
ExternalResourcesView<E> ExternalResourceView<E>::ExternalResources() const
{
    return TypedChild<BAM::ExternalResources>(*this->element_, "ExternalResources");
}

}  // namespace internal

inline internal::ExternalResourcesView<const internal::DataSetElement> ExternalResource::ExternalResources() const
{
    return ConstView{*this}.ExternalResources();
}

inline internal::ExternalResourcesView<internal::DataSetElement> ExternalResource::ExternalResources()
{
    return View{*this}.ExternalResources();
}

}  // namespace BAM
}  // namespace Quorin
