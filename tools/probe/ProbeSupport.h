#pragma once

// Argument parsing and model lookup that several probe subcommands share.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <quorin/consensus/Mutation.h>

#include "Probe.h"

namespace Probe {

// Throws "usage: USAGE".
[[noreturn]] void UsageError(const std::string& usage);

// Throws "usage: USAGE" unless there are exactly `count` arguments.
void RequireArgs(const Args& args, std::size_t count, const std::string& usage);

// A non-negative decimal number (digits only); `what` names it in the error.
uint64_t ParseCount(const std::string& text, const std::string& what);

// A whole decimal number (int) or a floating-point one (float, double): the
// whole text must be the number; `what` names it in the error.
template <typename T>
T ParseNumber(const std::string& text, const std::string& what);

// D:start:len, I:start:BASES or S:start:BASES.
Quorin::Consensus::Mutation ParseMutation(const std::string& text);

// "--name value" options, only the names in `known` and each at most once;
// every other argument is positional. A malformed or missing option is a
// usage error.
class Options
{
public:
    Options(const Args& args, const std::set<std::string>& known, const std::string& usage);

    // The value of a required option.
    const std::string& Get(const std::string& name) const;
    // The value of an optional one.
    std::optional<std::string> Find(const std::string& name) const;

    std::vector<std::string> positional;

private:
    std::map<std::string, std::string> named_;
    std::string usage_;
};

// The registry key of a model: "builtin:CHEMISTRY" names the compiled-in
// model of that chemistry; anything else is a model file, loaded here, and
// the key it registered is returned. Registers the built-in models first.
std::string ModelKeyFor(const std::string& model);

}  // namespace Probe
