#pragma once

#include <stdexcept>
#include <string>

namespace Quorin {
namespace Exception {

// A read whose mutation score went infinite; its evaluator is already
// invalidated when this is thrown.
class InvalidEvaluatorException : public std::runtime_error
{
public:
    explicit InvalidEvaluatorException(const std::string& msg) : std::runtime_error(msg) {}
};

}  // namespace Exception
}  // namespace Quorin
