#pragma once

// All reads of one candidate consensus: the template text and its reverse
// complement, and one evaluator per read on the read's own strand. Polishing
// drives it through the virtual operations; a derived integrator may replace
// the scoring and update operations and work on the fields directly.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <quorin/consensus/Evaluator.h>
#include <quorin/consensus/EvaluatorState.h>
#include <quorin/consensus/IntegratorSettings.h>
#include <quorin/consensus/Mutation.h>
#include <quorin/data/Read.h>

namespace Quorin {
namespace Consensus {

class AbstractTemplate;
class ScaledMatrix;

// One candidate of a batch scored by Integrator::ScoreCandidates: what a call
// of MutatedLL on it, made in candidate order, would have given.
struct CandidateScore
{
    double Score = 0.0;     // the call's result when it did not fail
    bool Failed = false;    // the call threw InvalidEvaluatorException
    double LLAfter = 0.0;   // for a failed call: LL() right after it
    std::string Error;      // for a failed call: the exception's message
};

class Integrator
{
public:
    Integrator(const std::string& tpl, const IntegratorSettings& settings);
    virtual ~Integrator();

    Integrator(const Integrator&) = delete;
    Integrator& operator=(const Integrator&) = delete;

    virtual size_t TemplateLength() const;
    virtual char TemplateBase(size_t i) const;
    virtual std::string TemplateString() const;

    // Sum of the valid evaluators' scores of the mutation, each on its own
    // strand. An infinite score, or a valid evaluator without a strand,
    // leaves that evaluator invalid and throws InvalidEvaluatorException.
    virtual double MutatedLL(const Mutation& mut);
    // Scores muts[begin, end) exactly as calls of MutatedLL on each in turn
    // would, a failing call's InvalidEvaluatorException caught and recorded:
    // its evaluators are invalidated, so the later candidates score without
    // them. out[k] is the candidate begin + k. Any other error is thrown.
    // A derived integrator may score the batch in one pass over its reads.
    virtual void ScoreCandidates(const std::vector<Mutation>& muts, size_t begin, size_t end,
                                 std::vector<CandidateScore>& out);
    // Sum of the valid evaluators' log-likelihoods.
    virtual double LL() const;
    virtual void ApplyMutation(const Mutation& mut);
    // Sorts `muts` in place.
    virtual void ApplyMutations(std::vector<Mutation>& muts);
    // Builds the read's evaluator and returns its state; a window of fewer
    // than two positions gives TEMPLATE_TOO_SMALL and adds nothing.
    virtual EvaluatorState AddRead(const Data::MappedRead& read);

    // Per evaluator, in the order of addition; invalid evaluators give
    // their neutral values.
    std::vector<double> LLs() const;
    std::vector<std::string> ReadNames() const;
    std::vector<int> NumFlipFlops() const;
    std::vector<double> ZScores() const;
    std::vector<std::pair<double, double>> NormalParameters() const;
    std::vector<EvaluatorState> States() const;
    std::vector<Data::StrandType> StrandTypes() const;
    // Per evaluator, the mutation's score on its strand; -inf for an
    // evaluator that is not valid.
    std::vector<double> MutatedLLs(const Mutation& mut);

    // Largest values over the evaluators (0 when there are none); an
    // invalid evaluator counts as -inf for the two fractions, which a
    // derived integrator may find over its reads in parallel.
    int PeakFlipFlops() const;
    virtual float MaxAlphaPopulated() const;
    virtual float MaxBetaPopulated() const;
    // One evaluator's value for the two fractions (alpha's or beta's).
    static float FilledFraction(const Evaluator& e, bool alpha);

    // z-score of the mean log-likelihood of the valid evaluators.
    double MeanZScore() const;

    const Evaluator& GetEvaluator(size_t i) const;
    const ScaledMatrix& Alpha(size_t i) const;
    const ScaledMatrix& Beta(size_t i) const;

    void MaskIntervals(size_t radius, double maxErrRate);

    // For an insertion or substitution at a position: per base, how many
    // valid reads prefer that base's one-base mutation over the template
    // and over the other three bases; largest count first. A deletion
    // throws std::runtime_error.
    std::vector<std::pair<std::string, int>> BaseHistogram(size_t pos, MutationType type);

    // The read's window of the consensus (or of its reverse complement for
    // a REVERSE read, with the anchors exchanged) under the read's model.
    std::unique_ptr<AbstractTemplate> TemplateForRead(const Data::MappedRead& read) const;
    // The mutation as seen on the reverse-complement template.
    Mutation ReverseComplementMutation(const Mutation& mut) const;

protected:
    void AddEvaluator(std::unique_ptr<AbstractTemplate> tpl, const Data::MappedRead& read);

    IntegratorSettings settings;
    std::vector<Evaluator> evaluators;
    std::string forwardTemplate;
    std::string reverseTemplate;
};

}  // namespace Consensus
}  // namespace Quorin
