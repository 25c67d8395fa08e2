#pragma once

// Maps a model form to the object that turns a parsed model file into a
// ModelCreator of that form.

#include <map>

#include <quorin/consensus/ModelKey.h>

namespace Quorin {
namespace Consensus {

class ModelFormCreator;

class ModelFormRegistry
{
public:
    // false (and nothing changed) when the form is already registered. The
    // registry does not own the creator.
    static bool Register(ModelForm form, const ModelFormCreator* creator);
    // The creator of a form, or null.
    static const ModelFormCreator* Find(ModelForm form);
    static const std::map<ModelForm, const ModelFormCreator*>& Forms();

private:
    static std::map<ModelForm, const ModelFormCreator*>& MutableForms();
};

}  // namespace Consensus
}  // namespace Quorin
