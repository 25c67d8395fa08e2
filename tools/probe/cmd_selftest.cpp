#include "Probe.h"

#include <iostream>

// Echoes its arguments, one per line: a check that the probe itself works.
PROBE_COMMAND("echo", "ARGS...", [](const Probe::Args& args) {
    for (const auto& a : args)
        std::cout << a << '\n';
    return 0;
});
