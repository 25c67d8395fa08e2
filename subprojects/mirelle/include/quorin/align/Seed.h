#pragma once

// Exact matches between a query (first sequence) and an indexed sequence
// (second sequence), as made from q-gram occurrences.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <quorin/align/QGramIndex.h>

namespace Quorin {
namespace Consensus {

struct Seed
{
    uint64_t Begin1;
    uint64_t Begin2;
    uint64_t End1;
    uint64_t End2;
    int64_t LowerDiagonal;
    int64_t UpperDiagonal;
    int32_t Score;

    int64_t Diagonal() const
    {
        return static_cast<int64_t>(Begin1) - static_cast<int64_t>(Begin2);
    }
    uint64_t Size() const
    {
        const uint64_t a = End1 - Begin1;
        const uint64_t b = End2 - Begin2;
        return a > b ? a : b;
    }
};

// The seed of a query q-gram at queryPos that occurs at indexedPos.
inline Seed SeedFromHit(uint64_t queryPos, uint64_t indexedPos, uint64_t q)
{
    const int64_t diag = static_cast<int64_t>(queryPos) - static_cast<int64_t>(indexedPos);
    return Seed{queryPos, indexedPos, queryPos + q, indexedPos + q, diag, diag, 0};
}

struct SeedDiagonalLess
{
    bool operator()(const Seed& a, const Seed& b) const { return a.Diagonal() < b.Diagonal(); }
};

// Seeds by diagonal; equal diagonals keep insertion order.
using SeedSet = std::multiset<Seed, SeedDiagonalLess>;

// Indexed-sequence index -> the seeds the query shares with that sequence.
using SeedsBySequence = std::map<uint64_t, SeedSet>;

using SeedChain = std::vector<Seed>;

// Fills seeds from the ranges of QGramIndex::Hits in query order and, within
// a range, in table order, which fixes the order of seeds of equal diagonal.
// q is the index's q-gram size.
void AddSeedsFromHits(SeedsBySequence& seeds, const std::vector<QGramHitRange>& ranges, uint64_t q);

}  // namespace Consensus
}  // namespace Quorin
