#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <quorin/cli/Interface.h>
#include <quorin/cli/Results.h>

namespace Quorin {
namespace CLI {

/// A program's run body: takes the parsed results, returns the exit status.
using RunBody = std::function<int(const Results&)>;

/// The way into a program: parses the arguments (or the resolved tool
/// contract they name), answers help, version and tool-contract requests
/// itself (status 0), and otherwise returns the run body's status. Catches
/// nothing.
int Run(int argc, char* argv[], const Interface& interface, const RunBody& body);

/// Writes the help text and a line end, and flushes.
void PrintHelp(const Interface& interface, std::ostream& out);
/// Writes "<name> <version>" and a line end, and flushes.
void PrintVersion(const Interface& interface, std::ostream& out);

/// For main: runs `work` (building the interface and calling Run). An error
/// that escapes before the run body has hooked the fatal handlers (a bad
/// option, a bad log level, a bad input) is printed on standard error and
/// gives status 1; once the handlers are hooked, an escaping error ends the
/// process through the terminate handler, which logs it.
int GuardMain(const std::function<int()>& work);

namespace internal {

int DispatchRun(const std::vector<std::string>& arguments, const Interface& interface,
                const RunBody& body);

}  // namespace internal

}  // namespace CLI
}  // namespace Quorin
