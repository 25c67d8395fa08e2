#pragma once

#include <exception>
#include <functional>
#include <string>

namespace TestUtils {

// The message of the exception `fn` throws, or "<no exception>".
inline std::string ErrorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no exception>";
}

}  // namespace TestUtils
