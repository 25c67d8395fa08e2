#pragma once

// Errors of the model registry and of model files.

#include <stdexcept>
#include <string>

namespace Quorin {
namespace Exception {

class ModelError : public std::runtime_error
{
public:
    explicit ModelError(const std::string& msg) : std::runtime_error(msg) {}
};

class ChemistryNotFound : public ModelError
{
public:
    explicit ChemistryNotFound(const std::string& chemistry)
        : ModelError("chemistry not found: '" + chemistry + "'")
    {
    }
};

class DuplicateModel : public ModelError
{
public:
    explicit DuplicateModel(const std::string& chemistry) : ModelError("duplicate model: '" + chemistry + "'") {}
};

class MalformedModelFile : public ModelError
{
public:
    MalformedModelFile() : ModelError("malformed model!") {}
};

// A model, form or origin name that cannot be parsed. Not a ModelError: a
// bad request is the caller's fault, not the model's.
class ModelNamingError : public std::runtime_error
{
public:
    explicit ModelNamingError(const std::string& msg) : std::runtime_error(msg) {}
};

}  // namespace Exception
}  // namespace Quorin
