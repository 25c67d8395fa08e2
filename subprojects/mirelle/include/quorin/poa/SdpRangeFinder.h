#pragma once

#include <quorin/poa/RangeFinder.h>

namespace Quorin {
namespace Poa {

// Anchors: the best chain of 6-letter seeds between consensus and read.
class SdpRangeFinder : public detail::SdpRangeFinder
{
public:
    ~SdpRangeFinder() override;
    std::vector<SeedAnchor> CollectAnchors(const std::string& consensus,
                                           const std::string& read) override;
};

}  // namespace Poa
}  // namespace Quorin
