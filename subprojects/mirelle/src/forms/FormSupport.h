#pragma once

// Pieces shared by the file-defined model forms of this directory.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/consensus/ContextIndex.h>
#include <quorin/consensus/TemplateSite.h>

#include <quorin/consensus/ModelFormRegistry.h>
#include <quorin/consensus/ModelKey.h>
#include <quorin/consensus/Ncbi4na.h>
#include <quorin/exception/StateError.h>

namespace Quorin {
namespace Consensus {
namespace FormSupport {

// The message of a template letter without an NCBI4na code.
inline std::string InvalidTemplateCharacter(char c, size_t pos)
{
    return "invalid character ('" + std::string(1, c) + "', ordinal " +
           std::to_string(static_cast<int>(static_cast<signed char>(c))) + ") in template at position " +
           std::to_string(pos) + "!";
}

// Checks every letter of a template, first to last, so that the first bad
// letter is the one reported.
inline void CheckTemplateLetters(const std::string& tpl)
{
    for (size_t k = 0; k < tpl.size(); ++k)
        if (AsciiToNcbi4na(tpl[k], false) == 0)
            throw std::invalid_argument(InvalidTemplateCharacter(tpl[k], k));
}

// One site per template letter: site k carries letter k, its code and the
// four probabilities of row(b1, b2) for the context (letter k, letter k+1),
// averaged over ambiguous letters; the last site carries 1, 0, 0, 0.
// row(b1, b2) gives the MATCH, REPEAT, STRAY and SKIP probabilities of two
// single bases (2-bit codes).
template <typename Row>
std::vector<TemplateSite> BuildSites(const std::string& tpl, Row&& row)
{
    std::vector<TemplateSite> sites;
    if (tpl.empty()) return sites;
    CheckTemplateLetters(tpl);
    sites.reserve(tpl.size());
    for (size_t k = 0; k + 1 < tpl.size(); ++k) {
        const uint8_t cur = AsciiToNcbi4na(tpl[k], true);
        const uint8_t next = AsciiToNcbi4na(tpl[k + 1], true);
        double pr[4];
        for (int m = 0; m < 4; ++m)
            pr[m] = AverageOverBasePairs(cur, next, [&](uint8_t b1, uint8_t b2) { return row(b1, b2)[m]; });
        sites.push_back(TemplateSite{tpl[k], cur, pr[0], pr[1], pr[2], pr[3]});
    }
    const char last = tpl.back();
    sites.push_back(TemplateSite{last, AsciiToNcbi4na(last, true), 1.0, 0.0, 0.0, 0.0});
    return sites;
}

// 2-bit code of a read base in either case; anything else makes the read
// unusable for the model.
inline uint8_t EncodeReadBase(char c)
{
    switch (c) {
        case 'A': case 'a': return 0;
        case 'C': case 'c': return 1;
        case 'G': case 'g': return 2;
        case 'T': case 't': return 3;
        default:
            throw Exception::StateError(EvaluatorState::ILLEGAL_BASE, "invalid base in read!");
    }
}

// p ln p and p (ln p)^2, with 0 ln 0 taken as 0.
inline double EntropyTerm(double p, int moment)
{
    if (!(p > 0.0)) return 0.0;
    const double lp = std::log(p);
    if (!std::isfinite(lp)) return 0.0;
    return moment == 0 ? p * lp : p * lp * lp;
}

// Registers a form creator with the model-form registry; a form that is
// already present is an error.
inline bool RegisterForm(ModelForm form, const ModelFormCreator* creator)
{
    if (!ModelFormRegistry::Register(form, creator))
        throw std::runtime_error("duplicate model form inserted into form factory!");
    return true;
}

}  // namespace FormSupport
}  // namespace Consensus
}  // namespace Quorin
