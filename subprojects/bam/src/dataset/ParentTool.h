#pragma once

#include "quorin/bam/dataset/EntityTypes.h"

namespace Quorin {
namespace BAM {

/// The tool that made a dataset; carries only "Version".
class ParentTool : public internal::BaseEntityType
{
public:
    ParentTool();
    ~ParentTool() override;
};

}  // namespace BAM
}  // namespace Quorin
