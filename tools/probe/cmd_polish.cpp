// Model moments, candidate mutations and polishing of a draft against reads
// simulated from a known truth.

#include "Probe.h"
#include "ProbeSupport.h"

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

MoveType ParseMove(const std::string& text)
{
    static const std::map<std::string, MoveType> moves = {
        {"MATCH", MoveType::MATCH}, {"REPEAT", MoveType::REPEAT}, {"STRAY", MoveType::STRAY},
        {"SKIP", MoveType::SKIP}};
    const auto found = moves.find(text);
    if (found != moves.end()) return found->second;
    const uint64_t value = Probe::ParseCount(text, "move");
    if (value > 255) throw std::invalid_argument("move out of range: '" + text + "'");
    return static_cast<MoveType>(value);
}

int Moment(const Probe::Args& args)
{
    const std::string usage = "moment --model FILE [--context XY] MOVE K";
    const Probe::Options opts(args, {"--model", "--context"}, usage);
    const std::string& modelName = opts.Get("--model");
    const std::vector<std::string>& positional = opts.positional;
    if (positional.size() != 2) Probe::UsageError(usage);
    const std::string context = opts.Find("--context").value_or("AA");
    if (context.size() != 2) throw std::invalid_argument("context must be two template bases");
    const MoveType move = ParseMove(positional[0]);
    const uint64_t moment = Probe::ParseCount(positional[1], "moment");
    if (moment > 255) throw std::invalid_argument("moment out of range");

    const std::string key = Probe::ModelKeyFor(modelName);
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
    Probe::RequireArgs(args, 3, "candidates TEMPLATE START END");
    const Integrator ai(args[0], IntegratorSettings(0.0, 12.5));
    for (const auto& mut : CandidateMutations(ai, Probe::ParseCount(args[1], "START"), Probe::ParseCount(args[2], "END"), false))
        std::cout << mut << '\n';
    return 0;
}

int PolishDraft(const Probe::Args& args)
{
    const std::string usage = "polish --model FILE --truth T --draft D --reads N --seed S";
    const Probe::Options opts(args, {"--model", "--truth", "--draft", "--reads", "--seed"}, usage);
    const std::string& modelName = opts.Get("--model");
    const std::string truth = opts.Get("--truth");
    const std::string draft = opts.Get("--draft");
    const std::string& readsText = opts.Get("--reads");
    const std::string& seedText = opts.Get("--seed");
    if (!opts.positional.empty()) Probe::UsageError(usage);
    const uint64_t numReads = Probe::ParseCount(readsText, "reads");
    RandomGenerator gen(static_cast<RandomGenerator::result_type>(Probe::ParseCount(seedText, "seed") %
                                                                  2147483647ULL));

    const std::string key = Probe::ModelKeyFor(modelName);
    const auto simulator = ModelRegistry::Create(key, Quorin::Data::SNR(10, 10, 10, 10));
    const std::string reverseTruth = Quorin::Data::ReverseComplement(truth);

    Integrator ai(draft, IntegratorSettings(std::numeric_limits<double>::quiet_NaN(), 12.5));
    for (uint64_t k = 0; k < numReads; ++k) {
        const bool forward = k % 2 == 0;
        const auto sim = simulator->SampleRead(gen, forward ? truth : reverseTruth, "sim/" + std::to_string(k));
        const Quorin::Data::Read read(sim.Read.Name, sim.Read.Seq, sim.Read.IPD, sim.Read.PulseWidth,
                                      sim.Read.SignalToNoise, key);
        ai.AddRead(Quorin::Data::MappedRead(
            read, forward ? Quorin::Data::StrandType::FORWARD : Quorin::Data::StrandType::REVERSE, 0, draft.size(),
            true, true));
    }

    const PolishOutcome outcome = Polish(ai, PolishSettings(40, 10, 20, false));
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
