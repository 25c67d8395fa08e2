#pragma once

// One mapped read scored against its window of the consensus under the
// read's model. An evaluator that cannot do its job (the read does not fit
// the model, the passes disagree, the template became too short, it was
// released or a score went infinite) frees everything it holds and from then
// on answers neutral values.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <quorin/consensus/EvaluatorState.h>
#include <quorin/consensus/Mutation.h>
#include <quorin/data/Read.h>

namespace Quorin {
namespace Consensus {

class AbstractTemplate;
class BasicDenseMatrix;
class EvaluatorCore;
class ScaledMatrix;

class Evaluator
{
public:
    // How AlphaDense and BetaDense present the matrix.
    enum struct DenseForm
    {
        STORED,           // the stored, column-scaled values
        LOG,              // ln(value) plus the column's log scale
        LOG_UNWEIGHTED    // that, with the counter weight taken out
    };

    Evaluator(std::unique_ptr<AbstractTemplate> tpl, const Data::MappedRead& read, double minZScore,
              double scoreDiff);
    // The same evaluator, made from the forward and backward matrices of
    // `donor` where they are the ones the first constructor would fill: the
    // donor holds the same read on a template with the same sites, with the
    // same score difference, and its likelihoods agree within that
    // constructor's tolerance. The donor is left without its matrices and
    // should only be destroyed. Otherwise the matrices are filled anew.
    Evaluator(std::unique_ptr<AbstractTemplate> tpl, const Data::MappedRead& read, double minZScore,
              double scoreDiff, Evaluator& donor);
    // An evaluator without a read, in a state other than VALID.
    explicit Evaluator(EvaluatorState state);

    Evaluator(Evaluator&& other) noexcept;
    Evaluator& operator=(Evaluator&& other) noexcept;
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;
    ~Evaluator();

    // A deep copy that scores and edits exactly as this one does.
    Evaluator Clone() const;
    // The same copy, shelved (see Shelve): it holds no matrices until used.
    Evaluator ShelvedClone() const;

    // Gives back the memory of the forward and backward matrices and keeps
    // the log-likelihood. The next score fills them again, as does Restore,
    // to the same bits; an edit that reaches the read refills them anyway.
    // Alpha, Beta and their dense forms throw std::logic_error meanwhile.
    void Shelve();
    void Restore();
    bool IsShelved() const;
    // Heap bytes of the matrices now, and once filled (0 when not valid).
    size_t MatrixBytes() const;
    size_t FilledMatrixBytes() const;

    EvaluatorState State() const { return state_; }
    bool IsValid() const { return state_ == EvaluatorState::VALID; }

    Data::StrandType Strand() const;
    std::string ReadName() const;
    double LL() const;
    std::pair<double, double> NormalParameters() const;
    double ZScore() const;
    int NumFlipFlops() const;
    const ScaledMatrix& Alpha() const;
    const ScaledMatrix& Beta() const;
    size_t TemplateLength() const;

    // Dense copies of alpha and beta; null for an evaluator that is not valid.
    std::unique_ptr<BasicDenseMatrix> AlphaDense(DenseForm form) const;
    std::unique_ptr<BasicDenseMatrix> BetaDense(DenseForm form) const;

    // Log-likelihood of the read if the mutation were applied to the
    // template; -inf for an evaluator that is not valid. An infinite score
    // invalidates the evaluator and throws InvalidEvaluatorException.
    double MutatedLL(const Mutation& mut);
    // MutatedLL of muts[k] into out[k] for k = 0, 1, ... n - 1, the same
    // bits, several side by side; `at` is the index being scored, so n
    // once all are and, when a MutatedLL throws, that mutation's index
    // (the scores before it are in place, the evaluator as MutatedLL
    // leaves it).
    void MutatedLLs(const Mutation* muts, size_t n, double* out, size_t& at);

    // Apply to the template and refill; true when the window changed.
    bool ApplyMutation(const Mutation& mut);
    bool ApplyMutations(std::vector<Mutation>& muts);

    void Release();
    void Invalidate();
    // The only way the state changes; a not-valid evaluator keeps its state.
    EvaluatorState Status(EvaluatorState state);

    // Masks template stretches where the read's alignment has an error rate
    // of at least maxErrRate within radius positions.
    void MaskIntervals(size_t radius, double maxErrRate);

    // Rejects K1-R1 reads whose z-score is below minZScore.
    void CheckZScore(double minZScore, const std::string& chemistry);

private:
    // Invalidates the evaluator after an infinite score and throws.
    [[noreturn]] void FailOnInfinite();
    // The core of a valid evaluator whose matrices are there to read;
    // throws std::logic_error naming `what` for a shelved one.
    const EvaluatorCore& Filled(const char* what) const;

    std::unique_ptr<EvaluatorCore> impl_;
    EvaluatorState state_;
};

}  // namespace Consensus
}  // namespace Quorin
