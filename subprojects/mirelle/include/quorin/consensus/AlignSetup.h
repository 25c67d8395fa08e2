#pragma once

#include <cstdint>

namespace Quorin {
namespace Consensus {

// Kind of pairwise alignment. Left unscoped so that callers may compare the
// kind with its numeric value, as stored setups do.
enum AlignKind : int32_t
{
    GLOBAL = 0,      // both texts end to end
    SEMIGLOBAL = 1,  // the query end to end, the target's ends free
    LOCAL = 2        // partial-order alignment only; the pairwise aligner refuses it
};

// Column scores of a pairwise alignment.
struct AlignScores
{
    int32_t Match;     // equal bases
    int32_t Mismatch;  // different bases
    int32_t Insert;    // a query base against a gap in the target
    int32_t Delete;    // a target base against a gap in the query

    AlignScores(int32_t match, int32_t mismatch, int32_t insert, int32_t del);

    // 0, -1, -1, -1
    static AlignScores Default();
};

struct AlignSetup
{
    AlignScores Scores;
    AlignKind Kind;

    AlignSetup(const AlignScores& scores, AlignKind kind);

    // Default scores, GLOBAL.
    static AlignSetup Default();
};

// The fixed setup of the linear-space aligner: 2, -1, -2, -2, GLOBAL.
const AlignSetup& LinearSpaceSetup();

}  // namespace Consensus
}  // namespace Quorin
