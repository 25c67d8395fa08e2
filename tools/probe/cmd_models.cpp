/*
 * Registers four probe commands that exercise consensus models: listing registered models, scoring
 * a read against a template with or without one proposed mutation, and sampling a simulated read.
 * Arguments pass through Options, which separates known "--name value" pairs from positional ones.
 * LoadModel then resolves a key in ModelRegistry, either a compiled model picked by chemistry or
 * the one new key that a model file adds. The ll and mutll commands share Evaluate, which wraps a
 * synthetic Read in a MappedRead over the whole template and an Evaluator, then prints either a
 * value or the evaluator's state. Bad arguments throw std::invalid_argument with the usage text.
 */
#include "Probe.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/consensus/Evaluator.h>
#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/Mutation.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/Template.h>
#include <quorin/data/Read.h>
#include <quorin/data/Sequence.h>
#include <quorin/exception/InvalidEvaluatorException.h>
#include <quorin/exception/StateError.h>

using namespace Quorin::Consensus;
using Quorin::Data::StrandType;

namespace {

// "--name value" options; anything else is a positional argument.
struct Options
{
    std::map<std::string, std::string> named;
    std::vector<std::string> positional;

    // Any token starting with "--" must be in known and must have a next token, or the usage is
    // thrown. That next token is taken as the value even if it also starts with "--". A repeated
    // option keeps its last value. Example: {"--model", "m", "x"} gives named["--model"] = "m" and
    // positional {"x"}.
    Options(const Probe::Args& args, const std::set<std::string>& known, const std::string& usage)
    {
        for (size_t k = 0; k < args.size(); ++k) {
            if (args[k].rfind("--", 0) == 0) {
                // The check k + 1 == args.size() rejects a flag given last with no value.
                if (!known.count(args[k]) || k + 1 == args.size()) throw std::invalid_argument("usage: " + usage);
                named[args[k]] = args[k + 1];
                ++k;
            } else {
                positional.push_back(args[k]);
            }
        }
    }

    // Used for required options, so a missing one is a usage error rather than an empty string.
    std::string Get(const std::string& name, const std::string& usage) const
    {
        const auto found = named.find(name);
        if (found == named.end()) throw std::invalid_argument("usage: " + usage);
        return found->second;
    }

    // Used for optional options; callers supply defaults through value_or.
    std::optional<std::string> Find(const std::string& name) const
    {
        const auto found = named.find(name);
        if (found == named.end()) return std::nullopt;
        return found->second;
    }
};

// Returns the value only if std::stod consumed the whole text. "1.5x" stops after 3 of 4
// characters and is rejected. For "" or "abc", stod throws and used is reset to 0, so they are
// rejected with the same message.
double ParseDouble(const std::string& text)
{
    size_t used = 0;
    double v = 0.0;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size()) throw std::invalid_argument("not a number: '" + text + "'");
    return v;
}

// Both LoadModel and Models call this before querying the registry, so the compiled-in models are
// present in every listing.
void RegisterForms() { ModelRegistry::RegisterBuiltins(nullptr); }

// Loads one model file and returns the text of the key it was registered
// under; "builtin:CHEMISTRY" names the compiled-in model of that chemistry.
std::string LoadModel(const std::string& path)
{
    RegisterForms();
    const std::string builtin = "builtin:";
    // A "builtin:" name reads no file. It returns the first listed key whose parsed chemistry
    // equals the suffix exactly and whose origin is Compiled.
    if (path.rfind(builtin, 0) == 0) {
        const std::string chemistry = path.substr(builtin.size());
        for (const auto& key : ModelRegistry::ListModels()) {
            const ModelKey parsed = ParseModelKey(key);
            if (parsed.Chemistry == chemistry && parsed.Origin == ModelOrigin::Compiled) return key;
        }
        throw std::runtime_error("no built-in model for chemistry '" + chemistry + "'");
    }
    // The loaded model's key is found by comparing the key set before and after loading, and the
    // first new key in set order is returned. A file that only registers keys already present adds
    // nothing, so this throws even when LoadModels returned a nonzero count.
    const std::set<std::string> before = ModelRegistry::ListModels();
    if (ModelRegistry::LoadModels(path) == 0) throw std::runtime_error("cannot load model file '" + path + "'");
    for (const auto& key : ModelRegistry::ListModels())
        if (!before.count(key)) return key;
    throw std::runtime_error("model file '" + path + "' registered no new model");
}

Mutation ParseProbeMutation(const std::string& text)
{
    // The type is a single letter, so the first colon must sit at index 1. c2 is searched only
    // after c1, and it stays npos when there is no first colon.
    const size_t c1 = text.find(':');
    const size_t c2 = c1 == std::string::npos ? c1 : text.find(':', c1 + 1);
    if (c1 != 1 || c2 == std::string::npos)
        throw std::invalid_argument("mutation must be D:start:len, I:start:BASES or S:start:BASES: '" + text + "'");
    // Accepts only digit strings, so signs and spaces are rejected. std::stoull can still throw
    // out_of_range for very long numbers.
    const auto number = [](const std::string& t) {
        if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos)
            throw std::invalid_argument("not a position: '" + t + "'");
        return static_cast<size_t>(std::stoull(t));
    };
    // Example "D:5:3": c1 = 1 and c2 = 3, so start = "5" and rest = "3", giving Deletion(5, 3).
    // For "I:5:AC", rest is "AC". rest is everything after the second colon.
    const size_t start = number(text.substr(2, c2 - 2));
    const std::string rest = text.substr(c2 + 1);
    if (text[0] == 'D') return Mutation::Deletion(start, number(rest));
    if (text[0] == 'I') return Mutation::Insertion(start, rest);
    if (text[0] == 'S') return Mutation::Substitution(start, rest);
    throw std::invalid_argument("unknown mutation type in '" + text + "'");
}

// The same edit in the coordinates of the reverse-complement template.
Mutation Mirror(const Mutation& mut, size_t length)
{
    // Example on a 10-base template: a deletion covering [2, 5) maps to [5, 8), because the last
    // base 4 becomes 9 - 4 = 5. The inserted or substituted bases are reverse-complemented so they
    // read correctly on the other strand.
    if (mut.End() > length) throw std::invalid_argument("mutation beyond the template");
    const std::string bases = Quorin::Data::ReverseComplement(mut.Bases());
    if (mut.IsDeletion()) return Mutation::Deletion(length - mut.End(), mut.Length());
    // An insertion sits between bases and removes none, so its position mirrors as length - Start.
    // For example, 3 maps to 7 on a 10-base template.
    if (mut.IsInsertion()) return Mutation::Insertion(length - mut.Start(), bases);
    return Mutation::Substitution(length - mut.End(), bases);
}

void PrintValue(const char* tag, double v)
{
    // Seventeen significant digits are enough for any double to read back exactly. The precision
    // stays set on std::cout for later output.
    std::cout << tag << ' ' << std::setprecision(17) << v << '\n';
}

void PrintState(EvaluatorState state) { std::cout << "STATE " << state << '\n'; }

const char* const EvalUsage =
    "--model FILE --template T --read R [--strand F|R] [--scorediff D]";

// Evaluates the read against the template; a mutation, when given, is scored
// in the forward template's coordinates.
int Evaluate(const Probe::Args& args, bool mutated)
{
    const std::string usage = std::string(mutated ? "mutll " : "ll ") + EvalUsage + (mutated ? " MUTATION" : "");
    const Options opts(args, {"--model", "--template", "--read", "--strand", "--scorediff"}, usage);
    // ll takes no positional argument, and mutll takes exactly one, the mutation.
    if (opts.positional.size() != (mutated ? 1u : 0u)) throw std::invalid_argument("usage: " + usage);

    const std::string key = LoadModel(opts.Get("--model", usage));
    std::string tpl = opts.Get("--template", usage);
    const std::string seq = opts.Get("--read", usage);
    const std::string strandText = opts.Find("--strand").value_or("F");
    if (strandText != "F" && strandText != "R") throw std::invalid_argument("strand must be F or R");
    const StrandType strand = strandText == "F" ? StrandType::FORWARD : StrandType::REVERSE;
    // The score difference defaults to 12.5 when --scorediff is absent.
    const double scoreDiff = ParseDouble(opts.Find("--scorediff").value_or("12.5"));

    std::optional<Mutation> mut;
    if (mutated) {
        mut = ParseProbeMutation(opts.positional[0]);
        // The mutation is given in forward-template coordinates, so for an R read it is mirrored
        // into reverse-complement coordinates. Mirror uses tpl.size(), which reverse-complementing
        // below leaves unchanged.
        if (strand == StrandType::REVERSE) mut = Mirror(*mut, tpl.size());
    }
    // For an R read, the template itself is reverse-complemented, while the mapping below still
    // spans 0 to its size.
    if (strand == StrandType::REVERSE) tpl = Quorin::Data::ReverseComplement(tpl);

    // SNR is 10 in every channel and every feature byte is 1, so only the bases vary between runs.
    const Quorin::Data::SNR snr(10, 10, 10, 10);
    const std::vector<uint8_t> features(seq.size(), 1);
    const Quorin::Data::Read read("probe", seq, features, features, snr, key);
    const Quorin::Data::MappedRead mapped(read, strand, 0, tpl.size(), true, true);

    std::unique_ptr<Evaluator> eval;
    try {
        // If building the Template or the Evaluator throws StateError, an Evaluator is built from
        // that state alone. The failure is then printed as STATE instead of ending the command.
        auto window = std::make_unique<Template>(tpl, ModelRegistry::Create(key, snr));
        eval = std::make_unique<Evaluator>(std::move(window), mapped, std::numeric_limits<double>::quiet_NaN(),
                                           scoreDiff);
    } catch (const Quorin::Exception::StateError& e) {
        eval = std::make_unique<Evaluator>(e.State());
    }
    // An invalid evaluator prints STATE and still exits 0, so callers tell outcomes apart by the
    // output tag, not the exit status.
    if (!eval->IsValid()) {
        PrintState(eval->State());
        return 0;
    }
    if (!mutated) {
        PrintValue("LL", eval->LL());
        return 0;
    }
    try {
        // If MutatedLL throws InvalidEvaluatorException, the evaluator's state is printed instead
        // of an LL line.
        PrintValue("LL", eval->MutatedLL(*mut));
    } catch (const Quorin::Exception::InvalidEvaluatorException&) {
        PrintState(eval->State());
    }
    return 0;
}

int Models(const Probe::Args& args)
{
    const Options opts(args, {"--model-path"}, "models [--model-path P]");
    if (!opts.positional.empty()) throw std::invalid_argument("usage: models [--model-path P]");
    RegisterForms();
    size_t loaded = 0;
    // Without --model-path, loaded stays 0 and only the built-in keys are listed.
    if (const auto path = opts.Find("--model-path")) loaded = ModelRegistry::LoadModels(*path);
    for (const auto& key : ModelRegistry::ListModels())
        std::cout << key << '\n';
    std::cout << "loaded " << loaded << '\n';
    return 0;
}

int Simulate(const Probe::Args& args)
{
    const std::string usage = "simulate --model FILE --template T --seed N";
    const Options opts(args, {"--model", "--template", "--seed"}, usage);
    if (!opts.positional.empty()) throw std::invalid_argument("usage: " + usage);
    const std::string key = LoadModel(opts.Get("--model", usage));
    const std::string seedText = opts.Get("--seed", usage);
    // Allowing at most 18 digits keeps std::stoull from overflowing. The seed is then reduced
    // modulo 2147483647, so 2147483648 seeds the generator with 1, and 2147483647 seeds it with 0.
    if (seedText.empty() || seedText.size() > 18 || seedText.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument("seed must be a non-negative number");
    RandomGenerator gen(static_cast<RandomGenerator::result_type>(std::stoull(seedText) % 2147483647ULL));

    // The model uses the same fixed SNR of 10 per channel as Evaluate.
    const auto model = ModelRegistry::Create(key, Quorin::Data::SNR(10, 10, 10, 10));
    const auto simulated = model->SampleRead(gen, opts.Get("--template", usage), "simulated");
    std::cout << simulated.Read.Seq << '\n';
    // Each move's integer value indexes this table, so its order must follow MoveType's numeric
    // values.
    static const char* const names[] = {"MATCH", "REPEAT", "STRAY", "SKIP"};
    for (size_t k = 0; k < simulated.Moves.size(); ++k)
        std::cout << (k ? " " : "") << names[static_cast<int>(simulated.Moves[k])];
    std::cout << '\n';
    return 0;
}

// ll and mutll differ only in the mutated flag passed to Evaluate.
int LL(const Probe::Args& args) { return Evaluate(args, false); }
int MutLL(const Probe::Args& args) { return Evaluate(args, true); }

}  // namespace

PROBE_COMMAND("models", "[--model-path P]", Models);
PROBE_COMMAND("ll", EvalUsage, LL);
// The mutll usage is the shared evaluation usage followed by the three mutation forms.
PROBE_COMMAND("mutll", std::string(EvalUsage) + " D:start:len|I:start:BASES|S:start:BASES", MutLL);
PROBE_COMMAND("simulate", "--model FILE --template T --seed N", Simulate);
