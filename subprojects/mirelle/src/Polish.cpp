/*
 * Polishes a consensus template against the reads of an Integrator and derives per-base quality
 * values. Polish climbs greedily: it proposes single-base edits, keeps those that beat the current
 * likelihood, and applies a set of well-separated best ones. It then proposes again only near what
 * it applied, using template hashes to notice cycles. PolishRepeats applies one whole-repeat-unit
 * edit at a time. Quality values sum the likelihood ratios of each position's worse alternatives.
 * All scoring runs through ScoreCandidates in batches, where a failed read either restarts the
 * scan or lowers the reference likelihood.
 */
#include <quorin/consensus/Polish.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include <boost/math/special_functions/gamma.hpp>
#include <boost/numeric/conversion/cast.hpp>

#include <quorin/consensus/Integrator.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/Ncbi4na.h>
#include <quorin/exception/InvalidEvaluatorException.h>
#include <quorin/logging/Logging.h>

namespace Quorin {
namespace Consensus {
namespace {

const bool builtinsRegistered = ModelRegistry::RegisterBuiltins(&builtinsRegistered);

// Without ambiguity codes two bases are the same when their base sets
// overlap (so N matches every base); with them only the same letter is.
bool SameBase(char x, char y, bool ambiguityCodes)
{
    if (ambiguityCodes) return x == y;
    return (AsciiToNcbi4na(x, false) & AsciiToNcbi4na(y, false)) != 0;
}

// The likelihood gain an insertion or substitution must exceed when
// ambiguity codes are proposed: the 0.995 quantile of the chi-square
// distribution with three degrees of freedom.
double AmbiguityThreshold()
{
    // gamma_q_inv(1.5, q) is the point whose upper regularized gamma tail is q. A three-degree
    // chi-square is a gamma with shape 1.5 and scale 2, hence the doubling.
    static const double threshold = 2.0 * boost::math::gamma_q_inv(1.5, 0.005);
    return threshold;
}

// Visited templates are remembered by this hash alone.
size_t HashText(const std::string& text) { return std::hash<std::string>()(text); }

// One entry is added per iteration that applied edits.
void RecordDiagnostics(const Integrator& ai, PolishOutcome& outcome)
{
    outcome.MaxAlphaPopulated.push_back(ai.MaxAlphaPopulated());
    outcome.MaxBetaPopulated.push_back(ai.MaxBetaPopulated());
    outcome.MaxNumFlipFlops.push_back(ai.PeakFlipFlops());
}

// Candidates scored per call of ScoreCandidates: enough that an integrator
// which scores a batch in one pass over its reads does little else, few
// enough that the per-read scores of a batch stay small.
constexpr size_t kBatch = 2000;

// Scores the candidates batch by batch in order; visit(k, score) sees
// candidate k and returns false to stop.
template <typename Visit>
void ScoreInBatches(Integrator& ai, const std::vector<Mutation>& candidates, Visit&& visit)
{
    std::vector<CandidateScore> scores;
    for (size_t begin = 0; begin < candidates.size(); begin += kBatch) {
        const size_t end = std::min(candidates.size(), begin + kBatch);
        ai.ScoreCandidates(candidates, begin, end, scores);
        for (size_t k = begin; k < end; ++k)
            if (!visit(k, scores[k - begin])) return;
    }
}

// Scores every candidate whose gain over the current log-likelihood passes
// its threshold. An evaluator that fails on the way has been invalidated,
// so the scan starts again without it and always ends.
std::list<ScoredMutation> ScanCandidates(Integrator& ai, const std::vector<Mutation>& candidates,
                                         double insertionThreshold, uint64_t& tested)
{
    // Each pass resets `tested` and rereads the likelihood, which has dropped after an
    // invalidation, so only the last, complete pass is counted and kept.
    while (true) {
        std::list<ScoredMutation> retained;
        tested = 0;
        bool failed = false;
        const double ll = ai.LL();
        ScoreInBatches(ai, candidates, [&](size_t k, const CandidateScore& score) {
            ++tested;
            if (score.Failed) {
                QR_LOG_DEBUG << score.Error;
                failed = true;
                return false;
            }
            const Mutation& mut = candidates[k];
            // Deletions need only a gain; insertions and substitutions must clear the ambiguity
            // threshold, which is 0 when codes are off.
            const double threshold = mut.IsDeletion() ? 0.0 : insertionThreshold;
            if (score.Score - ll > threshold) retained.emplace_back(mut, score.Score);
            return true;
        });
        if (!failed) return retained;
    }
}

// Turns the summed ratio into a Phred value of p = sum / (sum + 1). A sum of 0.001 gives about 30.
// A sum of 0 gives p = 0, which is raised to DBL_MIN so the log stays finite. Every negative sum
// puts p outside [0, 1] and throws.
int32_t QualityValue(double sum)
{
    double p = 1.0 - 1.0 / (sum + 1.0);
    if (p < 0.0 || p > 1.0) throw std::invalid_argument("invalid value: probability not in [0,1]");
    if (p == 0.0) p = DBL_MIN;
    return static_cast<int32_t>(std::lround(-10.0 * std::log10(p)));
}

ConsensusQualityValues QualityValues(Integrator& ai, const char* caller)
{
    // Every position's own candidates, all scored against the unchanged
    // template; first[i] is position i's first candidate.
    const size_t L = ai.TemplateLength();
    std::vector<Mutation> candidates;
    std::vector<size_t> first;
    first.reserve(L + 1);
    for (size_t i = 0; i < L; ++i) {
        first.push_back(candidates.size());
        // A range [i, i + 1) also yields insertions at i + 1. Keeping only those that start at i
        // gives each candidate one position, and no insertion at L is scored.
        for (auto& mut : CandidateMutations(ai, i, i + 1, false))
            if (mut.Start() == i) candidates.push_back(std::move(mut));
    }
    // The closing entry lets first[i + 1] bound the last position too.
    first.push_back(candidates.size());

    struct Sums
    {
        double total = 0.0, deletions = 0.0, insertions = 0.0, substitutions = 0.0;
    };
    std::vector<Sums> sums(L);
    double ll = ai.LL();
    size_t position = 0;
    ScoreInBatches(ai, candidates, [&](size_t k, const CandidateScore& score) {
        // Candidates come in position order, so position only moves forward and passes over empty
        // positions. With first = {0, 7, 7, 15}, candidate 7 moves position from 0, past the empty
        // position 1, to 2.
        while (first[position + 1] <= k)
            ++position;
        if (score.Failed) {
            QR_LOG_ERROR << "In Polish::" << caller << "(ai): " << score.Error;
            // The failed read no longer counts in any mutated score, so it
            // must leave the reference as well: otherwise every later edit
            // would look better than the template by that read's
            // likelihood and be ignored.
            ll = score.LLAfter;
            return true;
        }
        const double d = score.Score - ll;
        // Only alternatives worse than the template count; gains, ties and NaN are skipped.
        if (!(d < 0.0)) return true;
        const Mutation& mut = candidates[k];
        // exp(d) is the alternative's likelihood relative to the template. Insertions have length
        // 0, and every other non-deletion counts as a substitution.
        const double e = std::exp(d);
        Sums& s = sums[position];
        s.total += e;
        if (mut.IsDeletion())
            s.deletions += e;
        else if (mut.Length() == 0)
            s.insertions += e;
        else
            s.substitutions += e;
        return true;
    });

    ConsensusQualityValues qvs;
    for (const Sums& s : sums) {
        qvs.Qualities.push_back(QualityValue(s.total));
        qvs.DeletionQVs.push_back(QualityValue(s.deletions));
        qvs.InsertionQVs.push_back(QualityValue(s.insertions));
        qvs.SubstitutionQVs.push_back(QualityValue(s.substitutions));
    }
    return qvs;
}

}  // namespace

// For each position in [start, end), proposes the insertions before it, a deletion and the
// substitutions, then the insertions at end. An insertion equal to the previous base is skipped,
// as is the deletion of a base equal to the previous one, because each gives the same text as that
// edit one place earlier. For 'GAAC' over [1, 4), position 1 gets insertions A, C, T, a deletion
// and substitutions C, G, T, while position 2 gets no A insertion and no deletion.
std::vector<Mutation> CandidateMutations(const Integrator& ai, const size_t start, const size_t end,
                                         const bool ambiguityCodes)
{
    std::vector<Mutation> result;
    if (start > end || end > ai.TemplateLength())
        throw std::out_of_range("candidate range [" + std::to_string(start) + ", " + std::to_string(end) +
                                ") outside a template of length " + std::to_string(ai.TemplateLength()));
    if (start == end) return result;
    const std::string alphabet = ambiguityCodes ? "ACGTYRWSKM" : "ACGT";
    // At most every insertion, a deletion and every substitution a position.
    result.reserve((end - start) * (2 * alphabet.size() + 1) + alphabet.size());
    // Taking the base before start keeps the skipping rule the same when ranges are joined.
    char prev = start > 0 ? ai.TemplateBase(start - 1) : '\0';
    for (size_t i = start; i < end; ++i) {
        const char b = ai.TemplateBase(i);
        for (const char x : alphabet)
            if (!SameBase(x, prev, ambiguityCodes)) result.push_back(Mutation::Insertion(i, x));
        if (b != prev) result.push_back(Mutation::Deletion(i, 1));
        for (const char x : alphabet)
            if (!SameBase(x, b, ambiguityCodes)) result.push_back(Mutation::Substitution(i, x));
        prev = b;
    }
    for (const char x : alphabet)
        if (!SameBase(x, prev, ambiguityCodes)) result.push_back(Mutation::Insertion(end, x));
    return result;
}

std::vector<Mutation> CandidateMutations(const Integrator& ai, const bool ambiguityCodes)
{
    return CandidateMutations(ai, 0, ai.TemplateLength(), ambiguityCodes);
}

// Repeatedly takes the highest score, earliest on ties, then drops every entry whose span reaches
// within `separation` of it, the chosen one included. For a substitution at 10 (End 11) with
// separation 5, lo = 5 and hi = 16. The result comes in falling score order and leaves `scored`
// empty.
std::vector<Mutation> BestMutations(std::list<ScoredMutation>& scored, const size_t separation)
{
    if (separation == 0) throw std::invalid_argument("nonzero separation required");
    std::vector<Mutation> result;
    while (!scored.empty()) {
        auto best = scored.begin();
        for (auto it = std::next(scored.begin()); it != scored.end(); ++it)
            if (it->Score > best->Score) best = it;
        const Mutation chosen = *best;
        result.push_back(chosen);
        const size_t lo = chosen.Start() > separation ? chosen.Start() - separation : 0;
        const size_t hi = chosen.End() + separation;
        scored.remove_if([&](const ScoredMutation& m) { return m.End() >= lo && m.Start() < hi; });
    }
    return result;
}

// Gives the candidates near the centers in edited-template coordinates; both lists are sorted in
// place. Each center's start is shifted by the inserted bases minus the deleted length of the
// applied mutations that end at or before it. A window beginning at or before 0, or at or before
// recordedEnd, extends the last window.
std::vector<Mutation> NearbyMutations(std::vector<Mutation>& applied, std::vector<Mutation>& centers,
                                      const Integrator& ai, const size_t neighborhood,
                                      const bool ambiguityCodes)
{
    const auto L = static_cast<int64_t>(ai.TemplateLength());
    const auto n = static_cast<int64_t>(neighborhood);
    std::sort(applied.begin(), applied.end(), MutationOrder);
    std::sort(centers.begin(), centers.end(), MutationOrder);

    std::vector<std::pair<int64_t, int64_t>> windows;
    int32_t offset = 0;
    int64_t recordedEnd = 0;
    size_t next = 0;
    for (const auto& c : centers) {
        while (next < applied.size() && applied[next].End() <= c.Start()) {
            offset += boost::numeric_cast<int32_t>(applied[next].Bases().size()) -
                      boost::numeric_cast<int32_t>(applied[next].Length());
            ++next;
        }
        // After a one-base insertion at 5, a center at 20 moves to 21, so with neighborhood 3 and
        // length 1 its window is [18, 25).
        const auto s = static_cast<int64_t>(c.Start()) + offset;
        const int64_t begin = std::min(s - n, L);
        const int64_t end = std::max<int64_t>(std::min(s + static_cast<int64_t>(c.Length()) + n, L), 0);
        if (windows.empty()) {
            windows.emplace_back(std::max<int64_t>(begin, 0), end);
            recordedEnd = end;
        } else if (begin > 0 && begin > recordedEnd) {
            windows.emplace_back(begin, end);
            recordedEnd = end;
        } else {
            windows.back().second = end;
        }
    }

    std::vector<Mutation> result;
    for (const auto& w : windows) {
        // Skipped when it is empty, as for a center past the end.
        if (w.first >= w.second) continue;
        auto part = CandidateMutations(ai, static_cast<size_t>(w.first), static_cast<size_t>(w.second),
                                       ambiguityCodes);
        result.insert(result.end(), part.begin(), part.end());
    }
    return result;
}

// The first scan covers the whole template and later scans only the neighborhoods of the edits.
// Converged is set once a scan keeps nothing; hitting MaxIterations leaves it as it was.
PolishOutcome Polish(Integrator& ai, const PolishSettings& settings)
{
    PolishOutcome outcome;
    std::vector<Mutation> candidates = CandidateMutations(ai, settings.AmbiguityCodes);
    std::unordered_set<size_t> history{HashText(ai.TemplateString())};
    const double insertionThreshold = settings.AmbiguityCodes ? AmbiguityThreshold() : 0.0;

    for (uint64_t iteration = 0; iteration < settings.MaxIterations; ++iteration) {
        uint64_t tested = 0;
        std::list<ScoredMutation> retained = ScanCandidates(ai, candidates, insertionThreshold, tested);
        outcome.MutationsTested += tested;

        std::vector<Mutation> chosen = BestMutations(retained, settings.MutationSeparation);
        if (chosen.empty()) {
            outcome.Converged = true;
            break;
        }
        // The text the chosen set would give is hashed before it is applied.
        size_t hash = HashText(ApplyMutationsToString(ai.TemplateString(), chosen));
        std::vector<Mutation> applied;
        if (history.count(hash)) {
            // The same template again: a cycle. Take one step only.
            applied.push_back(chosen.front());
            // front() has the best score of the set.
            ai.ApplyMutation(applied.front());
            hash = HashText(ai.TemplateString());
            outcome.MutationsApplied += 1;
        } else {
            applied = chosen;
            ai.ApplyMutations(applied);
            outcome.MutationsApplied += chosen.size();
        }
        RecordDiagnostics(ai, outcome);
        // The centers are all the chosen mutations even when only one was applied; only applied
        // ones shift positions.
        candidates = NearbyMutations(applied, chosen, ai, settings.MutationNeighborhood, settings.AmbiguityCodes);
        history.insert(hash);
    }
    return outcome;
}

// For each unit size from 2 to MaximumRepeatSize, finds every tandem run with at least
// MinimumElementCount copies and proposes one copy more and one fewer at the run's first copy. In
// 'ACACAC' with k = 2, 'AC' at 0 has 3 copies and 'CA' at 1 has 2. Starts 2, 3 and 4 continue
// earlier runs and are skipped.
std::vector<Mutation> RepeatMutations(const Integrator& ai, const RepeatPolishSettings& settings)
{
    const std::string tpl = ai.TemplateString();
    const size_t L = tpl.size();
    std::vector<Mutation> result;
    for (size_t k = 2; k <= settings.MaximumRepeatSize; ++k) {
        for (size_t i = 0; i + k <= L; ++i) {
            // Only the first copy of a run starts it.
            if (i >= k && tpl.compare(i - k, k, tpl, i, k) == 0) continue;
            size_t copies = 1;
            while (i + (copies + 1) * k <= L && tpl.compare(i + copies * k, k, tpl, i, k) == 0)
                ++copies;
            if (copies < settings.MinimumElementCount) continue;
            result.push_back(Mutation::Insertion(i, tpl.substr(i, k)));
            result.push_back(Mutation::Deletion(i, k));
        }
    }
    std::sort(result.begin(), result.end(), MutationOrder);
    return result;
}

// Applies one edit per iteration: the single best strict gain, from candidates remade from the
// edited template. A failed read restarts the scan from the lowered likelihood. `best` points into
// `candidates`, which outlives the scan.
PolishOutcome PolishRepeats(Integrator& ai, const RepeatPolishSettings& settings)
{
    PolishOutcome outcome;
    for (size_t iteration = 0; iteration < settings.MaxIterations; ++iteration) {
        const std::vector<Mutation> candidates = RepeatMutations(ai, settings);
        const Mutation* best = nullptr;
        bool failed = true;
        while (failed) {
            failed = false;
            best = nullptr;
            double bestLL = ai.LL();
            ScoreInBatches(ai, candidates, [&](size_t k, const CandidateScore& score) {
                if (score.Failed) {
                    QR_LOG_DEBUG << score.Error;
                    failed = true;
                    return false;
                }
                if (score.Score > bestLL) {
                    bestLL = score.Score;
                    best = &candidates[k];
                }
                return true;
            });
        }
        if (best == nullptr) {
            outcome.Converged = true;
            break;
        }
        ai.ApplyMutation(*best);
        outcome.MutationsApplied += 1;
        RecordDiagnostics(ai, outcome);
    }
    return outcome;
}

// Both entry points compute the same values; the name only labels logged failures.
ConsensusQualityValues ConsensusQVs(Integrator& ai) { return QualityValues(ai, "ConsensusQVs"); }

std::vector<int32_t> ConsensusQualities(Integrator& ai) { return QualityValues(ai, "ConsensusQualities").Qualities; }

}  // namespace Consensus
}  // namespace Quorin
