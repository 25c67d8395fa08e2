// Resolved tool contracts: the JSON the workflow engine hands either program,
// read against the program's interface (first byte: tarsel or tarselgc), the
// options then used as the run body uses them.

#include <sstream>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Quorin;
    FuzzSupport::QuietLogging();
    if (size == 0) return 0;
    const CLI::Interface& interface = FuzzSupport::ProgramInterface(data[0]);

    FuzzSupport::Refusable([&] {
        std::istringstream in{FuzzSupport::Text(data + 1, size - 1)};
        FuzzSupport::UseProgramOptions(CLI::ToolContract::RtcReader{interface}.Read(in));
    });
    return 0;
}
