#pragma once

#include <string>

#include "quorin/bam/dataset/DataSetListElement.h"
#include "quorin/bam/dataset/EntityTypes.h"

namespace Quorin {
namespace BAM {

/// An index file that belongs to an external resource.
class FileIndex : public internal::InputOutputDataType
{
public:
    using View = internal::ElementView<internal::DataSetElement>;
    using ConstView = internal::ElementView<const internal::DataSetElement>;

    FileIndex(const std::string& metaType, const std::string& resourceId);
    ~FileIndex() override;
};

class FileIndices : public internal::DataSetListElement<FileIndex>
{
public:
    FileIndices();
    ~FileIndices() override;
};

}  // namespace BAM
}  // namespace Quorin
