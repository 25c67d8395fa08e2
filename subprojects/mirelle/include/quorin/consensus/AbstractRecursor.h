#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <quorin/consensus/ScaledMatrix.h>
#include <quorin/consensus/TemplateSite.h>
#include <quorin/data/Read.h>

namespace Quorin {
namespace Consensus {

class AbstractTemplate;
class MutatedTemplate;

// What a fill notes where its first pair of fills went over the agreement
// loop's limit (see AbstractRecursor::ComputeForwardBackwardAndNote).
struct FillNote
{
    // The used rows and bands (as SparseMatrix::NoteBands) of the backward
    // fill of that pair and of the forward fill after it: all that the
    // fills after them read of those three. Empty when the pair stayed
    // under the limit.
    std::vector<uint16_t> bands;

    // For a refill after an edit, which makes the same fills again wherever
    // the sites and the bands they read are the same, and past the edit
    // wherever a fill's values come back to the earlier fill's to the bit:
    // the first forward fill's used rows and bands, and the state of the
    // first backward fill and of the forward fill after it every few
    // columns.
    struct ColumnState
    {
        size_t column;  // the column last filled
        size_t lo, hi;  // its rows, stored from `offset` on in the values
        size_t hintBegin, hintEnd;  // the rows it hints the next column
        size_t offset;
    };
    struct Trail
    {
        std::vector<ColumnState> states;
        std::vector<double> values;
        // Whether the fill, made after an edit, took its columns past the
        // edit from the fill before it, having come back to its values.
        bool rejoined = false;
        void clear()
        {
            states.clear();
            values.clear();
            rejoined = false;
        }
    };
    std::vector<uint16_t> firstForward;
    Trail backward, forward;
    // The columns of the first backward fill, and of the forward fill after
    // it, taken from the note before an edit (0 for fills made whole).
    size_t takenColumns = 0, takenForwardColumns = 0;

    bool empty() const { return bands.empty(); }
    void clear()
    {
        bands.clear();
        firstForward.clear();
        backward.clear();
        forward.clear();
        takenColumns = takenForwardColumns = 0;
    }
};

// A template edited since a fill noted `before`: its sites before `prefix`
// are those of the template of that fill, and its sites from `from` on are
// those of that template from `from - shift` on.
struct EditedTemplate
{
    const FillNote* before;
    size_t prefix;
    size_t from;
    std::ptrdiff_t shift;
};

// The template `now`, edited since a fill noted `before` on a template with
// the sites `sitesBefore`.
EditedTemplate EditedSince(const FillNote& before, const std::vector<TemplateSite>& sitesBefore,
                           const AbstractTemplate& now);

// The banded forward-backward recursion of one read under one model. The
// template argument is any AbstractTemplate (a template or a mutated view
// of it); only its Length and Position are read.
class AbstractRecursor
{
public:
    // Takes over the read (move it in to avoid a copy) and keeps
    // e^scoreDiff, the factor below a column's maximum at which bands end.
    AbstractRecursor(Data::MappedRead mr, double scoreDiff);
    virtual ~AbstractRecursor() = default;

    AbstractRecursor(const AbstractRecursor&) = delete;
    AbstractRecursor& operator=(const AbstractRecursor&) = delete;

    // Fills alpha and beta until their likelihoods agree within `tolerance`;
    // returns the number of extra fills made (the flip-flop count).
    virtual int ComputeForwardBackward(const AbstractTemplate& tpl, ScaledMatrix& alpha,
                                       ScaledMatrix& beta, double tolerance) const = 0;

    // ComputeForwardBackward, noting in `record` what a fill of the same
    // read and template sites needs to start where this one's first pair of
    // fills went over the agreement loop's limit: the bands of the backward
    // fill of that pair and of the forward fill that followed it (empty when
    // the pair stayed under the limit). That pair and the fill after it
    // cover far more rows than the rest. This one notes nothing.
    // With `edited`, the template is one edited since the fill that noted
    // `edited->before` for this read, and the fills take from that note
    // whatever they would make the same again.
    virtual int ComputeForwardBackwardAndNote(const AbstractTemplate& tpl, ScaledMatrix& alpha, ScaledMatrix& beta,
                                              double tolerance, FillNote& record,
                                              const EditedTemplate* edited) const;
    // The fill that noted `record` (not empty), made again from there: the
    // same matrices and count, to the bit.
    virtual int FillFromRecord(const AbstractTemplate& tpl, ScaledMatrix& alpha, ScaledMatrix& beta,
                               double tolerance, const FillNote& record) const;
    // Fill one matrix, banded by `guide` (ScaledMatrix::Empty() for none)
    // and by the matrix's own previous fill.
    virtual void ComputeForward(const AbstractTemplate& tpl, const ScaledMatrix& guide,
                                ScaledMatrix& alpha) const = 0;
    virtual void ComputeBackward(const AbstractTemplate& tpl, const ScaledMatrix& guide,
                                 ScaledMatrix& beta) const = 0;

    // Log-likelihood of the read joined across template position
    // tplColumn - 1 from alpha's column alphaColumn - 1 and beta's column
    // betaColumn, without the counter-weight correction.
    virtual double JoinForwardBackward(const AbstractTemplate& tpl, const ScaledMatrix& alpha,
                                       size_t alphaColumn, const ScaledMatrix& beta,
                                       size_t betaColumn, size_t tplColumn) const = 0;

    // Recomputes alpha columns beginColumn .. beginColumn + numColumns - 1
    // of tpl into ext columns 0 .. numColumns - 1.
    virtual void ExtendForward(const AbstractTemplate& tpl, const ScaledMatrix& alpha,
                               size_t beginColumn, ScaledMatrix& ext,
                               size_t numColumns) const = 0;

    // Recomputes the beta columns of tpl from lastColumn + lengthDiff down to
    // 0 into the same columns of ext, continuing from beta's column
    // lastColumn + 1.
    virtual void ExtendBackward(const AbstractTemplate& tpl, const ScaledMatrix& beta,
                                size_t lastColumn, ScaledMatrix& ext,
                                int32_t lengthDiff) const = 0;

    // For n views of one template that agree with it before column c - 1:
    // out[k] = JoinForwardBackward(view k, ext, 2, beta, betaColumns[k],
    // tplColumns[k]) after ExtendForward(view k, alpha, c, ext, 2), the same
    // bits. A model's recursor scores the views side by side (ext is then
    // left as it was, scratch holding their columns); this one in turn.
    virtual void ExtendForwardAndJoin(const MutatedTemplate* const* views, size_t n, const ScaledMatrix& alpha,
                                      size_t c, const ScaledMatrix& beta, const size_t* betaColumns,
                                      const size_t* tplColumns, ScaledMatrix& ext, std::vector<double>& scratch,
                                      double* out) const;

    // The most views a model's recursor scores side by side in one call: a
    // position's insertions and substitutions and the deletion after it,
    // which all extend from one column.
    static constexpr size_t MaxViews = 8;

    // n x -ln(counter weight): undoes n applications of the counter weight.
    virtual double CounterWeightSum(size_t n) const = 0;

    Data::MappedRead ReadData;
    double ExpScoreDiff;
};

}  // namespace Consensus
}  // namespace Quorin
