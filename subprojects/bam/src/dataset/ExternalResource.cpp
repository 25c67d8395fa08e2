/*
 * Builds external resource elements and keeps resource lists free of repeated "ResourceId" values.
 * AddResource adds one resource unless its id is already listed. MergeResources adds those
 * resources of another list whose ids are new.
 */
#include "quorin/bam/dataset/ExternalResource.h"

#include <set>

#include "quorin/bam/file/BamInput.h"

namespace Quorin {
namespace BAM {

// A BAM input becomes a resource with the fixed subread meta type, using its file name as the
// resource id.
ExternalResource::ExternalResource(const BamInput& bam)
    : ExternalResource{"Quorin.SubreadFile.SubreadBamFile", bam.Filename()}
{
}

ExternalResource::ExternalResource(const std::string& metaType, const std::string& resourceId)
    : IndexedDataType{metaType, resourceId, "ExternalResource", XsdSchema::BASE_DATA_MODEL}
{
}

ExternalResource::~ExternalResource() = default;

ExternalResources::ExternalResources() : DataSetListElement{"ExternalResources", XsdSchema::BASE_DATA_MODEL} {}
ExternalResources::~ExternalResources() = default;

namespace internal {
namespace {

std::set<std::string> ResourceIds(const DataSetElement& resources)
{
    std::set<std::string> ids;
    for (const DataSetElement& resource : resources.Children())
        ids.insert(resource.Attribute("ResourceId"));
    return ids;
}

}  // namespace

void AddResource(DataSetElement& resources, const DataSetElement& resource)
{
    if (ResourceIds(resources).count(resource.Attribute("ResourceId")) > 0) return;
    const DataSetElement copy{resource};  // the resource may live inside the list
    resources.AddChild(copy);
}

void MergeResources(DataSetElement& resources, const DataSetElement& other)
{
    std::set<std::string> ids = ResourceIds(resources);
    // New resources are gathered first and added after the loop, so adding never disturbs the walk
    // over `other`, even when `other` is `resources` itself. In that case every id is already
    // known and nothing is added.
    std::vector<DataSetElement> added;
    for (const DataSetElement& resource : other.Children()) {
        // Among several with the same new id only the first is taken.
        if (ids.insert(resource.Attribute("ResourceId")).second) added.push_back(resource);
    }
    for (DataSetElement& resource : added)
        resources.AddChild(std::move(resource));
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
