#pragma once

// The key under which the model registry files a model: chemistry, form and
// origin, with their texts ("K1-R1::Snr::Compiled").

#include <cstdint>
#include <ostream>
#include <string>

namespace Quorin {
namespace Consensus {

enum struct ModelOrigin : uint8_t
{
    Compiled = 0,
    Bundled = 1,
    FromFile = 2
};

enum struct ModelForm : uint8_t
{
    Marginal = 0,
    Snr = 1,
    PwSnrA = 2,
    PwSnr = 3
};

std::string ModelOriginText(ModelOrigin origin);
std::string ModelFormText(ModelForm form);

// Exact, case-sensitive; an unknown text throws ModelNamingError.
ModelOrigin ParseModelOrigin(const std::string& text);
ModelForm ParseModelForm(const std::string& text);

struct ModelKey
{
    ModelOrigin Origin;
    ModelForm Form;
    std::string Chemistry;

    // Chemistry "::" form "::" origin.
    std::string ToString() const;

    // By chemistry, then form, then origin.
    bool operator<(const ModelKey& other) const;
    bool operator==(const ModelKey& other) const;
};

std::ostream& operator<<(std::ostream& os, const ModelKey& key);

// Splits a full key text "chemistry::form::origin"; throws ModelNamingError.
ModelKey ParseModelKey(const std::string& text);

}  // namespace Consensus
}  // namespace Quorin
