#pragma once

// Pieces shared by the file-defined model forms of this directory and the
// compiled-in models: template sites, read encoding, the recursor, read
// simulation and registration.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <quorin/consensus/ContextIndex.h>
#include <quorin/consensus/ModelFormCreator.h>
#include <quorin/consensus/ModelFormRegistry.h>
#include <quorin/consensus/ModelKey.h>
#include <quorin/consensus/Ncbi4na.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/ReadSimulation.h>
#include <quorin/consensus/TemplateSite.h>
#include <quorin/data/Read.h>
#include <quorin/data/SNR.h>
#include <quorin/exception/StateError.h>

#include "../consensus/Recursor.h"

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

// The NCBI4na code of template letter k; a letter without one is an error.
inline uint8_t TemplateCode(const std::string& tpl, size_t k)
{
    const uint8_t code = AsciiToNcbi4na(tpl[k], false);
    if (code == 0) throw std::invalid_argument(InvalidTemplateCharacter(tpl[k], k));
    return code;
}

// One site per template letter: site k carries letter k, its code and the
// four probabilities of row(b1, b2) for the context (letter k, letter k+1),
// averaged over ambiguous letters; the last site carries 1, 0, 0, 0.
// row(b1, b2) gives the MATCH, REPEAT, STRAY and SKIP probabilities of two
// single bases (2-bit codes). Letters are checked first to last, so the
// first bad letter is the one reported.
template <typename Row>
std::vector<TemplateSite> BuildSites(const std::string& tpl, Row&& row)
{
    std::vector<TemplateSite> sites;
    if (tpl.empty()) return sites;
    sites.reserve(tpl.size());
    uint8_t cur = TemplateCode(tpl, 0);
    for (size_t k = 0; k + 1 < tpl.size(); ++k) {
        const uint8_t next = TemplateCode(tpl, k + 1);
        double pr[4];
        for (int m = 0; m < 4; ++m)
            pr[m] = AverageOverBasePairs(cur, next, [&](uint8_t b1, uint8_t b2) { return row(b1, b2)[m]; });
        sites.push_back(TemplateSite{tpl[k], cur, pr[0], pr[1], pr[2], pr[3]});
        cur = next;
    }
    sites.push_back(TemplateSite{tpl.back(), cur, 1.0, 0.0, 0.0, 0.0});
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

// Symbol of a read position for the pulse-width models: 4 x pulse-width
// class + base, the classes being 1, 2 and 3 or more. A zero pulse width is
// reported before a bad base at the same position.
inline uint8_t EncodePulseWidthSymbol(char base, uint8_t pulseWidth)
{
    if (pulseWidth == 0)
        throw Exception::StateError(EvaluatorState::ILLEGAL_PULSEWIDTH, "invalid PulseWidth in read!");
    const uint8_t cls = pulseWidth >= 3 ? 2 : static_cast<uint8_t>(pulseWidth - 1);
    return static_cast<uint8_t>(4 * cls + EncodeReadBase(base));
}

// The recursor of every model: the read becomes 2-bit bases (4 symbols) or
// pulse-width symbols (12), and Emission, a small value type called as
// emission(move, symbol, prevCode, curCode), gives the emission
// probabilities. Called directly, it keeps the recursion free of virtual
// calls.
// Whether emissions E give a row of every symbol's emission with
// Row(move, prevCode, curCode).
template <typename E, typename = void>
struct HasRows : std::false_type
{
};
template <typename E>
struct HasRows<E, std::void_t<decltype(std::declval<const E&>().Row(MoveType::MATCH, uint8_t{}, uint8_t{}))>>
    : std::true_type
{
};

template <size_t Symbols, typename Emission>
class TableRecursor : public Recursor<TableRecursor<Symbols, Emission>>
{
    static_assert(Symbols == 4 || Symbols == 12, "a read symbol is a base or a pulse-width symbol");

public:
    static constexpr size_t NumReadSymbols = Symbols;

    TableRecursor(Data::MappedRead read, double scoreDiff, const Emission& emission, double counterWeight)
        : Recursor<TableRecursor<Symbols, Emission>>(std::move(read), scoreDiff)
        , Emissions(emission)
        , CounterWeight(counterWeight)
        , LogMeanEmission(-std::log(counterWeight))
    {
        const Data::MappedRead& r = this->ReadData;
        this->EncodedRead.reserve(r.Seq.size());
        for (size_t i = 0; i < r.Seq.size(); ++i) {
            if constexpr (Symbols == 4)
                this->EncodedRead.push_back(EncodeReadBase(r.Seq[i]));
            else
                this->EncodedRead.push_back(EncodePulseWidthSymbol(r.Seq[i], r.PulseWidth[i]));
        }
    }

    double EmissionPr(MoveType move, uint8_t symbol, uint8_t prevCode, uint8_t curCode) const
    {
        return Emissions(move, symbol, prevCode, curCode);
    }

    // The emission of every symbol at once, where the emissions keep rows.
    const double* EmissionRow(MoveType move, uint8_t prevCode, uint8_t curCode) const
    {
        if constexpr (HasRows<Emission>::value)
            return Emissions.Row(move, prevCode, curCode);
        else
            return nullptr;
    }

    double CounterWeightSum(size_t n) const override { return static_cast<double>(n) * LogMeanEmission; }

    Emission Emissions;
    double CounterWeight;
    double LogMeanEmission;
};

// Walks the sites and emits, per emitting move, a symbol drawn from
// emission(move, symbol, prevCode, curCode) over Symbols symbols: its base,
// then a pulse width (drawn in 1..3 for base symbols, the symbol's class
// for pulse-width symbols) and an IPD drawn in 1..5. The generator must
// already have given the SNR draws.
template <size_t Symbols, typename Emission>
SimulatedRead SimulateRead(RandomGenerator& gen, const std::vector<TemplateSite>& sites, const Data::SNR& snr,
                           const std::string& readName, const Emission& emission)
{
    std::string seq;
    std::vector<uint8_t> ipd, pw;
    std::vector<MoveType> moves = SimulateWalk(gen, sites, [&](MoveType move, uint8_t prev, uint8_t cur) {
        double weights[Symbols];
        for (size_t x = 0; x < Symbols; ++x)
            weights[x] = emission(move, static_cast<uint8_t>(x), prev, cur);
        const size_t symbol = DrawDiscrete(gen, weights);
        seq.push_back("ACGT"[symbol % 4]);
        if constexpr (Symbols == 4)
            pw.push_back(static_cast<uint8_t>(DrawInteger(gen, 1, 3)));
        else
            pw.push_back(static_cast<uint8_t>(symbol / 4 + 1));
        ipd.push_back(static_cast<uint8_t>(DrawInteger(gen, 1, 5)));
    });
    return SimulatedRead{Data::Read(readName, seq, ipd, pw, snr, "simulate"), std::move(moves)};
}

// p ln p and p (ln p)^2, with 0 ln 0 taken as 0.
inline double EntropyTerm(double p, int moment)
{
    if (!(p > 0.0)) return 0.0;
    const double lp = std::log(p);
    if (!std::isfinite(lp)) return 0.0;
    return moment == 0 ? p * lp : p * (lp * lp);
}

// Registers the form's creator with the model-form registry, once; a form
// that is already present is an error, and a later call tries again.
template <typename Creator>
void RegisterForm(const ModelForm form)
{
    static const bool registered = [form] {
        static const ModelFormCreatorImpl<Creator> creator;
        if (!ModelFormRegistry::Register(form, &creator))
            throw std::runtime_error("duplicate model form inserted into form factory!");
        return true;
    }();
    (void)registered;
}

}  // namespace FormSupport
}  // namespace Consensus
}  // namespace Quorin
