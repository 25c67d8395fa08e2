#include <quorin/consensus/AbstractRecursor.h>

#include <cmath>
#include <utility>

namespace Quorin {
namespace Consensus {

AbstractRecursor::AbstractRecursor(Data::MappedRead mr, const double scoreDiff)
    : ReadData{std::move(mr)}, ExpScoreDiff{std::exp(scoreDiff)}
{}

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
