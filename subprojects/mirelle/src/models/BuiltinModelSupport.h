#pragma once

// Pieces every compiled-in chemistry model shares beyond those of the model
// forms (FormSupport.h): the registration of a model class under its
// chemistry names.

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/consensus/ModelCreator.h>
#include <quorin/consensus/ModelKey.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/exception/ModelError.h>

#include "../forms/FormSupport.h"

namespace Quorin {
namespace Consensus {
namespace BuiltinModels {

using FormSupport::BuildSites;

// The one registration of a model class: constructed once, as a
// function-local static, by the model's Register function. A refused key
// throws, which leaves the static unconstructed so that a later call tries
// again; names registered before the refused one stay registered.
template <typename Model>
class Registrar
{
public:
    Registrar(const std::set<std::string>& chemistries, const ModelForm form)
    {
        for (const std::string& name : chemistries) {
            const ModelKey key{ModelOrigin::Compiled, form, name};
            if (!ModelRegistry::Register(key, std::make_unique<ModelCreatorImpl<Model>>()))
                throw Exception::DuplicateModel(name);
        }
    }
};

// Registers the model class under its chemistry names, once.
template <typename Model>
void RegisterModel(const std::set<std::string>& chemistries, const ModelForm form)
{
    static const Registrar<Model> registrar(chemistries, form);
    (void)registrar;
}

}  // namespace BuiltinModels
}  // namespace Consensus
}  // namespace Quorin
