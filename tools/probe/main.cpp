/*
 * Keeps a name-sorted table of probe commands and runs the one named by the first argument with
 * the remaining arguments, giving exit 1 for usage errors and exit 2 for an uncaught
 * std::exception.
 */
#include "Probe.h"

#include <exception>
#include <iostream>
#include <map>
#include <utility>

namespace Probe {
namespace {

struct Entry
{
    std::string usage;
    Command command;
};

std::map<std::string, Entry>& Commands()
{
    // A function-local static is built on first call, so it is ready whenever first used, even
    // from other files' static initializers.
    static std::map<std::string, Entry> commands;
    return commands;
}

int Usage()
{
    std::cerr << "usage: tarsel-probe COMMAND [ARGS...]\n\ncommands:\n";
    for (const auto& [name, entry] : Commands())
        std::cerr << "  " << name << ' ' << entry.usage << '\n';
    return 1;
}

}  // namespace

bool Register(const std::string& name, const std::string& usage, Command command)
{
    // emplace keeps an existing entry, so a duplicate name leaves the first command registered.
    Commands().emplace(name, Entry{usage, std::move(command)});
    return true;
}

}  // namespace Probe

int main(int argc, char* argv[])
{
    if (argc < 2) return Probe::Usage();
    const auto found = Probe::Commands().find(argv[1]);
    if (found == Probe::Commands().end()) {
        std::cerr << "tarsel-probe: unknown command '" << argv[1] << "'\n";
        return Probe::Usage();
    }
    const Probe::Args args(argv + 2, argv + argc);
    try {
        return found->second.command(args);
    } catch (const std::exception& e) {
        // Flushing stdout first puts the command's partial output before the error message.
        std::cout.flush();
        std::cerr << e.what() << '\n';
        return 2;
    }
}
