#pragma once

#include <memory>
#include <string>
#include <vector>

#include <quorin/cli/Interface.h>
#include <quorin/cli/Results.h>

namespace Quorin {
namespace CLI {

namespace internal {
struct ParserPrivate;
}

/// Turns an argument vector (program name first) into Results for an
/// interface. Long names follow "--", one-character names "-" (and may be
/// clustered); "--" ends the options. Prints nothing; throws on the first
/// error.
class Parser
{
public:
    explicit Parser(const Interface& interface);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    ~Parser();

    Results Parse(const std::vector<std::string>& arguments);

private:
    std::unique_ptr<internal::ParserPrivate> d_;
};

}  // namespace CLI
}  // namespace Quorin
