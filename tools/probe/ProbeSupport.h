#pragma once

// Argument parsing and model lookup that several probe subcommands share.

#include <cstddef>
#include <cstdint>
#include <string>

#include <quorin/consensus/Mutation.h>

#include "Probe.h"

namespace Probe {

// Throws "usage: USAGE".
[[noreturn]] void UsageError(const std::string& usage);

// Throws "usage: USAGE" unless there are exactly `count` arguments.
void RequireArgs(const Args& args, std::size_t count, const std::string& usage);

// A non-negative decimal number (digits only); `what` names it in the error.
uint64_t ParseCount(const std::string& text, const std::string& what);

// D:start:len, I:start:BASES or S:start:BASES.
Quorin::Consensus::Mutation ParseMutation(const std::string& text);

// The registry key of a model: "builtin:CHEMISTRY" names the compiled-in
// model of that chemistry; anything else is a model file, loaded here, and
// the key it registered is returned. Registers the built-in models first.
std::string ModelKeyFor(const std::string& model);

}  // namespace Probe
