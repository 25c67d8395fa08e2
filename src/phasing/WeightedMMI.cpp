#include "WeightedMMI.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/ScaledMatrix.h>
#include <quorin/consensus/Template.h>
#include <quorin/consensus/Timer.h>
#include <quorin/exception/InvalidEvaluatorException.h>
#include <quorin/exception/StateError.h>

#include "common/LogAs.h"
#include "common/ParallelBlocks.h"
#include "SparseMapping.h"

namespace Quorin {
namespace Tarsel {

using Consensus::Evaluator;
using Consensus::EvaluatorState;
using Consensus::Mutation;
using Data::StrandType;

WeightedMMI::WeightedMMI(const std::string& tpl, const std::vector<Data::Read>& reads,
                         const PhasingSettings& settings, size_t phaseId)
    : Integrator(tpl, settings.IntegratorConfig)
    , weights_(reads.size(), 1.0f)
    , settings_{settings}
    , phaseId_{phaseId}
{
    AddReads(reads);
}

WeightedMMI::WeightedMMI(const std::string& tpl, const std::vector<Data::Read>& reads,
                         const PhasingSettings& settings, size_t phaseId,
                         std::vector<float> weights)
    : WeightedMMI(tpl, reads, settings, phaseId, std::move(weights), nullptr)
{
}

WeightedMMI::WeightedMMI(const std::string& tpl, const std::vector<Data::Read>& reads,
                         const PhasingSettings& settings, size_t phaseId,
                         std::vector<float> weights, Donor donor)
    : WeightedMMI(tpl, reads, settings, phaseId, std::move(weights), &donor.phase)
{
}

WeightedMMI::WeightedMMI(const std::string& tpl, const std::vector<Data::Read>& reads,
                         const PhasingSettings& settings, size_t phaseId,
                         std::vector<float> weights, WeightedMMI* donor)
    : Integrator(tpl, settings.IntegratorConfig)
    , weights_(std::move(weights))
    , settings_{settings}
    , phaseId_{phaseId}
{
    if (weights_.size() != reads.size())
        throw std::invalid_argument("WeightedMMI: one weight per read is needed");
    AddReads(reads, donor);
}

WeightedMMI::WeightedMMI(const WeightedMMI& parent, const std::vector<Data::Read>& reads,
                         const PhasingSettings& settings, size_t phaseId,
                         std::vector<float> weights)
    : WeightedMMI(parent.TemplateString(), reads, settings, phaseId, std::move(weights))
{
}

WeightedMMI::WeightedMMI(const WeightedMMI& twin, size_t phaseId, bool shelved)
    : Integrator(twin.forwardTemplate, twin.settings)
    , weights_(twin.weights_)
    , settings_{twin.settings_}
    , phaseId_{phaseId}
{
    const size_t n = twin.evaluators.size();
    evaluators.reserve(n);
    for (size_t i = 0; i < n; ++i)
        evaluators.emplace_back(EvaluatorState::MANUALLY_RELEASED);
    ParallelForBlocks(n, [&](size_t i) {
        evaluators[i] = shelved ? twin.evaluators[i].ShelvedClone() : twin.evaluators[i].Clone();
    });
}

void WeightedMMI::Shelve()
{
    ParallelForBlocks(evaluators.size(), [&](size_t i) { evaluators[i].Shelve(); });
    ReleaseScratch();
}

void WeightedMMI::Restore()
{
    ParallelForBlocks(evaluators.size(), [&](size_t i) { evaluators[i].Restore(); });
}

bool WeightedMMI::IsShelved() const
{
    return std::any_of(evaluators.begin(), evaluators.end(),
                       [](const Evaluator& e) { return e.IsShelved(); });
}

namespace {

size_t SumOver(const std::vector<Evaluator>& evaluators, size_t (Evaluator::*bytes)() const)
{
    size_t sum = 0;
    for (const Evaluator& e : evaluators)
        sum += (e.*bytes)();
    return sum;
}

// The reads, those with the largest matrices first (then by index): they
// take longest, and started last they would keep the team waiting.
std::vector<size_t> CostlyFirst(const std::vector<Evaluator>& evaluators)
{
    const size_t n = evaluators.size();
    std::vector<size_t> order(n), bytes(n);
    for (size_t i = 0; i < n; ++i) {
        order[i] = i;
        bytes[i] = evaluators[i].FilledMatrixBytes();
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bytes[a] > bytes[b]; });
    return order;
}

}  // namespace

size_t WeightedMMI::MatrixBytes() const { return SumOver(evaluators, &Evaluator::MatrixBytes); }

size_t WeightedMMI::FilledMatrixBytes() const { return SumOver(evaluators, &Evaluator::FilledMatrixBytes); }

float WeightedMMI::MaxFilledFraction(const bool alpha) const
{
    if (evaluators.empty()) return 0.0f;
    // Each read's fraction counts its matrix's columns: read by read in
    // parallel, then the largest, which is the same in any order.
    std::vector<float> fractions(evaluators.size());
    ParallelForBlocks(evaluators.size(), [&](size_t i) { fractions[i] = FilledFraction(evaluators[i], alpha); });
    return *std::max_element(fractions.begin(), fractions.end());
}

float WeightedMMI::MaxAlphaPopulated() const { return MaxFilledFraction(true); }

float WeightedMMI::MaxBetaPopulated() const { return MaxFilledFraction(false); }

WeightedMMI::~WeightedMMI()
{
    // The reads' matrices are most of a phase's memory: the threads free
    // them side by side. Should the region not start, the vector frees them.
    try {
        ParallelForBlocks(evaluators.size(),
                          [&](size_t i) { evaluators[i] = Evaluator(EvaluatorState::MANUALLY_RELEASED); });
    } catch (...) {
    }
}

std::vector<Mutation> WeightedMMI::ReverseComplements(const std::vector<Mutation>& muts, size_t begin,
                                                      size_t end) const
{
    std::vector<Mutation> reverse;
    reverse.reserve(end - begin);
    for (size_t c = begin; c < end; ++c)
        reverse.push_back(ReverseComplementMutation(muts[c]));
    return reverse;
}

void WeightedMMI::AddReads(const std::vector<Data::Read>& reads, WeightedMMI* donor)
{
    if (donor != nullptr && donor->evaluators.size() != reads.size()) donor = nullptr;
    evaluators.reserve(reads.size());
    for (size_t i = 0; i < reads.size(); ++i)
        evaluators.emplace_back(EvaluatorState::MANUALLY_RELEASED);

    // Every read is placed on the same two texts: index them once.
    const size_t length = forwardTemplate.size();
    const size_t minSpan = std::max<size_t>(2, length / 5);
    const TargetSeedIndex forward{forwardTemplate};
    const TargetSeedIndex reverse{reverseTemplate};
    // The registry loads the chemistry bundle lazily on its first model;
    // doing that here keeps the mapping threads to reading it.
    if (!reads.empty()) Consensus::ModelRegistry::LoadBundleModels();

    ParallelForBlocks(reads.size(), [&](size_t i) {
        if (weights_[i] == 0.0f) return;  // stays released, nothing aligned
        const Data::Read& read = reads[i];
        SparseMappingFailure failure;
        size_t span = 0;
        const auto mapping =
            MapBySparseChains(read.Seq, forward, reverse, length, minSpan, failure, span);
        if (!mapping) {
            if (failure == SparseMappingFailure::NO_CHAIN)
                TARSEL_LOG_AS("MapRead", DEBUG)
                    << "Skipping subread '" << read.Name << "', sparse alignment failed";
            else
                TARSEL_LOG_AS("MapRead", DEBUG)
                    << "Skipping subread '" << read.Name << "', alignment too short (" << span
                    << " < " << minSpan << ")";
            evaluators[i] = Evaluator(EvaluatorState::TEMPLATE_TOO_SMALL);
        } else {
            const Data::MappedRead mapped{
                SubRead(read.Name, read.Seq, read.IPD, read.PulseWidth, read.SignalToNoise,
                        read.Chemistry, *mapping),
                mapping->Strand, mapping->TemplateStart, mapping->TemplateEnd,
                mapping->AnchoredStart, mapping->AnchoredEnd};
            try {
                if (donor != nullptr)
                    evaluators[i] = Evaluator(TemplateForRead(mapped), mapped, settings.MinZScore,
                                              settings.ScoreDiff, donor->evaluators[i]);
                else
                    evaluators[i] = Evaluator(TemplateForRead(mapped), mapped, settings.MinZScore,
                                              settings.ScoreDiff);
            } catch (const Exception::TemplateTooSmall&) {
                evaluators[i] = Evaluator(EvaluatorState::TEMPLATE_TOO_SMALL);
            }
        }
        if (!evaluators[i].IsValid()) weights_[i] = 0.0f;
    });
}

Consensus::EvaluatorState WeightedMMI::AddRead(const Data::MappedRead&)
{
    throw std::logic_error("WeightedMMI: reads are added only when a phase is built");
}

double WeightedMMI::LL() const
{
    double sum = 0.0;
    for (size_t i = 0; i < evaluators.size(); ++i)
        if (evaluators[i].IsValid())
            sum += static_cast<double>(weights_[i]) * evaluators[i].LL();
    return sum;
}

double WeightedMMI::MutatedLL(const Mutation& mut)
{
    const Mutation rc = ReverseComplementMutation(mut);
    std::vector<double> slots(evaluators.size(), 0.0);
    // The lowest failing read's error reaches the caller, whatever the
    // thread timing; every failing evaluator has invalidated itself.
    ParallelForBlocks(evaluators.size(), [&](size_t i) {
        Evaluator& e = evaluators[i];
        switch (e.Strand()) {
            case StrandType::FORWARD:
                slots[i] = e.MutatedLL(mut) * static_cast<double>(weights_[i]);
                break;
            case StrandType::REVERSE:
                slots[i] = e.MutatedLL(rc) * static_cast<double>(weights_[i]);
                break;
            default: break;
        }
    });
    double sum = 0.0;
    for (double s : slots)
        sum += s;
    return sum;
}

void WeightedMMI::ReleaseScratch()
{
    Scores().swap(slots_);
    Scores().swap(rows_);
}

size_t WeightedMMI::ScratchBytes() const { return (slots_.capacity() + rows_.capacity()) * sizeof(double); }

namespace {

// Each candidate's sum over the reads in read order, for a block of
// candidates at a time: the rows of the slots (n reads of m candidates,
// read-major) are read in turn, not a column of them.
std::vector<double> SumsPerCandidate(const double* slots, const size_t n, const size_t m)
{
    constexpr size_t Block = 64;
    std::vector<double> sums(m);
    ParallelForBlocks((m + Block - 1) / Block, [&](size_t b) {
        const size_t k0 = b * Block, k1 = std::min(m, k0 + Block);
        double acc[Block] = {};
        for (size_t i = 0; i < n; ++i) {
            const double* row = &slots[i * m];
            for (size_t k = k0; k < k1; ++k)
                acc[k - k0] += row[k];
        }
        std::copy(acc, acc + (k1 - k0), sums.begin() + static_cast<std::ptrdiff_t>(k0));
    });
    return sums;
}

}  // namespace

void WeightedMMI::ScoreCandidates(const std::vector<Mutation>& muts, const size_t begin,
                                  const size_t end, std::vector<Consensus::CandidateScore>& out)
{
    if (begin > end || end > muts.size())
        throw std::out_of_range("candidate batch outside the list");
    const size_t m = end - begin;
    out.assign(m, Consensus::CandidateScore{});
    if (m == 0) return;
    const std::vector<Mutation> reverse = ReverseComplements(muts, begin, end);
    // The candidates whose scores are kept, and the others, which the reads
    // score.
    const KeptScores::Lookup lookup = kept_.LookUp(muts, begin, end, reverse);
    const BatchReads reads = ScoreReads(muts, begin, end, lookup);
    ReplayFailures(SumsPerCandidate(slots_.data(), evaluators.size(), m), reads, out);
}

WeightedMMI::BatchReads WeightedMMI::ScoreReads(const std::vector<Mutation>& muts, const size_t begin,
                                                const size_t end, const KeptScores::Lookup& lookup)
{
    const size_t m = end - begin;
    const size_t n = evaluators.size();
    const std::vector<const KeptScores::Place*>& kept = lookup.kept;
    const std::vector<size_t>& missing = lookup.missing;
    const size_t nm = missing.size();
    const bool hits = nm < m;

    // slots_[i * m + k]: read i's weighted score of candidate begin + k, 0
    // for a read that is not valid or has failed. Every read writes all of
    // its own. Where reads score only some of the candidates, or their
    // scores are kept, they score into rows of their own first.
    slots_.resize(n * m);
    if (hits) rows_.resize(n * nm);
    // Scores the reads make are kept if they fit what may be kept, beside
    // the slots.
    KeptScores::Batch fresh;
    const bool keep = kept_.Start(nm, evaluators, fresh, ScratchBytes());

    BatchReads reads{std::vector<size_t>(n, m), std::vector<std::exception_ptr>(n), std::vector<double>(n, 0.0)};
    ParallelForBlocksInOrder(CostlyFirst(evaluators), [&](size_t i) {
        Evaluator& e = evaluators[i];
        const double weight = static_cast<double>(weights_[i]);
        if (e.IsValid()) reads.lls[i] = weight * e.LL();
        double* slot = &slots_[i * m];
        const StrandType strand = e.Strand();
        if (strand != StrandType::FORWARD && strand != StrandType::REVERSE) {
            std::fill(slot, slot + m, 0.0);
            return;
        }
        // Through data(): a batch whose every candidate is kept has empty rows.
        double* row = keep ? fresh.scores.data() + size_t{fresh.row[i]} * nm : hits ? rows_.data() + i * nm : slot;
        size_t at = 0;
        if (nm > 0) {
            try {
                e.MutatedLLs(lookup.ToScore(strand), nm, row, at);
            } catch (...) {
                reads.errors[i] = std::current_exception();
            }
        }
        const size_t failed = at < nm ? missing[at] : m;
        if (at < nm) reads.failedAt[i] = failed;
        if (row != slot) {
            for (size_t q = 0; q < at; ++q)
                slot[missing[q]] = row[q];
            // A read that scores now scored when the batch was kept.
            for (size_t k = 0; k < failed; ++k)
                if (kept[k] != nullptr) slot[k] = kept_.Score(*kept[k], i);
        }
        // The candidates from a failure on count 0.
        for (size_t k = 0; k < m; ++k)
            slot[k] = k < failed ? slot[k] * weight : 0.0;
    });
    if (keep && std::all_of(reads.failedAt.begin(), reads.failedAt.end(), [m](size_t f) { return f == m; }))
        kept_.Add(muts, begin, missing.data(), std::move(fresh));
    return reads;
}

void WeightedMMI::ReplayFailures(const std::vector<double>& sums, const BatchReads& reads,
                                 std::vector<Consensus::CandidateScore>& out) const
{
    const size_t m = sums.size();
    const size_t n = evaluators.size();
    std::vector<bool> gone(n, false);
    std::vector<std::pair<size_t, size_t>> failures;  // (candidate, read), in order
    for (size_t i = 0; i < n; ++i) {
        gone[i] = !(evaluators[i].IsValid() || reads.failedAt[i] < m);
        if (reads.failedAt[i] < m) failures.emplace_back(reads.failedAt[i], i);
    }
    std::sort(failures.begin(), failures.end());
    auto failure = failures.begin();
    for (size_t k = 0; k < m; ++k) {
        Consensus::CandidateScore& score = out[k];
        if (failure == failures.end() || failure->first != k) {
            score.Score = sums[k];
            continue;
        }
        const std::exception_ptr error = reads.errors[failure->second];
        for (; failure != failures.end() && failure->first == k; ++failure)
            gone[failure->second] = true;
        try {
            std::rethrow_exception(error);
        } catch (const Exception::InvalidEvaluatorException& e) {
            score.Failed = true;
            score.Error = e.what();
        }
        double ll = 0.0;
        for (size_t i = 0; i < n; ++i)
            if (!gone[i]) ll += reads.lls[i];
        score.LLAfter = ll;
    }
}

void WeightedMMI::ApplyMutation(const Mutation& mut)
{
    std::vector<Mutation> muts{mut};
    ApplyMutations(muts);
}

void WeightedMMI::ApplyMutations(std::vector<Mutation>& muts)
{
    DropKeptScores();
    std::vector<Mutation> rcs;
    rcs.reserve(muts.size());
    for (auto it = muts.rbegin(); it != muts.rend(); ++it)
        rcs.push_back(ReverseComplementMutation(*it));
    std::string fwd = Consensus::ApplyMutationsToString(forwardTemplate, muts);
    std::string rev = Consensus::ApplyMutationsToString(reverseTemplate, rcs);
    forwardTemplate = std::move(fwd);
    reverseTemplate = std::move(rev);
    ParallelForBlocksInOrder(CostlyFirst(evaluators), [&](size_t i) {
        Evaluator& e = evaluators[i];
        const StrandType strand = e.Strand();
        if (strand == StrandType::FORWARD) {
            std::vector<Mutation> own = muts;
            e.ApplyMutations(own);
        } else if (strand == StrandType::REVERSE) {
            std::vector<Mutation> own = rcs;
            e.ApplyMutations(own);
        }
    });
}

size_t WeightedMMI::TotalWeight() const
{
    float sum = 0.0f;
    for (float w : weights_)
        sum += w;
    if (!(sum > 0.0f)) return 0;
    return static_cast<size_t>(sum);
}

size_t WeightedMMI::ReleaseReadsBelow(float threshold)
{
    // Releasing frees the reads' matrices, which the threads do side by side.
    std::vector<char> gone(evaluators.size(), 0);
    ParallelForBlocks(evaluators.size(), [&](size_t i) {
        if (evaluators[i].IsValid() && weights_[i] < threshold) {
            evaluators[i].Release();
            gone[i] = 1;
        }
    });
    return static_cast<size_t>(std::count(gone.begin(), gone.end(), 1));
}

std::vector<float> WeightedMMI::DividedWeights(size_t n) const
{
    std::vector<float> divided(weights_.size());
    const float d = static_cast<float>(n);
    for (size_t i = 0; i < weights_.size(); ++i)
        divided[i] = weights_[i] / d;
    return divided;
}

std::vector<double> WeightedMMI::ReadLLs(double fallback) const
{
    std::vector<double> lls(evaluators.size());
    for (size_t i = 0; i < evaluators.size(); ++i)
        lls[i] = evaluators[i].IsValid() ? evaluators[i].LL() : fallback;
    return lls;
}

std::vector<MutationScores> WeightedMMI::MutationScoreTable(const std::vector<Mutation>& mutations)
{
    Consensus::Timer timer;
    const size_t n = evaluators.size();
    std::mutex counterMutex;
    int invalidated = 0;
    std::vector<MutationScores> table;

    // One region per pass over the reads, each read scoring every candidate
    // in turn; a read that fails counts 0 for the candidates after, and any
    // failure makes the pass run again, so the finished table comes from a
    // pass without failures, as a region per candidate would give it.
    const size_t m = mutations.size();
    const std::vector<Mutation> reverse = ReverseComplements(mutations, 0, m);
    // A polish that left the template as it was may have kept the scores of
    // some candidates; the reads score the others.
    const KeptScores::Lookup lookup = kept_.LookUp(mutations, 0, m, reverse);
    const std::vector<size_t>& missing = lookup.missing;
    const size_t nm = missing.size();
    const bool hits = nm < m;
    // Candidate-major: deltas[c * n + i]. Each read writes all of its own,
    // 0 where it does not score, so the table needs no clearing first.
    std::vector<float, UninitializedAllocator<float>> deltas;
    KeptScores::Batch fresh;
    bool again = m != 0;
    while (again) {
        table.clear();
        again = false;
        deltas.resize(m * n);
        // A pass without failures may keep its scores as one batch.
        const bool keep = kept_.Start(nm, evaluators, fresh);
        ParallelForBlocksInOrder(CostlyFirst(evaluators), [&](size_t i) {
            Evaluator& e = evaluators[i];
            const double weight = static_cast<double>(weights_[i]);
            // A read's strand and likelihood stay as they are until it fails,
            // and a failed read scores no further candidate.
            const StrandType strand = e.Strand();
            if (strand != StrandType::FORWARD && strand != StrandType::REVERSE) {
                for (size_t c = 0; c < m; ++c)
                    deltas[c * n + i] = 0.0f;
                return;
            }
            const Mutation* const own = lookup.ToScore(strand);
            const double ll = e.LL();
            // The kept candidates cannot fail: they did not on this template.
            if (hits)
                for (size_t c = 0; c < m; ++c)
                    if (lookup.kept[c] != nullptr)
                        deltas[c * n + i] = static_cast<float>(weight * (kept_.Score(*lookup.kept[c], i) - ll));
            // A few candidates at a time, side by side.
            constexpr size_t Chunk = 64;
            double mutated[Chunk];
            for (size_t first = 0; first < nm; first += Chunk) {
                const size_t len = std::min(Chunk, nm - first);
                size_t at = 0;
                bool failed = false;
                try {
                    e.MutatedLLs(own + first, len, mutated, at);
                } catch (const Exception::InvalidEvaluatorException&) {
                    failed = true;
                }
                for (size_t k = 0; k < at; ++k)
                    deltas[missing[first + k] * n + i] = static_cast<float>(weight * (mutated[k] - ll));
                if (keep) std::copy(mutated, mutated + at, fresh.scores.data() + size_t{fresh.row[i]} * nm + first);
                if (failed) {
                    std::lock_guard<std::mutex> lock{counterMutex};
                    ++invalidated;
                    again = true;
                    return;
                }
            }
        });
        if (again) continue;
        if (keep) kept_.Add(mutations, 0, missing.data(), std::move(fresh));
        // The threshold depends on the weights only, which no pass changes.
        const float product = static_cast<float>(TotalWeight()) * settings_.MinPrevalence;
        const float threshold = product > settings_.MinQScore ? product : settings_.MinQScore;
        // A read's delta mapped into [-1, 1].
        const auto readScore = [](float delta) { return 1.0f - 2.0f / (std::exp(delta) + 1.0f); };
        // Each candidate's total on its own (an exponential per read and
        // candidate adds up), kept in candidate order.
        std::vector<float> totals(m, 0.0f);
        ParallelForBlocks(m, [&](size_t c) {
            const float* readDeltas = &deltas[c * n];
            float total = 0.0f;
            for (size_t i = 0; i < n; ++i) {
                const float score = readScore(readDeltas[i]);
                if (score > 0.0f) total += score;
            }
            totals[c] = total;
        });
        for (size_t c = 0; c < m; ++c) {
            if (!(totals[c] >= threshold)) continue;
            std::vector<float> readDeltas(deltas.begin() + static_cast<std::ptrdiff_t>(c * n),
                                          deltas.begin() + static_cast<std::ptrdiff_t>((c + 1) * n));
            std::vector<float> scores(n);
            for (size_t i = 0; i < n; ++i)
                scores[i] = readScore(readDeltas[i]);
            table.push_back(MutationScores{mutations[c], std::move(readDeltas), std::move(scores), totals[c]});
        }
    }

    if (invalidated > 0)
        TARSEL_LOG_AS("MutationScoreTable", INFO)
            << invalidated << " invalidated during the generation of the mutation score table";
    TARSEL_LOG_AS("MutationScoreTable", DEBUG)
        << "mutation score table generated in " << timer.ElapsedSeconds() << "s";
    return table;
}

}  // namespace Tarsel
}  // namespace Quorin
