// Model moments, candidate mutations and polishing of a draft against reads
// simulated from a known truth.

#include "Probe.h"

#include <charconv>
#include <cstdint>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/consensus/Integrator.h>
#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/Ncbi4na.h>
#include <quorin/consensus/Polish.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/data/Read.h>
#include <quorin/data/Sequence.h>

using namespace Quorin::Consensus;

namespace {

// Splits "--name value" pairs from positional arguments; only the named
// options in `known` are accepted, each at most once.
std::map<std::string, std::string> NamedOptions(const Probe::Args& args, const std::set<std::string>& known,
                                                std::vector<std::string>& positional, const std::string& usage)
{
    // Rejects an unknown option, a flag with no value and a repeated flag. Positional arguments
    // are appended to the caller's vector.
    std::map<std::string, std::string> named;
    for (size_t k = 0; k < args.size(); ++k) {
        if (args[k].rfind("--", 0) != 0) {
            positional.push_back(args[k]);
            continue;
        }
        if (!known.count(args[k]) || k + 1 == args.size() || named.count(args[k]))
            throw std::invalid_argument("usage: " + usage);
        named[args[k]] = args[k + 1];
        ++k;
    }
    // Every known option except --context is required. For example, with {"--model", "--context"}
    // only --model must be given.
    for (const auto& name : known)
        if (!named.count(name) && name != "--context") throw std::invalid_argument("usage: " + usage);
    return named;
}

uint64_t ParseCount(const std::string& text, const char* what)
{
    // Only digits are accepted, and at most 18 of them, so std::stoull cannot overflow; the
    // message names the field.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument(std::string(what) + " must be a non-negative number: '" + text + "'");
    return std::stoull(text);
}

// The key of the model a file registers, or of a built-in model named as
// "builtin:CHEMISTRY".
std::string ModelKeyFor(const std::string& model)
{
    ModelRegistry::RegisterBuiltins(nullptr);
    const std::string prefix = "builtin:";
    if (model.rfind(prefix, 0) == 0) {
        // Built-in names are resolved through ResolveModel rather than by scanning keys, and an
        // empty result is an error.
        const auto key = ModelRegistry::ResolveModel(model.substr(prefix.size()));
        if (!key) throw std::runtime_error("no built-in model for '" + model.substr(prefix.size()) + "'");
        return *key;
    }
    // The new key is found by comparing the key sets before and after loading, and the first new
    // key in set order is returned. A file that adds no new key throws.
    const std::set<std::string> before = ModelRegistry::ListModels();
    if (ModelRegistry::LoadModels(model) == 0) throw std::runtime_error("cannot load model file '" + model + "'");
    for (const auto& key : ModelRegistry::ListModels())
        if (!before.count(key)) return key;
    throw std::runtime_error("model file '" + model + "' registered no new model");
}

MoveType ParseMove(const std::string& text)
{
    static const std::map<std::string, MoveType> moves = {
        {"MATCH", MoveType::MATCH}, {"REPEAT", MoveType::REPEAT}, {"STRAY", MoveType::STRAY},
        {"SKIP", MoveType::SKIP}};
    const auto found = moves.find(text);
    if (found != moves.end()) return found->second;
    // A name not in the table must be a number from 0 to 255, which is cast to MoveType as is.
    const uint64_t value = ParseCount(text, "move");
    if (value > 255) throw std::invalid_argument("move out of range: '" + text + "'");
    return static_cast<MoveType>(value);
}

int Moment(const Probe::Args& args)
{
    const std::string usage = "moment --model FILE [--context XY] MOVE K";
    std::vector<std::string> positional;
    const auto named = NamedOptions(args, {"--model", "--context"}, positional, usage);
    if (positional.size() != 2) throw std::invalid_argument("usage: " + usage);
    // The context defaults to "AA" and must be exactly two characters.
    const std::string context = named.count("--context") ? named.at("--context") : "AA";
    if (context.size() != 2) throw std::invalid_argument("context must be two template bases");
    const MoveType move = ParseMove(positional[0]);
    const uint64_t moment = ParseCount(positional[1], "moment");
    // The moment must fit the uint8_t passed to EmissionLLMoment.
    if (moment > 255) throw std::invalid_argument("moment out of range");

    const std::string key = ModelKeyFor(named.at("--model"));
    const auto model = ModelRegistry::Create(key, Quorin::Data::SNR(10, 10, 10, 10));
    const double value = model->EmissionLLMoment(move, AsciiToNcbi4na(context[0], true),
                                                 AsciiToNcbi4na(context[1], true), static_cast<uint8_t>(moment));
    // The shortest text that reads back as the same double.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::cout << std::string(text, end) << '\n';
    return 0;
}

int Candidates(const Probe::Args& args)
{
    // Takes exactly three positional arguments and no named options.
    if (args.size() != 3) throw std::invalid_argument("usage: candidates TEMPLATE START END");
    const Integrator ai(args[0], IntegratorSettings(0.0, 12.5));
    for (const auto& mut : CandidateMutations(ai, ParseCount(args[1], "START"), ParseCount(args[2], "END"), false))
        std::cout << mut << '\n';
    return 0;
}

int PolishDraft(const Probe::Args& args)
{
    const std::string usage = "polish --model FILE --truth T --draft D --reads N --seed S";
    std::vector<std::string> positional;
    const auto named =
        NamedOptions(args, {"--model", "--truth", "--draft", "--reads", "--seed"}, positional, usage);
    if (!positional.empty()) throw std::invalid_argument("usage: " + usage);
    const std::string truth = named.at("--truth");
    const std::string draft = named.at("--draft");
    // --reads may be 0, in which case Polish runs with no reads added.
    const uint64_t numReads = ParseCount(named.at("--reads"), "reads");
    // The seed is reduced modulo 2147483647 before seeding the generator, as in simulate.
    RandomGenerator gen(static_cast<RandomGenerator::result_type>(ParseCount(named.at("--seed"), "seed") %
                                                                  2147483647ULL));

    const std::string key = ModelKeyFor(named.at("--model"));
    const auto simulator = ModelRegistry::Create(key, Quorin::Data::SNR(10, 10, 10, 10));
    // The reverse complement of the truth is computed once for all odd-numbered reads.
    const std::string reverseTruth = Quorin::Data::ReverseComplement(truth);

    Integrator ai(draft, IntegratorSettings(std::numeric_limits<double>::quiet_NaN(), 12.5));
    for (uint64_t k = 0; k < numReads; ++k) {
        // Even-numbered reads are sampled from the truth and mapped FORWARD; odd-numbered reads
        // come from its reverse complement and are mapped REVERSE. Three reads give F, R, F.
        const bool forward = k % 2 == 0;
        const auto sim = simulator->SampleRead(gen, forward ? truth : reverseTruth, "sim/" + std::to_string(k));
        // The sampled read is rebuilt with the model key attached, keeping its name, bases, IPD,
        // pulse widths and SNR.
        const Quorin::Data::Read read(sim.Read.Name, sim.Read.Seq, sim.Read.IPD, sim.Read.PulseWidth,
                                      sim.Read.SignalToNoise, key);
        // Each read is mapped over the whole draft, even though it was sampled from the truth,
        // whose length may differ.
        ai.AddRead(Quorin::Data::MappedRead(
            read, forward ? Quorin::Data::StrandType::FORWARD : Quorin::Data::StrandType::REVERSE, 0, draft.size(),
            true, true));
    }

    const PolishOutcome outcome = Polish(ai, PolishSettings(40, 10, 20, false));
    // Quality values come from the integrator after Polish has changed its template, so they line
    // up with the printed template.
    const ConsensusQualityValues qvs = ConsensusQVs(ai);
    std::cout << "converged " << (outcome.Converged ? 1 : 0) << '\n';
    std::cout << "template " << ai.TemplateString() << '\n';
    std::cout << "qvs";
    for (const auto qv : qvs.Qualities)
        std::cout << ' ' << qv;
    std::cout << '\n';
    return 0;
}

}  // namespace

PROBE_COMMAND("moment", "--model FILE|builtin:NAME [--context XY] MOVE K", Moment);
PROBE_COMMAND("candidates", "TEMPLATE START END", Candidates);
PROBE_COMMAND("polish", "--model FILE|builtin:NAME --truth T --draft D --reads N --seed S", PolishDraft);
