/*
 * Defines the constructors of several small elements, each fixing its label and schema. FileIndex
 * derives from InputOutputDataType, so it gets a version, meta type, time-stamped name, fresh
 * unique id and resource id. ParentTool gets only a version.
 */
#include "ExtensionElement.h"
#include "quorin/bam/dataset/FileIndex.h"
#include "ParentTool.h"
#include "Provenance.h"

namespace Quorin {
namespace BAM {

FileIndex::FileIndex(const std::string& metaType, const std::string& resourceId)
    : InputOutputDataType{metaType, resourceId, "FileIndex", XsdSchema::BASE_DATA_MODEL}
{
}
FileIndex::~FileIndex() = default;

FileIndices::FileIndices() : DataSetListElement{"FileIndices", XsdSchema::BASE_DATA_MODEL} {}
FileIndices::~FileIndices() = default;

ExtensionElement::ExtensionElement() : DataSetElement{"ExtensionElement", XsdSchema::BASE_DATA_MODEL} {}
ExtensionElement::~ExtensionElement() = default;

Extensions::Extensions() : DataSetListElement{"Extensions", XsdSchema::BASE_DATA_MODEL} {}
Extensions::~Extensions() = default;

Provenance::Provenance() : DataSetElement{"Provenance", XsdSchema::DATASETS} {}
Provenance::~Provenance() = default;

ParentTool::ParentTool() : BaseEntityType{"ParentTool", XsdSchema::DATASETS} {}
ParentTool::~ParentTool() = default;

}  // namespace BAM
}  // namespace Quorin
