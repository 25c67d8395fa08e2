/*
 * Turns each q-gram hit into a seed with SeedFromHit and files it in the seed set of the hit's
 * sequence index.
 */
#include <quorin/align/Seed.h>

namespace Quorin {
namespace Consensus {

void AddSeedsFromHits(SeedsBySequence& seeds, const std::vector<QGramHitRange>& ranges, uint64_t q)
{
    for (const auto& range : ranges)
        for (const auto& hit : range)
            seeds[hit.SequenceIndex].insert(SeedFromHit(range.QueryPosition, hit.Position, q));
}

}  // namespace Consensus
}  // namespace Quorin
