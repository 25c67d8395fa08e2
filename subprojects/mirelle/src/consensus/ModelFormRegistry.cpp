/*
 * Keeps one process-wide map from each ModelForm to its creator: Register keeps the first creator
 * for a form and returns false for later ones, and Find returns null for a form that has none.
 */
#include <quorin/consensus/ModelFormRegistry.h>

namespace Quorin {
namespace Consensus {

std::map<ModelForm, const ModelFormCreator*>& ModelFormRegistry::MutableForms()
{
    // A function-local static is built on its first call, so registrations made during static
    // initialization in other files find the map ready.
    static std::map<ModelForm, const ModelFormCreator*> forms;
    return forms;
}

const std::map<ModelForm, const ModelFormCreator*>& ModelFormRegistry::Forms() { return MutableForms(); }

bool ModelFormRegistry::Register(ModelForm form, const ModelFormCreator* creator)
{
    return MutableForms().emplace(form, creator).second;
}

const ModelFormCreator* ModelFormRegistry::Find(ModelForm form)
{
    const auto found = Forms().find(form);
    return found == Forms().end() ? nullptr : found->second;
}

}  // namespace Consensus
}  // namespace Quorin
