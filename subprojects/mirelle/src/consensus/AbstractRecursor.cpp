#include <quorin/consensus/AbstractRecursor.h>

#include <cmath>
#include <utility>

namespace Quorin {
namespace Consensus {

AbstractRecursor::AbstractRecursor(Data::MappedRead mr, const double scoreDiff)
    : ReadData{std::move(mr)}, ExpScoreDiff{std::exp(scoreDiff)}
{}

int AbstractRecursor::ComputeForwardBackwardAndNote(const AbstractTemplate& tpl, ScaledMatrix& alpha,
                                                    ScaledMatrix& beta, const double tolerance,
                                                    std::vector<uint16_t>& record) const
{
    record.clear();
    return ComputeForwardBackward(tpl, alpha, beta, tolerance);
}

int AbstractRecursor::FillFromRecord(const AbstractTemplate& tpl, ScaledMatrix& alpha, ScaledMatrix& beta,
                                     const double tolerance, const std::vector<uint16_t>& /* record */) const
{
    return ComputeForwardBackward(tpl, alpha, beta, tolerance);
}

void AbstractRecursor::ExtendForwardAndJoin(const AbstractTemplate* const* views, const size_t n,
                                            const ScaledMatrix& alpha, const size_t c, const ScaledMatrix& beta,
                                            const size_t* betaColumns, const size_t* tplColumns, ScaledMatrix& ext,
                                            std::vector<double>& /* scratch */, double* out) const
{
    for (size_t k = 0; k < n; ++k) {
        ext.SetDirection(ScaledMatrix::FORWARD);
        ExtendForward(*views[k], alpha, c, ext, 2);
        out[k] = JoinForwardBackward(*views[k], ext, 2, beta, betaColumns[k], tplColumns[k]);
    }
}

}  // namespace Consensus
}  // namespace Quorin
