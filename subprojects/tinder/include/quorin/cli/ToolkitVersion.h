#pragma once

#include <string>
#include <tuple>

namespace Quorin {
namespace CLI {

/// The toolkit's own version, written into every tool contract.
std::string ToolkitVersion();
std::tuple<int, int, int> ToolkitVersionTriple();

}  // namespace CLI
}  // namespace Quorin
