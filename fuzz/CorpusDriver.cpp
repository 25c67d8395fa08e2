// Runs a fuzz target once on every file named on the command line, or found
// in a directory named there, without libFuzzer: each committed corpus input
// becomes a regression test for an ordinary (sanitizer) build. A fault ends
// the process; the name of the file that caused it is printed first.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

// Under AddressSanitizer, an allocation of 2 GiB or more is a fault, as it is
// to the fuzzers (-malloc_limit_mb=2048).
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=2047"; }

int main(int argc, char* argv[])
{
    namespace fs = std::filesystem;
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg{argv[i]};
        if (fs::is_directory(arg)) {
            for (const auto& entry : fs::directory_iterator{arg})
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else {
            inputs.push_back(arg);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR_OR_FILE...\n(no inputs found)\n", argv[0]);
        return 1;
    }

    for (const fs::path& input : inputs) {
        std::ifstream in{input, std::ios::binary};
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.eof() && !in) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 1;
        }
        std::fprintf(stderr, "running %s\n", input.c_str());
        // An exactly sized copy, as libFuzzer hands inputs over, so that a
        // read behind the input is caught.
        const std::unique_ptr<uint8_t[]> data{new uint8_t[bytes.empty() ? 1 : bytes.size()]};
        std::copy(bytes.begin(), bytes.end(), data.get());
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
    }
    std::printf("%zu inputs passed\n", inputs.size());
    return 0;
}
