/*
 * Scores and edits one consensus template against many reads. The template is kept as given and as
 * its reverse complement, and each added read gets an Evaluator on a window of the strand it maps
 * to. Likelihoods are sums over the valid evaluators, and a forward-coordinate mutation is
 * mirrored for evaluators of reverse reads. An edit changes both template texts first and then
 * every mapped evaluator, so a read added later is cut from the edited text. The per-read getters
 * return one value per evaluator, in the order the reads were added.
 */
#include <quorin/consensus/Integrator.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/ScaledMatrix.h>
#include <quorin/consensus/Template.h>
#include <quorin/data/Sequence.h>
#include <quorin/exception/InvalidEvaluatorException.h>
#include <quorin/exception/StateError.h>

namespace Quorin {
namespace Consensus {
namespace {

// Every program that evaluates reads holds the built-in models and forms
// before main runs.
const bool builtinsRegistered = ModelRegistry::RegisterBuiltins(&builtinsRegistered);

// Marks an unmapped read's score in MutatedLLs; it lies below every finite score.
constexpr double NegInf = -std::numeric_limits<double>::infinity();

// Applies f to each evaluator in order, valid or not, so out[i] belongs to the i-th added read.
template <typename T, typename F>
std::vector<T> PerEvaluator(const std::vector<Evaluator>& evaluators, F&& f)
{
    std::vector<T> out;
    out.reserve(evaluators.size());
    for (const auto& e : evaluators)
        out.push_back(f(e));
    return out;
}

}  // namespace

// Only a negative score difference throws; MinZScore is not checked here.
IntegratorSettings::IntegratorSettings(const double minZScore, const double scoreDiff)
    : MinZScore(minZScore), ScoreDiff(scoreDiff)
{
    if (scoreDiff < 0) throw std::runtime_error("Score diff must be > 0");
}

// Every edit below changes both texts, so read windows and mirrored mutations agree on either
// strand.
Integrator::Integrator(const std::string& tpl, const IntegratorSettings& s)
    : settings(s), forwardTemplate(tpl), reverseTemplate(Data::ReverseComplement(tpl))
{
}

Integrator::~Integrator() = default;

size_t Integrator::TemplateLength() const { return forwardTemplate.size(); }

char Integrator::TemplateBase(const size_t i) const { return forwardTemplate[i]; }

std::string Integrator::TemplateString() const { return forwardTemplate; }

// Each valid forward read scores `mut`, and each valid reverse read scores its mirror. An unmapped
// valid evaluator ends the call with InvalidEvaluatorException, which ScoreCandidates turns into a
// failed candidate.
double Integrator::MutatedLL(const Mutation& mut)
{
    // The mirrored mutation is made only once a valid evaluator is met, so
    // an integrator without one scores any mutation as 0.
    std::optional<Mutation> rc;
    double sum = 0.0;
    for (auto& e : evaluators) {
        if (!e.IsValid()) continue;
        if (!rc) rc = ReverseComplementMutation(mut);
        switch (e.Strand()) {
            case Data::StrandType::FORWARD: sum += e.MutatedLL(mut); break;
            case Data::StrandType::REVERSE: sum += e.MutatedLL(*rc); break;
            case Data::StrandType::UNMAPPED:
                // Invalidated first, so that a caller that starts its scan
                // again does not meet this evaluator a second time.
                e.Invalidate();
                throw Exception::InvalidEvaluatorException("Unmapped read in mutation testing");
            default:
                e.Invalidate();
                throw std::runtime_error("Unknown StrandType");
        }
    }
    return sum;
}

// Scores muts[begin, end) so that out[c - begin] holds muts[c]; begin 2000 and end 2500 give 500
// entries, with out[0] for muts[2000]. A candidate that invalidates an evaluator is marked Failed,
// with the error and the likelihood left afterwards. Scoring then goes on without that evaluator,
// so entries before and after it are summed over different reads. Any other exception leaves out
// only partly filled.
void Integrator::ScoreCandidates(const std::vector<Mutation>& muts, const size_t begin, const size_t end,
                                 std::vector<CandidateScore>& out)
{
    if (begin > end || end > muts.size()) throw std::out_of_range("candidate batch outside the list");
    out.assign(end - begin, CandidateScore{});
    for (size_t c = begin; c < end; ++c) {
        CandidateScore& score = out[c - begin];
        try {
            score.Score = MutatedLL(muts[c]);
        } catch (const Exception::InvalidEvaluatorException& e) {
            score.Failed = true;
            score.Error = e.what();
            score.LLAfter = LL();
        }
    }
}

// Only valid evaluators count; with none the sum is 0.
double Integrator::LL() const
{
    double sum = 0.0;
    for (const auto& e : evaluators)
        if (e.IsValid()) sum += e.LL();
    return sum;
}

void Integrator::ApplyMutation(const Mutation& mut)
{
    // Mirrored against the length before the edit, because ReverseComplementMutation reads that
    // length from the forward text, which the assignment below changes.
    const Mutation rc = ReverseComplementMutation(mut);
    // Both texts are computed before either changes, so a failing edit
    // leaves the two strands in step.
    std::string fwd = ApplyMutationsToString(forwardTemplate, std::vector<Mutation>{mut});
    std::string rev = ApplyMutationsToString(reverseTemplate, std::vector<Mutation>{rc});
    forwardTemplate = std::move(fwd);
    reverseTemplate = std::move(rev);
    // Unmapped evaluators are left as they are.
    for (auto& e : evaluators) {
        const Data::StrandType strand = e.Strand();
        if (strand == Data::StrandType::FORWARD)
            e.ApplyMutation(mut);
        else if (strand == Data::StrandType::REVERSE)
            e.ApplyMutation(rc);
    }
}

// The mirrors use the pre-edit length and are built in reverse order, so a forward list ordered by
// position stays ordered on the reverse strand. Substitutions at 2 and 7 on length 10 mirror to 7
// and 2 and are listed as 2, then 7.
void Integrator::ApplyMutations(std::vector<Mutation>& muts)
{
    std::vector<Mutation> rcs;
    rcs.reserve(muts.size());
    for (auto it = muts.rbegin(); it != muts.rend(); ++it)
        rcs.push_back(ReverseComplementMutation(*it));
    std::string fwd = ApplyMutationsToString(forwardTemplate, muts);
    std::string rev = ApplyMutationsToString(reverseTemplate, rcs);
    forwardTemplate = std::move(fwd);
    reverseTemplate = std::move(rev);
    for (auto& e : evaluators) {
        const Data::StrandType strand = e.Strand();
        if (strand == Data::StrandType::FORWARD)
            e.ApplyMutations(muts);
        else if (strand == Data::StrandType::REVERSE)
            e.ApplyMutations(rcs);
    }
}

// A template too small for the read gives TEMPLATE_TOO_SMALL and adds no evaluator; other failures
// throw. Otherwise the result is the state the new evaluator reports.
EvaluatorState Integrator::AddRead(const Data::MappedRead& read)
{
    std::unique_ptr<AbstractTemplate> tpl;
    try {
        tpl = TemplateForRead(read);
    } catch (const Exception::TemplateTooSmall&) {
        return EvaluatorState::TEMPLATE_TOO_SMALL;
    }
    AddEvaluator(std::move(tpl), read);
    return evaluators.back().State();
}

void Integrator::AddEvaluator(std::unique_ptr<AbstractTemplate> tpl, const Data::MappedRead& read)
{
    // The order check comes first so the unsigned subtraction cannot wrap.
    if (read.TemplateEnd < read.TemplateStart || read.TemplateEnd - read.TemplateStart < 2)
        throw std::invalid_argument("template span < 2!");
    if (read.Seq.size() < 2) throw std::invalid_argument("read span < 2!");
    evaluators.emplace_back(std::move(tpl), read, settings.MinZScore, settings.ScoreDiff);
}

// Cuts the read's window from the strand it maps to and builds a Template with a model chosen for
// the read. For a reverse read, the forward window [start, end) is [L - end, L - start) of the
// reverse text, with the anchored flags swapped. With L = 100, start 10 and end 30, it takes the
// 20 bases at 70.
std::unique_ptr<AbstractTemplate> Integrator::TemplateForRead(const Data::MappedRead& read) const
{
    std::unique_ptr<ModelConfig> model = ModelRegistry::CreateForRead(read);
    const size_t span = read.TemplateEnd - read.TemplateStart;
    if (read.Strand == Data::StrandType::FORWARD) {
        return std::make_unique<Template>(forwardTemplate.substr(read.TemplateStart, span), std::move(model),
                                          read.TemplateStart, read.TemplateEnd, read.AnchoredStart,
                                          read.AnchoredEnd);
    }
    if (read.Strand == Data::StrandType::REVERSE) {
        const size_t L = reverseTemplate.size();
        // Keeps L - TemplateEnd from wrapping below zero.
        if (read.TemplateEnd > L) throw std::out_of_range("read window beyond the template");
        return std::make_unique<Template>(reverseTemplate.substr(L - read.TemplateEnd, span), std::move(model),
                                          L - read.TemplateEnd, L - read.TemplateStart, read.AnchoredEnd,
                                          read.AnchoredStart);
    }
    throw std::invalid_argument("read is unmapped!");
}

// A span [Start, End) on the forward text becomes [L - End, L - Start) on the reverse text, and
// its bases are reverse-complemented. On L = 10, a substitution at 4 (End 5) lands at 5. Any type
// other than deletion or insertion is rebuilt as a substitution.
Mutation Integrator::ReverseComplementMutation(const Mutation& mut) const
{
    const size_t L = TemplateLength();
    if (mut.End() > L) throw std::out_of_range("mutation beyond the template");
    const size_t start = L - mut.End();
    switch (mut.Type()) {
        case MutationType::DELETION: return Mutation::Deletion(start, mut.Length());
        case MutationType::INSERTION: return Mutation::Insertion(start, Data::ReverseComplement(mut.Bases()));
        default: return Mutation::Substitution(start, Data::ReverseComplement(mut.Bases()));
    }
}

// These per-read vectors include invalid and unmapped evaluators, one entry each.
std::vector<double> Integrator::LLs() const
{
    return PerEvaluator<double>(evaluators, [](const Evaluator& e) { return e.LL(); });
}

std::vector<std::string> Integrator::ReadNames() const
{
    return PerEvaluator<std::string>(evaluators, [](const Evaluator& e) { return e.ReadName(); });
}

std::vector<int> Integrator::NumFlipFlops() const
{
    return PerEvaluator<int>(evaluators, [](const Evaluator& e) { return e.NumFlipFlops(); });
}

std::vector<double> Integrator::ZScores() const
{
    return PerEvaluator<double>(evaluators, [](const Evaluator& e) { return e.ZScore(); });
}

std::vector<std::pair<double, double>> Integrator::NormalParameters() const
{
    return PerEvaluator<std::pair<double, double>>(evaluators,
                                                   [](const Evaluator& e) { return e.NormalParameters(); });
}

std::vector<EvaluatorState> Integrator::States() const
{
    return PerEvaluator<EvaluatorState>(evaluators, [](const Evaluator& e) { return e.State(); });
}

std::vector<Data::StrandType> Integrator::StrandTypes() const
{
    return PerEvaluator<Data::StrandType>(evaluators, [](const Evaluator& e) { return e.Strand(); });
}

// Unlike MutatedLL, gives one score per evaluator, valid or not, with -infinity for unmapped reads
// instead of throwing. The mirror is made up front, so a mutation beyond the template throws even
// when there are no evaluators.
std::vector<double> Integrator::MutatedLLs(const Mutation& mut)
{
    const Mutation rc = ReverseComplementMutation(mut);
    std::vector<double> out;
    out.reserve(evaluators.size());
    for (auto& e : evaluators) {
        switch (e.Strand()) {
            case Data::StrandType::FORWARD: out.push_back(e.MutatedLL(mut)); break;
            case Data::StrandType::REVERSE: out.push_back(e.MutatedLL(rc)); break;
            case Data::StrandType::UNMAPPED: out.push_back(NegInf); break;
            default: throw std::runtime_error("Unknown StrandType");
        }
    }
    return out;
}

// 0 when there are no evaluators; counts below 0 never show.
int Integrator::PeakFlipFlops() const
{
    int peak = 0;
    for (const auto& e : evaluators)
        peak = std::max(peak, e.NumFlipFlops());
    return peak;
}

// -infinity for an invalid evaluator, so it never beats a valid one in MaxFilledFraction.
float Integrator::FilledFraction(const Evaluator& e, const bool alpha)
{
    if (!e.IsValid()) return -std::numeric_limits<float>::infinity();
    return (alpha ? e.Alpha() : e.Beta()).FilledFraction();
}

namespace {

// 0 with no evaluators at all, but -infinity when every evaluator is invalid.
float MaxFilledFraction(const std::vector<Evaluator>& evaluators, bool alpha)
{
    if (evaluators.empty()) return 0.0f;
    float best = -std::numeric_limits<float>::infinity();
    for (const auto& e : evaluators)
        best = std::max(best, Integrator::FilledFraction(e, alpha));
    return best;
}

}  // namespace

float Integrator::MaxAlphaPopulated() const { return MaxFilledFraction(evaluators, true); }

float Integrator::MaxBetaPopulated() const { return MaxFilledFraction(evaluators, false); }

// Divides the gap between the mean likelihood and the mean expected likelihood of the valid
// evaluators by the root of their mean variance. For likelihoods -10 and -14, means -11 and -12
// and variances 4 and 4, this is (-12 + 11.5) / 2 = -0.25.
double Integrator::MeanZScore() const
{
    double n = 0.0, mean = 0.0, var = 0.0;
    for (const auto& e : evaluators) {
        if (!e.IsValid()) continue;
        const auto params = e.NormalParameters();
        n += 1.0;
        mean += params.first;
        var += params.second;
    }
    return (LL() / n - mean / n) / std::sqrt(var / n);
}

// The indexed accessors use at(), so an index past the last evaluator throws std::out_of_range.
const Evaluator& Integrator::GetEvaluator(const size_t i) const { return evaluators.at(i); }

const ScaledMatrix& Integrator::Alpha(const size_t i) const { return evaluators.at(i).Alpha(); }

const ScaledMatrix& Integrator::Beta(const size_t i) const { return evaluators.at(i).Beta(); }

void Integrator::MaskIntervals(const size_t radius, const double maxErrRate)
{
    for (auto& e : evaluators)
        if (e.IsValid()) e.MaskIntervals(radius, maxErrRate);
}

// For each mapped read, finds which of the four bases, inserted at or substituted at `pos`, raises
// the read's likelihood most, and counts that base. A read that no base strictly improves counts
// for none. Results come highest count first, and the stable sort keeps ties in A, C, G, T order.
std::vector<std::pair<std::string, int>> Integrator::BaseHistogram(const size_t pos, const MutationType type)
{
    if (type == MutationType::DELETION)
        throw std::runtime_error("Cannot create a histogram over a deletion mutation");
    static const char bases[] = "ACGT";
    std::vector<std::pair<std::string, int>> counts;
    std::vector<Mutation> muts, rcs;
    for (int b = 0; b < 4; ++b) {
        counts.emplace_back(std::string(1, bases[b]), 0);
        muts.push_back(type == MutationType::INSERTION ? Mutation::Insertion(pos, bases[b])
                                                       : Mutation::Substitution(pos, bases[b]));
        rcs.push_back(ReverseComplementMutation(muts.back()));
    }
    for (auto& e : evaluators) {
        const Data::StrandType strand = e.Strand();
        if (strand != Data::StrandType::FORWARD && strand != Data::StrandType::REVERSE) continue;
        double best = e.LL();
        int winner = -1;
        for (int b = 0; b < 4; ++b) {
            const double ll = e.MutatedLL(strand == Data::StrandType::FORWARD ? muts[b] : rcs[b]);
            if (ll > best) {
                best = ll;
                winner = b;
            }
        }
        if (winner >= 0) ++counts[winner].second;
    }
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return counts;
}

}  // namespace Consensus
}  // namespace Quorin
