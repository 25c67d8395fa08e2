#pragma once

#include "quorin/bam/dataset/DataSetElement.h"

namespace Quorin {
namespace BAM {

/// Where a dataset came from.
class Provenance : public internal::DataSetElement
{
public:
    Provenance();
    ~Provenance() override;
};

}  // namespace BAM
}  // namespace Quorin
