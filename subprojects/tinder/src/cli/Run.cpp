/*
 * Runs a program's main: it turns argv into strings, parses them against the Interface, and takes
 * exactly one path. That path prints help, prints the version, prints the tool contract, runs the
 * body on values from a resolved contract file, or runs the body on the parsed values. GuardMain
 * turns an escaping exception into a message on stderr and status 1, unless fatal handlers are
 * hooked.
 */
#include <quorin/cli/Run.h>

#include <exception>
#include <fstream>
#include <iostream>

#include <quorin/cli/JsonPrinter.h>
#include <quorin/cli/Parser.h>
#include <quorin/cli/RtcReader.h>

#include "cli/Help.h"
#include "logging/FatalHandlersState.h"

namespace Quorin {
namespace CLI {

int Run(const int argc, char* argv[], const Interface& interface, const RunBody& body)
{
    std::vector<std::string> arguments;
    // argv[0] is kept, so the parser sees the program name first.
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return internal::DispatchRun(arguments, interface, body);
}

void PrintHelp(const Interface& interface, std::ostream& out)
{
    out << internal::FormatHelp(interface) << std::endl;
}

void PrintVersion(const Interface& interface, std::ostream& out)
{
    out << interface.ApplicationName() << ' ' << interface.ApplicationVersion() << std::endl;
}

int GuardMain(const std::function<int()>& work)
{
    try {
        return work();
    } catch (const std::exception& e) {
        // Calling terminate inside the catch keeps the caught exception current, so the hooked
        // terminate handler can log it.
        if (Logging::internal::FatalHandlersHooked()) std::terminate();
        // Flushed first, so that earlier normal output comes before the error text.
        std::cout.flush();
        std::cerr << e.what() << std::endl;
    } catch (...) {
        if (Logging::internal::FatalHandlersHooked()) std::terminate();
        std::cout.flush();
        std::cerr << "unknown error" << std::endl;
    }
    return 1;
}

namespace internal {

namespace {

bool Asked(const Results& results, const Option& option)
{
    const auto& value = results[option.ToJson().at("id").get<std::string>()];
    // Only a boolean true counts; a missing id reads as null and gives false.
    return value.is_boolean() && value.get<bool>();
}

}  // namespace

int DispatchRun(const std::vector<std::string>& arguments, const Interface& interface,
                const RunBody& body)
{
    Parser parser{interface};
    const Results results = parser.Parse(arguments);

    // Help wins over version and over the contract when several are asked for.
    if (interface.HasHelpOptionRegistered() && Asked(results, interface.HelpOption())) {
        PrintHelp(interface, std::cout);
        return 0;
    }
    if (interface.HasVersionOptionRegistered() && Asked(results, interface.VersionOption())) {
        PrintVersion(interface, std::cout);
        return 0;
    }
    if (interface.IsToolContractEnabled()) {
        const auto& emit = results["emit_tc"];
        if (emit.is_boolean() && emit.get<bool>()) {
            ToolContract::JsonPrinter::Print(interface, std::cout, 4);
            std::cout.flush();
            return 0;
        }
        const auto& path = results["rtc_provided"];
        // A path that is empty or cannot be opened falls through to the command-line values
        // without any error.
        if (path.is_string() && !path.get_ref<const std::string&>().empty()) {
            std::ifstream in{path.get<std::string>()};
            if (in) {
                // The contract's values replace the parsed ones completely; nothing from the
                // command line is merged in.
                const Results fromContract = ToolContract::RtcReader{interface}.Read(in);
                return body(fromContract);
            }
        }
    }
    return body(results);
}

}  // namespace internal

}  // namespace CLI
}  // namespace Quorin
