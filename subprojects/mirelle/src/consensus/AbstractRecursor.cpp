/*
 * Supplies default behaviour that a recursor can inherit when it keeps no incremental state.
 * EditedSince compares the current template's sites with a saved list to find the edited region
 * and the change in length. The constructor keeps the read and the exponentiated score difference.
 * Both note-taking fills clear or ignore the note and rerun the full forward/backward pass.
 * ExtendForwardAndJoin scores each mutated view from the existing alpha and beta matrices.
 */
#include <quorin/consensus/AbstractRecursor.h>

#include <quorin/consensus/AbstractTemplate.h>
#include <quorin/consensus/MutatedTemplate.h>

#include "TemplateSites.h"

#include <cmath>
#include <utility>

namespace Quorin {
namespace Consensus {

EditedTemplate EditedSince(const FillNote& before, const std::vector<TemplateSite>& sitesBefore,
                           const AbstractTemplate& now)
{
    using detail::SameSite;
    // The prefix and suffix scans run independently, so with repeated sites J - suffix can fall
    // below prefix. Example: saved sites AAA and current AA give prefix 2 and suffix 2.
    const size_t J = now.Length(), K = sitesBefore.size();
    size_t prefix = 0;
    while (prefix < J && prefix < K && SameSite(now.Position(prefix), sitesBefore[prefix]))
        ++prefix;
    size_t suffix = 0;
    while (suffix < J && suffix < K && SameSite(now.Position(J - 1 - suffix), sitesBefore[K - 1 - suffix]))
        ++suffix;
    // The result holds the note, the first edited site, the end of the edit in current coordinates
    // and the signed length change. Example: saved ABCDE against current ABXDE gives prefix 2, end
    // 3 and delta 0.
    return {&before, prefix, J - suffix, static_cast<std::ptrdiff_t>(J) - static_cast<std::ptrdiff_t>(K)};
}

// The score difference is kept as its exponential, not in log form.
AbstractRecursor::AbstractRecursor(Data::MappedRead mr, const double scoreDiff)
    : ReadData{std::move(mr)}, ExpScoreDiff{std::exp(scoreDiff)}
{}

int AbstractRecursor::ComputeForwardBackwardAndNote(const AbstractTemplate& tpl, ScaledMatrix& alpha,
                                                    ScaledMatrix& beta, const double tolerance, FillNote& record,
                                                    const EditedTemplate* /* edited */) const
{
    // The note is cleared so that no earlier fill's data remains; the edited-region hint is not
    // used here.
    record.clear();
    return ComputeForwardBackward(tpl, alpha, beta, tolerance);
}

int AbstractRecursor::FillFromRecord(const AbstractTemplate& tpl, ScaledMatrix& alpha, ScaledMatrix& beta,
                                     const double tolerance, const FillNote& /* record */) const
{
    return ComputeForwardBackward(tpl, alpha, beta, tolerance);
}

void AbstractRecursor::ExtendForwardAndJoin(const MutatedTemplate* const* views, const size_t n,
                                            const ScaledMatrix& alpha, const size_t c, const ScaledMatrix& beta,
                                            const size_t* betaColumns, const size_t* tplColumns, ScaledMatrix& ext,
                                            std::vector<double>& /* scratch */, double* out) const
{
    for (size_t k = 0; k < n; ++k) {
        // ext is shared by every view, so its direction is reset before each extension overwrites
        // it.
        ext.SetDirection(ScaledMatrix::FORWARD);
        ExtendForward(*views[k], alpha, c, ext, 2);
        // Each view k is joined against its own beta and template columns, and its score goes to
        // out[k].
        out[k] = JoinForwardBackward(*views[k], ext, 2, beta, betaColumns[k], tplColumns[k]);
    }
}

}  // namespace Consensus
}  // namespace Quorin
