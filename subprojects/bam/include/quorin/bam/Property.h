#pragma once

#include <string>

#include "quorin/bam/DataSetListElement.h"

namespace Quorin {
namespace BAM {

/// One filter condition: attributes "Name", "Value" and "Operator".
class Property : public internal::DataSetElement
{
public:
    using View = internal::ElementView<internal::DataSetElement>;
    using ConstView = internal::ElementView<const internal::DataSetElement>;

    Property(const std::string& name, const std::string& value, const std::string& op);
    ~Property() override;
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
