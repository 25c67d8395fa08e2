#pragma once

#include <string>

#include "quorin/bam/dataset/ElementView.h"

namespace Quorin {
namespace BAM {
namespace internal {

/// Merges `other`'s "TotalLength" and "NumRecords" into `metadata`: an empty
/// side takes the other's text; two numbers are added (64-bit); a text that
/// is not a whole decimal number, or a sum that would overflow, keeps the
/// existing text.
void MergeMetadata(DataSetElement& metadata, const DataSetElement& other);

template <class E>
class DataSetMetadataView : public ElementView<E>
{
public:
    using ElementView<E>::ElementView;

    /// The child texts; a modifiable view creates a missing child empty.
    decltype(auto) TotalLength() const { return this->element_->ChildText("TotalLength"); }
    decltype(auto) NumRecords() const { return this->element_->ChildText("NumRecords"); }

    void operator+=(const DataSetElement& other) const { MergeMetadata(*this->element_, other); }
    void operator+=(const ElementView<const DataSetElement>& other) const
    {
        MergeMetadata(*this->element_, other.Element());
    }
};

}  // namespace internal

/// Summary of a dataset: children "TotalLength" and "NumRecords".
class DataSetMetadata : public internal::DataSetElement
{
public:
    using View = internal::DataSetMetadataView<internal::DataSetElement>;
    using ConstView = internal::DataSetMetadataView<const internal::DataSetElement>;

    /// Both children present, with empty texts.
    DataSetMetadata();
    DataSetMetadata(const std::string& numRecords, const std::string& totalLength);
    ~DataSetMetadata() override;

    const std::string& TotalLength() const { return ChildText("TotalLength"); }
    std::string& TotalLength() { return ChildText("TotalLength"); }
    const std::string& NumRecords() const { return ChildText("NumRecords"); }
    std::string& NumRecords() { return ChildText("NumRecords"); }

    DataSetMetadata& operator+=(const internal::DataSetElement& other)
    {
        internal::MergeMetadata(*this, other);
        return *this;
    }
    DataSetMetadata& operator+=(const internal::ElementView<const internal::DataSetElement>& other)
    {
        return *this += other.Element();
    }
};

}  // namespace BAM
}  // namespace Quorin
