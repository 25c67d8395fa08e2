// Forward and backward fills of a 2 kb read against a 2 kb template.

#include <memory>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include <quorin/consensus/AbstractRecursor.h>
#include <quorin/consensus/Marginal.h>
#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/ScaledMatrix.h>
#include <quorin/consensus/Template.h>

using namespace Quorin::Consensus;

namespace {

// Builds the model, template, read and recursor once; both benchmarks share them through Shared.
struct Setup
{
    Setup()
    {
        Marginal::Register();
        ModelRegistry::LoadModels(std::string(TEST_DATA_DIR) + "/marginal.json");
        const Quorin::Data::SNR snr(10, 10, 10, 10);
        std::mt19937 rng(1);
        std::string text(2000, 'A');
        for (auto& c : text)
            c = "ACGT"[rng() % 4];
        RandomGenerator gen(7);
        // The sampled read's length varies, so resize pads it with 'A' or cuts it to exactly 2000
        // bases, fixing the matrix at 2001 rows.
        std::string read = ModelRegistry::Create("TEST-MARGINAL", snr)->SampleRead(gen, text, "r").Read.Seq;
        read.resize(2000, 'A');
        tpl = std::make_unique<Template>(text, ModelRegistry::Create("TEST-MARGINAL", snr));
        // Constant IPD and pulse-width values of 1 for every base.
        const std::vector<uint8_t> ones(read.size(), 1);
        const Quorin::Data::MappedRead mapped(
            Quorin::Data::Read("r", read, ones, ones, snr, "TEST-MARGINAL"), Quorin::Data::StrandType::FORWARD, 0,
            text.size(), true, true);
        recursor = tpl->CreateRecursor(mapped, 12.5);
        // One row more than the read has bases, for the row before its first base.
        rows = read.size() + 1;
    }

    std::unique_ptr<Template> tpl;
    std::unique_ptr<AbstractRecursor> recursor;
    size_t rows;
};

// Built on first use and kept for the process, so model loading and sampling stay outside every
// timed loop.
Setup& Shared()
{
    static Setup s;
    return s;
}

void ForwardBackwardFill(benchmark::State& state)
{
    Setup& s = Shared();
    // One column more than the template has bases; alpha is created as a FORWARD matrix and beta
    // as a BACKWARD one.
    ScaledMatrix alpha(s.rows, s.tpl->Length() + 1, ScaledMatrix::FORWARD);
    ScaledMatrix beta(s.rows, s.tpl->Length() + 1, ScaledMatrix::BACKWARD);
    for (auto _ : state) {
        // Resetting both matrices each iteration makes every pass a full fill from scratch.
        alpha.Reset(s.rows, s.tpl->Length() + 1);
        beta.Reset(s.rows, s.tpl->Length() + 1);
        // With ScaledMatrix::Empty() as the guide, the forward fill has no earlier pass to follow.
        s.recursor->ComputeForward(*s.tpl, ScaledMatrix::Empty(), alpha);
        // The backward fill takes the forward matrix just computed, so this order is required.
        s.recursor->ComputeBackward(*s.tpl, alpha, beta);
        benchmark::DoNotOptimize(beta.Get(0, 0));
    }
    // Counts the entries filled by the last iteration of both passes.
    state.counters["cells"] = static_cast<double>(alpha.FilledEntries() + beta.FilledEntries());
}

// The same fills into matrices that keep their columns from the previous
// fill, as the refills of the agreement loop do.
void ForwardBackwardRefill(benchmark::State& state)
{
    Setup& s = Shared();
    ScaledMatrix alpha(s.rows, s.tpl->Length() + 1, ScaledMatrix::FORWARD);
    ScaledMatrix beta(s.rows, s.tpl->Length() + 1, ScaledMatrix::BACKWARD);
    for (auto _ : state) {
        // With no Reset, the forward fill is guided by the previous iteration's beta, which is
        // still unfilled on the first pass.
        s.recursor->ComputeForward(*s.tpl, beta, alpha);
        s.recursor->ComputeBackward(*s.tpl, alpha, beta);
        benchmark::DoNotOptimize(beta.Get(0, 0));
    }
    state.counters["cells"] = static_cast<double>(alpha.FilledEntries() + beta.FilledEntries());
}

// Both fills take microseconds, so results are reported in that unit.
BENCHMARK(ForwardBackwardFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(ForwardBackwardRefill)->Unit(benchmark::kMicrosecond);

}  // namespace
