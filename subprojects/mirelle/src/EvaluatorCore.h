#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <quorin/consensus/AbstractRecursor.h>
#include <quorin/consensus/AbstractTemplate.h>
#include <quorin/consensus/Mutation.h>
#include <quorin/consensus/MutatedTemplate.h>
#include <quorin/consensus/ScaledMatrix.h>
#include <quorin/data/Read.h>

namespace Quorin {
namespace Consensus {

// What a valid evaluator holds: its template, the model's recursor with the
// read, and the forward, backward and extension matrices.
class EvaluatorCore
{
public:
    using Interval = std::pair<size_t, size_t>;  // [begin, end) in template coordinates

    EvaluatorCore(std::unique_ptr<AbstractTemplate> tpl, const Data::MappedRead& read, double scoreDiff,
                  double tolerance);
    // A deep copy: the same template, matrices and masks, with the model and
    // recursor made anew for the same read.
    EvaluatorCore(const EvaluatorCore& other);
    // A core for `tpl` and `read` that moves the matrices out of `donor`,
    // which must pass CanGiveMatrices.
    EvaluatorCore(std::unique_ptr<AbstractTemplate> tpl, const Data::MappedRead& read, double scoreDiff,
                  EvaluatorCore& donor);

    // Whether this core's matrices are the ones a core built for `tpl` and
    // `read` with `tolerance` would fill. The fills depend only on the read,
    // the template's sites and the score difference; the agreement loop
    // stops at the first comparison within its tolerance, so matrices whose
    // likelihoods agree within `tolerance` are where a loop with that
    // tolerance stops too, as long as this core's was not stricter.
    bool CanGiveMatrices(const AbstractTemplate& tpl, const Data::MappedRead& read, double scoreDiff,
                         double tolerance) const;
    // A copy without matrices: shelved, with the other's likelihood, as if
    // the copy had been made and then shelved.
    struct Shelved
    {
    };
    EvaluatorCore(const EvaluatorCore& other, Shelved);
    EvaluatorCore& operator=(const EvaluatorCore&) = delete;

    // Gives back the matrices' storage and keeps the likelihood. Restore
    // fills them again; a fill depends only on the template's sites, the
    // read, the score difference and the tolerance, all kept, so the
    // matrices come back to the bit.
    void Shelve();
    void Restore();
    bool IsShelved() const { return shelved; }
    // The heap bytes of the matrices now, and once filled (as last filled
    // for a shelved core).
    size_t MatrixBytes() const;
    size_t FilledMatrixBytes() const { return shelved ? shelvedBytes : MatrixBytes(); }

    double LL() const;
    std::pair<double, double> NormalParameters() const;
    double ZScore() const;
    // Score of a mutation of at most one base, from a few recomputed columns.
    double MutatedLL(const Mutation& mut);
    // The same for a mutation that is not masked, given its view.
    double MutatedLL(const MutatedTemplate& view, const Mutation& mut);
    // MutatedLL of muts[k] into out[k] for each k < n, the same bits; runs
    // of mutations that extend the same alpha column forwards are scored
    // side by side.
    void MutatedLLs(const Mutation* muts, size_t n, double* out);
    bool ApplyMutation(const Mutation& mut);
    bool ApplyMutations(std::vector<Mutation>& muts);

    bool IsMasked(const Mutation& mut) const;
    void ShiftMaskedIntervals(const std::vector<Mutation>& sorted);
    void MaskIntervals(size_t radius, double maxErrRate);
    void AddMaskedInterval(Interval interval);

    const Data::MappedRead& Read() const { return recursor->ReadData; }
    size_t ReadLength() const { return recursor->ReadData.Seq.size(); }

    std::unique_ptr<AbstractTemplate> tpl;
    std::unique_ptr<AbstractRecursor> recursor;
    std::vector<Interval> maskedIntervals;  // sorted, disjoint, not touching
    ScaledMatrix alpha;
    ScaledMatrix beta;
    ScaledMatrix extendBuffer;
    std::vector<double> laneBuffer;  // the columns of side-by-side scoring
    int numFlipFlops;
    int lastFlipFlops;      // of the fill that made the matrices
    double lastTolerance;   // that fill's tolerance
    // What that fill noted for filling again from where its first pair went
    // over the agreement loop's limit, and for a refill after an edit (see
    // AbstractRecursor::ComputeForwardBackwardAndNote), or none; kept while
    // shelved, and shared by copies until one of them fills again.
    std::shared_ptr<const FillNote> fillRecord;
    double scoreDiff;

private:
    // A copy, shelved or with the other's matrices.
    EvaluatorCore(const EvaluatorCore& other, bool shelve);
    // Fills the matrices anew after the template was edited; `before`
    // holds the sites it had (or nothing, where the fill before noted
    // nothing a refill can take).
    void Refill(const std::vector<TemplateSite>& before);
    // Fills the matrices anew; `again` for the fill that made them, from
    // its record where it has one.
    void Fill(double tolerance, bool again = false, const EditedTemplate* edited = nullptr);
    // The agreement loop on matrices just reset, keeping what it notes.
    int FillAndKeepRecord(double tolerance, const EditedTemplate* edited = nullptr);
    // The template's sites where a refill after an edit may take columns
    // from the fill before it; else none. The edit owns them through its
    // refill, so nothing else on its thread can write over them.
    std::vector<TemplateSite> SitesBeforeEdit() const;

    bool shelved = false;
    double shelvedLL = 0.0;
    size_t shelvedBytes = 0;
};

}  // namespace Consensus
}  // namespace Quorin
