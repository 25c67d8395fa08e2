#pragma once

#include <stdexcept>
#include <string>

namespace BamTest {

// The message of the std::runtime_error that `f` throws, or `none` when it
// throws none, so that tests can compare messages in tables.
template <typename F>
std::string RuntimeMessage(F&& f, const std::string& none = "<no runtime_error>")
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return none;
}

}  // namespace BamTest
