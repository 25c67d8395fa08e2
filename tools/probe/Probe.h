#pragma once

// tarsel-probe: a thin shell view of the libraries for checking behaviour
// from outside. Each cmd_*.cpp file registers its subcommands with
// PROBE_COMMAND; results go to standard output, and an exception that leaves
// a subcommand prints its message on standard error with exit status 2.

#include <functional>
#include <string>
#include <vector>

namespace Probe {

using Args = std::vector<std::string>;  // the arguments after the subcommand
using Command = std::function<int(const Args&)>;

bool Register(const std::string& name, const std::string& usage, Command command);

}  // namespace Probe

#define PROBE_CONCAT_INNER(a, b) a##b
#define PROBE_CONCAT(a, b) PROBE_CONCAT_INNER(a, b)
#define PROBE_COMMAND(name, usage, fn) \
    static const bool PROBE_CONCAT(probeRegistered_, __LINE__) = ::Probe::Register(name, usage, fn)
