#pragma once

#include <fstream>
#include <iterator>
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

// A file's bytes, and a file made of bytes.
inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in{path, std::ios::binary};
    if (!in)
        throw std::runtime_error{"cannot read " + path};
    return std::string{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out{path, std::ios::binary | std::ios::trunc};
    if (!(out << bytes))
        throw std::runtime_error{"cannot write " + path};
}

}  // namespace BamTest
