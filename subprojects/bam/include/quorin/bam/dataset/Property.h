#pragma once

#include <string>

#include "quorin/bam/dataset/DataSetListElement.h"

namespace Quorin {
namespace BAM {

namespace internal {

template <class E>
class PropertyView : public ElementView<E>
{
public:
    using ElementView<E>::ElementView;

    /// The attribute texts; empty when the attribute is absent.
    const std::string& Name() const { return this->element_->Attribute("Name"); }
    const std::string& Value() const { return this->element_->Attribute("Value"); }
    const std::string& Operator() const { return this->element_->Attribute("Operator"); }
};

}  // namespace internal

/// One filter condition: attributes "Name", "Value" and "Operator".
class Property : public internal::DataSetElement
{
public:
    using View = internal::PropertyView<internal::DataSetElement>;
    using ConstView = internal::PropertyView<const internal::DataSetElement>;

    Property(const std::string& name, const std::string& value, const std::string& op);
    ~Property() override;

    const std::string& Name() const { return Attribute("Name"); }
    const std::string& Value() const { return Attribute("Value"); }
    const std::string& Operator() const { return Attribute("Operator"); }
};

/// The list of a filter's properties.
class Properties : public internal::DataSetListElement<Property>
{
public:
    Properties();
    ~Properties() override;
};

}  // namespace BAM
}  // namespace Quorin
