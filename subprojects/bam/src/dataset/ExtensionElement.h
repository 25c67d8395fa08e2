/*
 * Declares the extension element, labelled "ExtensionElement", and Extensions, a list element
 * labelled "Extensions" that holds such elements. Their constructors are defined in
 * SmallElements.cpp.
 */
#pragma once

#include "quorin/bam/dataset/DataSetListElement.h"

namespace Quorin {
namespace BAM {

class ExtensionElement : public internal::DataSetElement
{
public:
    using View = internal::ElementView<internal::DataSetElement>;
    using ConstView = internal::ElementView<const internal::DataSetElement>;

    ExtensionElement();
    ~ExtensionElement() override;
};

class Extensions : public internal::DataSetListElement<ExtensionElement>
{
public:
    Extensions();
    ~Extensions() override;
};

}  // namespace BAM
}  // namespace Quorin
