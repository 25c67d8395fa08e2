/*
 * Converts model origins and forms to and from their text names, and gives ModelKey its text form
 * "chemistry::form::origin", its ordering and its equality. Parsing looks names up in tables and
 * throws ModelNamingError for an unknown name. Formatting uses switches and throws runtime_error
 * for a value outside the enumerators. ParseModelKey inverts ToString, so the text of a key parses
 * back to an equal key.
 */
#include <quorin/consensus/ModelKey.h>

#include <map>
#include <stdexcept>
#include <tuple>

#include <quorin/exception/ModelError.h>

namespace Quorin {
namespace Consensus {
namespace {

const std::map<std::string, ModelOrigin>& OriginTable()
{
    // Built once on first use; the initialization of a local static is thread-safe from C++11 on.
    static const std::map<std::string, ModelOrigin> table{{"Compiled", ModelOrigin::Compiled},
                                                          {"Bundled", ModelOrigin::Bundled},
                                                          {"FromFile", ModelOrigin::FromFile}};
    return table;
}

const std::map<std::string, ModelForm>& FormTable()
{
    static const std::map<std::string, ModelForm> table{{"Marginal", ModelForm::Marginal},
                                                        {"Snr", ModelForm::Snr},
                                                        {"PwSnrA", ModelForm::PwSnrA},
                                                        {"PwSnr", ModelForm::PwSnr}};
    return table;
}

}  // namespace

std::string ModelOriginText(ModelOrigin origin)
{
    switch (origin) {
        case ModelOrigin::Compiled:
            return "Compiled";
        case ModelOrigin::Bundled:
            return "Bundled";
        case ModelOrigin::FromFile:
            return "FromFile";
    }
    // Reached only for a value cast from outside the enumerators.
    throw std::runtime_error("invalid model origin!");
}

std::string ModelFormText(ModelForm form)
{
    switch (form) {
        case ModelForm::Marginal:
            return "Marginal";
        case ModelForm::Snr:
            return "Snr";
        case ModelForm::PwSnrA:
            return "PwSnrA";
        case ModelForm::PwSnr:
            return "PwSnr";
    }
    throw std::runtime_error("invalid model form!");
}

ModelOrigin ParseModelOrigin(const std::string& text)
{
    const auto found = OriginTable().find(text);
    if (found == OriginTable().end())
        throw Exception::ModelNamingError("invalid model origin: " + text);
    return found->second;
}

ModelForm ParseModelForm(const std::string& text)
{
    const auto found = FormTable().find(text);
    if (found == FormTable().end()) throw Exception::ModelNamingError("invalid model form: " + text);
    return found->second;
}

std::string ModelKey::ToString() const
{
    // For example, chemistry "X" with form Snr and origin Bundled gives "X::Snr::Bundled".
    return Chemistry + "::" + ModelFormText(Form) + "::" + ModelOriginText(Origin);
}

bool ModelKey::operator<(const ModelKey& other) const
{
    // Orders by chemistry, then form, then origin, so a std::map of keys keeps each chemistry's
    // models together.
    return std::tie(Chemistry, Form, Origin) < std::tie(other.Chemistry, other.Form, other.Origin);
}

bool ModelKey::operator==(const ModelKey& other) const
{
    return Chemistry == other.Chemistry && Form == other.Form && Origin == other.Origin;
}

std::ostream& operator<<(std::ostream& os, const ModelKey& key) { return os << key.ToString(); }

ModelKey ParseModelKey(const std::string& text)
{
    // Splits at the first two "::". For "C::PwSnr::FromFile": first is 1 and second is 8, the form
    // is the 5 characters from index 3, "PwSnr", and the origin is "FromFile". A chemistry cannot
    // contain "::", an empty chemistry is accepted, and any extra "::" ends up in the origin text
    // and fails there.
    const size_t first = text.find("::");
    if (first == std::string::npos) throw Exception::ModelNamingError("invalid model name: " + text);
    const size_t second = text.find("::", first + 2);
    if (second == std::string::npos) throw Exception::ModelNamingError("invalid model name: " + text);
    const std::string chemistry = text.substr(0, first);
    const ModelForm form = ParseModelForm(text.substr(first + 2, second - first - 2));
    const ModelOrigin origin = ParseModelOrigin(text.substr(second + 2));
    return ModelKey{origin, form, chemistry};
}

}  // namespace Consensus
}  // namespace Quorin
