#pragma once

#include <string>

namespace Quorin {
namespace CLI {

/// A positional argument: its name ("guide"), help text ("Guide file.") and
/// the placeholder shown in help ("GUIDE"; the name when left empty).
struct PositionalArg
{
    std::string name;
    std::string description;
    std::string syntax;
};

}  // namespace CLI
}  // namespace Quorin
