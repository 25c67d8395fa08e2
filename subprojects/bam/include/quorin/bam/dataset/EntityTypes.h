#pragma once

#include <string>

#include "quorin/bam/dataset/DataSetElement.h"

namespace Quorin {
namespace BAM {
namespace internal {

/// The layers of attributes that datasets and resources carry. None of them
/// adds data: everything lands in the element's attribute map, so an entity
/// read from XML and one built in memory look alike.

/// Adds "Version", the current element format version.
class BaseEntityType : public DataSetElement
{
public:
    BaseEntityType(const std::string& label, XsdSchema schema);
    ~BaseEntityType() override;
};

class DataEntityType : public BaseEntityType
{
public:
    DataEntityType(const std::string& label, XsdSchema schema);
    ~DataEntityType() override;
};

/// Adds "MetaType", a fresh "TimeStampedName" (the lowered meta type with
/// '.' as '_', a hyphen and the UTC time) and a fresh random "UniqueId".
/// Throws the random device's error when no identifier can be drawn.
class StrictEntityType : public BaseEntityType
{
public:
    StrictEntityType(const std::string& metaType, const std::string& label, XsdSchema schema);
    ~StrictEntityType() override;
};

/// Adds "ResourceId".
class InputOutputDataType : public StrictEntityType
{
public:
    InputOutputDataType(const std::string& metaType, const std::string& resourceId, const std::string& label,
                        XsdSchema schema);
    ~InputOutputDataType() override;
};

class IndexedDataType : public InputOutputDataType
{
public:
    IndexedDataType(const std::string& metaType, const std::string& resourceId, const std::string& label,
                    XsdSchema schema);
    ~IndexedDataType() override;
};

/// The version written into new entities ("3.0.1").
const std::string& CurrentElementVersion();

/// A new random version-4 UUID in its 36-character lower-case form, drawn
/// from /dev/urandom. Throws the random device's error (std::runtime_error)
/// when the device cannot be opened or read.
std::string MakeUniqueId();

/// "TimeStampedName" for a meta type at the current time.
std::string MakeTimeStampedName(const std::string& metaType);

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
