#include <quorin/consensus/AbstractRecursor.h>

#include <cmath>
#include <utility>

namespace Quorin {
namespace Consensus {

AbstractRecursor::AbstractRecursor(Data::MappedRead mr, const double scoreDiff)
    : ReadData{std::move(mr)}, ExpScoreDiff{std::exp(scoreDiff)}
{}

}  // namespace Consensus
}  // namespace Quorin
