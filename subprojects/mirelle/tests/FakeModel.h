#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/consensus/AbstractRecursor.h>
#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/Ncbi4na.h>

namespace TestUtils {

using namespace Quorin::Consensus;

// A recursor that computes nothing: enough for templates to hand one out.
class FakeRecursor : public AbstractRecursor
{
public:
    using AbstractRecursor::AbstractRecursor;
    int ComputeForwardBackward(const AbstractTemplate&, ScaledMatrix&, ScaledMatrix&,
                               double) const override
    {
        // Returns 0 and fills neither matrix, so nothing computed from the matrices changes.
        return 0;
    }
    void ComputeForward(const AbstractTemplate&, const ScaledMatrix&, ScaledMatrix&) const override
    {}
    void ComputeBackward(const AbstractTemplate&, const ScaledMatrix&, ScaledMatrix&) const override
    {}
    double JoinForwardBackward(const AbstractTemplate&, const ScaledMatrix&, size_t,
                               const ScaledMatrix&, size_t, size_t) const override
    {
        return 0;
    }
    void ExtendForward(const AbstractTemplate&, const ScaledMatrix&, size_t, ScaledMatrix&,
                       size_t) const override
    {}
    void ExtendBackward(const AbstractTemplate&, const ScaledMatrix&, size_t, ScaledMatrix&,
                        int32_t) const override
    {}
    // Returns the count itself, e.g. 5 for n = 5.
    double CounterWeightSum(size_t n) const override { return static_cast<double>(n); }
};

// A model whose site probabilities spell out their context, so that a test
// can tell which (base, next base) pair built a site: Repeat is the code of
// the base / 100, Stray the code of the next base / 100.
class FakeModel : public ModelConfig
{
public:
    std::unique_ptr<AbstractRecursor> CreateRecursor(const Quorin::Data::MappedRead& mr,
                                                     double scoreDiff) const override
    {
        // The recursor gets the same mapped read and score difference it was created with.
        return std::make_unique<FakeRecursor>(mr, scoreDiff);
    }

    std::vector<TemplateSite> BuildPositions(const std::string& tpl) const override
    {
        std::vector<TemplateSite> sites;
        for (size_t k = 0; k < tpl.size(); ++k) {
            // A code of 0 is taken as an unknown character, and the exception names its index;
            // "AXG" fails at position 1.
            if (AsciiToNcbi4na(tpl[k]) == 0)
                throw std::invalid_argument("invalid character in template at position " +
                                            std::to_string(k) + "!");
            // Only the last character has no following base, so it gets Match 1.0 and zero Repeat,
            // Stray and Skip.
            if (k + 1 < tpl.size())
                sites.push_back(Site(tpl[k], tpl[k + 1]));
            else
                sites.push_back({tpl[k], AsciiToNcbi4na(tpl[k], true), 1.0, 0.0, 0.0, 0.0});
        }
        return sites;
    }

    static TemplateSite Site(char base, char next)
    {
        // With base code a and next code b, the site is (0.6, a/100, b/100, 0.4 - a/100 - b/100),
        // so its four probabilities sum to 1.0.
        const double r = AsciiToNcbi4na(base) / 100.0;
        const double s = AsciiToNcbi4na(next) / 100.0;
        return {base, AsciiToNcbi4na(base, true), 0.6, r, s, 0.4 - r - s};
    }

    SimulatedRead SampleRead(std::minstd_rand0&, const std::string&,
                             const std::string&) const override
    {
        // Throws a logic_error, so any test that tries to simulate reads from this model fails.
        throw std::logic_error("not simulated");
    }

    double EmissionLLMoment(MoveType move, uint8_t prevCode, uint8_t curCode,
                            uint8_t moment) const override
    {
        // For a move whose int value is 0 with prevCode 1 and curCode 2: m = -0.1 - 0.01 - 0.002 =
        // -0.112. Any moment other than 0 gives m * m + 0.05 = 0.062544.
        const double m = -0.1 * (1 + static_cast<int>(move)) - 0.01 * prevCode - 0.001 * curCode;
        return moment == 0 ? m : m * m + 0.05;
    }
};

}  // namespace TestUtils
