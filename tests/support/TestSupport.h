#pragma once

#include <string>
#include <vector>

#include <quorin/cli/Interface.h>
#include <quorin/cli/Parser.h>
#include <quorin/cli/Results.h>

namespace TarselTest {

// Parses a command line (without the program name) against an interface.
inline Quorin::CLI::Results Parse(const Quorin::CLI::Interface& interface,
                                  std::vector<std::string> args)
{
    args.insert(args.begin(), interface.ApplicationName());
    Quorin::CLI::Parser parser{interface};
    return parser.Parse(args);
}

}  // namespace TarselTest
