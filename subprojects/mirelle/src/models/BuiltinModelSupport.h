#pragma once

// Pieces every compiled-in chemistry model shares: template sites, read-base
// codes, the registration of a model class under its chemistry names.

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/consensus/ModelCreator.h>
#include <quorin/consensus/ModelKey.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/Ncbi4na.h>
#include <quorin/consensus/TemplateSite.h>
#include <quorin/exception/ModelError.h>

namespace Quorin {
namespace Consensus {
namespace BuiltinModels {

// Read character to base number (A 0, C 1, G 2, T 3, either case); every
// other character is 4.
inline uint8_t ReadBaseNumber(const char c)
{
    switch (c) {
        case 'A': case 'a': return 0;
        case 'C': case 'c': return 1;
        case 'G': case 'g': return 2;
        case 'T': case 't': return 3;
        default: return 4;
    }
}

inline std::string InvalidTemplateCharacter(const char c, const size_t pos)
{
    return "invalid character ('" + std::string(1, c) + "', ordinal " +
           std::to_string(static_cast<int>(static_cast<signed char>(c))) + ") in template at position " +
           std::to_string(pos) + "!";
}

// One site per template character. rowOf(prevCode, curCode, row) writes the
// four leaving probabilities (MoveType order) of a position whose code is
// prevCode and whose successor's is curCode. Each character is checked before
// the site in front of it is built, so the first bad character decides.
template <typename RowOf>
std::vector<TemplateSite> BuildSites(const std::string& tpl, RowOf&& rowOf)
{
    std::vector<TemplateSite> sites;
    if (tpl.empty()) return sites;
    sites.reserve(tpl.size());
    if (AsciiToNcbi4na(tpl[0]) == 0) throw std::invalid_argument(InvalidTemplateCharacter(tpl[0], 0));
    for (size_t i = 1; i < tpl.size(); ++i) {
        const uint8_t cur = AsciiToNcbi4na(tpl[i]);
        if (cur == 0) throw std::invalid_argument(InvalidTemplateCharacter(tpl[i], i));
        const uint8_t prev = AsciiToNcbi4na(tpl[i - 1]);
        double row[4];
        rowOf(prev, cur, row);
        sites.push_back(TemplateSite{tpl[i - 1], prev, row[0], row[1], row[2], row[3]});
    }
    const char last = tpl.back();
    sites.push_back(TemplateSite{last, AsciiToNcbi4na(last, true), 1.0, 0.0, 0.0, 0.0});
    return sites;
}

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

}  // namespace BuiltinModels
}  // namespace Consensus
}  // namespace Quorin
