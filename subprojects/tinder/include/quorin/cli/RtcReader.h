#pragma once

#include <istream>
#include <memory>

#include <quorin/cli/Interface.h>
#include <quorin/cli/Results.h>

namespace Quorin {
namespace CLI {
namespace ToolContract {

namespace internal {
struct RtcReaderPrivate;
}

/// Reads a resolved tool contract, the workflow engine's JSON answer to the
/// tool contract, into Results for an interface with the tool contract
/// enabled.
class RtcReader
{
public:
    explicit RtcReader(const Interface& interface);
    RtcReader(const RtcReader&) = delete;
    RtcReader& operator=(const RtcReader&) = delete;
    ~RtcReader();

    Results Read(std::istream& in) const;

private:
    std::unique_ptr<internal::RtcReaderPrivate> d_;
};

}  // namespace ToolContract
}  // namespace CLI
}  // namespace Quorin
