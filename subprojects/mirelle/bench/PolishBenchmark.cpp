// Polishing a 2 kb draft with one substitution, one insertion and one
// deletion against 50 reads simulated from the truth on alternating strands,
// under a compiled-in pulse-width model. Each iteration builds the
// integrator (every read's first fills) and polishes to convergence; the
// consensus quality values are timed on their own, and so are the lists of
// candidates that the phasing's scans score read by read.

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <quorin/consensus/Evaluator.h>
#include <quorin/consensus/Integrator.h>
#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/Polish.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/Template.h>
#include <quorin/data/Read.h>
#include <quorin/data/Sequence.h>

using namespace Quorin::Consensus;

namespace {

const char* const Chemistry = "M/K2-R2.2";

struct Setup
{
    Setup()
    {
        ModelRegistry::RegisterBuiltins(nullptr);
        std::mt19937 rng(1);
        truth.assign(2000, 'A');
        for (auto& c : truth)
            c = "ACGT"[rng() % 4];
        draft = truth;
        draft[500] = truth[500] == 'A' ? 'C' : 'A';
        draft.insert(1000, "G");
        draft.erase(1500, 1);

        const auto model = ModelRegistry::Create(Chemistry, Quorin::Data::SNR(10, 10, 10, 10));
        RandomGenerator gen(7);
        const std::string reverse = Quorin::Data::ReverseComplement(truth);
        for (int k = 0; k < 50; ++k) {
            const bool forward = k % 2 == 0;
            const auto sim = model->SampleRead(gen, forward ? truth : reverse, "r" + std::to_string(k)).Read;
            reads.emplace_back(Quorin::Data::Read(sim.Name, sim.Seq, sim.IPD, sim.PulseWidth,
                                                  Quorin::Data::SNR(10, 10, 10, 10), Chemistry),
                               forward ? Quorin::Data::StrandType::FORWARD : Quorin::Data::StrandType::REVERSE, 0,
                               draft.size(), true, true);
        }
    }

    std::unique_ptr<Integrator> Build() const
    {
        auto ai = std::make_unique<Integrator>(draft, IntegratorSettings(-100.0, 12.5));
        for (const auto& r : reads)
            ai->AddRead(r);
        return ai;
    }

    std::string truth;
    std::string draft;
    std::vector<Quorin::Data::MappedRead> reads;
};

const Setup& Data()
{
    static const Setup setup;
    return setup;
}

void BM_Polish2kb50Reads(benchmark::State& state)
{
    const Setup& s = Data();
    for (auto _ : state) {
        auto ai = s.Build();
        const PolishOutcome outcome = Polish(*ai, PolishSettings(40, 10, 20, false));
        if (!outcome.Converged || ai->TemplateString() != s.truth)
            state.SkipWithError("polishing did not recover the truth");
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_Polish2kb50Reads)->Unit(benchmark::kMillisecond);

void BM_ConsensusQVs2kb50Reads(benchmark::State& state)
{
    auto ai = Data().Build();
    Polish(*ai, PolishSettings(40, 10, 20, false));
    for (auto _ : state)
        benchmark::DoNotOptimize(ConsensusQVs(*ai));
}
BENCHMARK(BM_ConsensusQVs2kb50Reads)->Unit(benchmark::kMillisecond);

// Every candidate of the truth's positions (insertions, the deletion and
// substitutions, in the order the scans list them) scored as one list by
// each forward read, as a phase's reads score a batch.
void BM_ListScores2kb25Reads(benchmark::State& state)
{
    const Setup& s = Data();
    std::vector<Evaluator> evaluators;
    for (size_t k = 0; k < s.reads.size(); k += 2)
        evaluators.emplace_back(
            std::make_unique<Template>(s.truth, ModelRegistry::Create(Chemistry, Quorin::Data::SNR(10, 10, 10, 10))),
            s.reads[k], -100.0, 12.5);
    // An integrator without reads: only its template lists the candidates.
    const std::vector<Mutation> candidates =
        CandidateMutations(Integrator(s.truth, IntegratorSettings(-100.0, 12.5)), false);
    std::vector<double> scores(candidates.size());
    for (auto _ : state) {
        for (Evaluator& e : evaluators) {
            size_t at = 0;
            e.MutatedLLs(candidates.data(), candidates.size(), scores.data(), at);
            benchmark::DoNotOptimize(scores.data());
        }
    }
    state.counters["views"] = benchmark::Counter(static_cast<double>(candidates.size() * evaluators.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ListScores2kb25Reads)->Unit(benchmark::kMillisecond);

}  // namespace
