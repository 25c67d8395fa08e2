#pragma once

#include <stdexcept>
#include <string>

namespace BamTest {

// The message of the std::runtime_error that `f` throws, or a marker text
// when it throws none, so that tests can compare messages in tables.
template <typename F>
std::string RuntimeMessage(F&& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no runtime_error>";
}

}  // namespace BamTest
