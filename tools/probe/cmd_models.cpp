#include "Probe.h"
#include "ProbeSupport.h"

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

using Probe::Options;

// The same edit in the coordinates of the reverse-complement template.
Mutation Mirror(const Mutation& mut, size_t length)
{
    if (mut.End() > length) throw std::invalid_argument("mutation beyond the template");
    const std::string bases = Quorin::Data::ReverseComplement(mut.Bases());
    if (mut.IsDeletion()) return Mutation::Deletion(length - mut.End(), mut.Length());
    if (mut.IsInsertion()) return Mutation::Insertion(length - mut.Start(), bases);
    return Mutation::Substitution(length - mut.End(), bases);
}

void PrintValue(const char* tag, double v)
{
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
    if (opts.positional.size() != (mutated ? 1u : 0u)) Probe::UsageError(usage);

    const std::string key = Probe::ModelKeyFor(opts.Get("--model"));
    std::string tpl = opts.Get("--template");
    const std::string seq = opts.Get("--read");
    const std::string strandText = opts.Find("--strand").value_or("F");
    if (strandText != "F" && strandText != "R") throw std::invalid_argument("strand must be F or R");
    const StrandType strand = strandText == "F" ? StrandType::FORWARD : StrandType::REVERSE;
    const double scoreDiff = Probe::ParseNumber<double>(opts.Find("--scorediff").value_or("12.5"), "--scorediff");

    std::optional<Mutation> mut;
    if (mutated) {
        mut = Probe::ParseMutation(opts.positional[0]);
        if (strand == StrandType::REVERSE) mut = Mirror(*mut, tpl.size());
    }
    if (strand == StrandType::REVERSE) tpl = Quorin::Data::ReverseComplement(tpl);

    const Quorin::Data::SNR snr(10, 10, 10, 10);
    const std::vector<uint8_t> features(seq.size(), 1);
    const Quorin::Data::Read read("probe", seq, features, features, snr, key);
    const Quorin::Data::MappedRead mapped(read, strand, 0, tpl.size(), true, true);

    std::unique_ptr<Evaluator> eval;
    try {
        auto window = std::make_unique<Template>(tpl, ModelRegistry::Create(key, snr));
        eval = std::make_unique<Evaluator>(std::move(window), mapped, std::numeric_limits<double>::quiet_NaN(),
                                           scoreDiff);
    } catch (const Quorin::Exception::StateError& e) {
        eval = std::make_unique<Evaluator>(e.State());
    }
    if (!eval->IsValid()) {
        PrintState(eval->State());
        return 0;
    }
    if (!mutated) {
        PrintValue("LL", eval->LL());
        return 0;
    }
    try {
        PrintValue("LL", eval->MutatedLL(*mut));
    } catch (const Quorin::Exception::InvalidEvaluatorException&) {
        PrintState(eval->State());
    }
    return 0;
}

int Models(const Probe::Args& args)
{
    const Options opts(args, {"--model-path"}, "models [--model-path P]");
    if (!opts.positional.empty()) Probe::UsageError("models [--model-path P]");
    ModelRegistry::RegisterBuiltins(nullptr);
    size_t loaded = 0;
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
    if (!opts.positional.empty()) Probe::UsageError(usage);
    const std::string key = Probe::ModelKeyFor(opts.Get("--model"));
    const std::string seedText = opts.Get("--seed");
    RandomGenerator gen(static_cast<RandomGenerator::result_type>(Probe::ParseCount(seedText, "seed") % 2147483647ULL));

    const auto model = ModelRegistry::Create(key, Quorin::Data::SNR(10, 10, 10, 10));
    const auto simulated = model->SampleRead(gen, opts.Get("--template"), "simulated");
    std::cout << simulated.Read.Seq << '\n';
    static const char* const names[] = {"MATCH", "REPEAT", "STRAY", "SKIP"};
    for (size_t k = 0; k < simulated.Moves.size(); ++k)
        std::cout << (k ? " " : "") << names[static_cast<int>(simulated.Moves[k])];
    std::cout << '\n';
    return 0;
}

int LL(const Probe::Args& args) { return Evaluate(args, false); }
int MutLL(const Probe::Args& args) { return Evaluate(args, true); }

}  // namespace

PROBE_COMMAND("models", "[--model-path P]", Models);
PROBE_COMMAND("ll", EvalUsage, LL);
PROBE_COMMAND("mutll", std::string(EvalUsage) + " D:start:len|I:start:BASES|S:start:BASES", MutLL);
PROBE_COMMAND("simulate", "--model FILE --template T --seed N", Simulate);
