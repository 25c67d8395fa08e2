#pragma once

// A set of disjoint integer intervals. Adding merges an interval with every
// interval it overlaps or touches (closed ends); membership excludes the
// right end.

#include <cstdint>
#include <utility>
#include <vector>

namespace Quorin {
namespace Tarsel {

class IntervalUnion
{
public:
    using Interval = std::pair<uint64_t, uint64_t>;  // left <= right

    void Add(Interval interval);
    // Some interval [a, b] holds a <= x < b.
    bool Contains(uint64_t x) const;

    // By left end, pairwise disjoint in the closed sense.
    const std::vector<Interval>& Intervals() const { return intervals_; }

private:
    std::vector<Interval> intervals_;
};

}  // namespace Tarsel
}  // namespace Quorin
