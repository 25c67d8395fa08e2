/*
 * Keeps a vector of disjoint intervals sorted by left end. Add inserts by left end and merges with
 * overlapping or touching neighbours; Contains finds a covering interval by binary search.
 */
#include "IntervalUnion.h"

#include <algorithm>

namespace Quorin {
namespace Tarsel {

void IntervalUnion::Add(Interval interval)
{
    auto pos = std::upper_bound(
        intervals_.begin(), intervals_.end(), interval.first,
        [](uint64_t left, const Interval& iv) { return left < iv.first; });
    pos = intervals_.insert(pos, interval);
    // Steps back when the left neighbour reaches the new interval, so merging starts there: [1,3]
    // plus [3,5] becomes [1,5].
    if (pos != intervals_.begin() && std::prev(pos)->second >= interval.first) --pos;
    auto next = std::next(pos);
    auto last = next;
    while (last != intervals_.end() && last->first <= pos->second) {
        pos->first = std::min(pos->first, last->first);
        pos->second = std::max(pos->second, last->second);
        ++last;
    }
    intervals_.erase(next, last);
}

bool IntervalUnion::Contains(uint64_t x) const
{
    const Interval probe{x, x + 1};
    auto it = std::lower_bound(intervals_.begin(), intervals_.end(), probe);
    if (it != intervals_.begin()) --it;
    for (; it != intervals_.end() && it->first <= x; ++it)
        if (x < it->second) return true;
    return false;
}

}  // namespace Tarsel
}  // namespace Quorin
