// The command-line parser: the input is an argument vector, arguments
// separated by NUL bytes; its first byte picks tarsel's or tarselgc's
// interface. The parsed options then go where the run body takes them.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Quorin;
    FuzzSupport::QuietLogging();
    if (size == 0) return 0;
    const CLI::Interface& interface = FuzzSupport::ProgramInterface(data[0]);

    std::vector<std::string> arguments{data[0] & 1 ? "tarselgc" : "tarsel"};
    for (const std::string& piece : FuzzSupport::SplitAt(FuzzSupport::Text(data + 1, size - 1), '\0'))
        arguments.push_back(piece);
    FuzzSupport::Refusable([&] {
        CLI::Parser parser{interface};
        FuzzSupport::UseProgramOptions(parser.Parse(arguments));
    });
    return 0;
}
