#pragma once

// Local (Smith-Waterman) alignment of a query against a target, computed by
// the striped SIMD library libssw and copied into our own record.

#include <cstdint>
#include <string>
#include <vector>

namespace Quorin {
namespace Consensus {

// Scores as positive numbers: the aligner adds Match and subtracts the three
// penalties.
struct LocalAlignScoring
{
    uint8_t Match;
    uint8_t Mismatch;
    uint8_t GapOpen;
    uint8_t GapExtend;

    // {2, 2, 3, 1}
    static LocalAlignScoring Default();
};

// One local alignment. Positions are 0-based and inclusive. CigarText covers
// the whole query: '=' and 'X' for aligned pairs, 'I' and 'D' for gaps, and a
// leading or trailing 'S' for the query letters outside the alignment.
// A query that aligns nowhere (empty, or without a single positive-scoring
// pair) gives the empty hit: all numbers 0 and no CIGAR.
struct LocalAlignHit
{
    int32_t TargetBegin = 0;
    int32_t TargetEnd = 0;
    int32_t QueryBegin = 0;
    int32_t QueryEnd = 0;
    int32_t Mismatches = 0;  // differing pairs plus the lengths of all gaps
    uint16_t Score = 0;      // the library stops at 32767: longer matches are cut short
    std::vector<uint32_t> CigarOps;  // BAM packing: length << 4 | operation code
    std::string CigarText;

    LocalAlignHit() = default;
    LocalAlignHit(int32_t targetBegin, int32_t targetEnd, int32_t queryBegin, int32_t queryEnd,
                  int32_t mismatches, uint16_t score, std::vector<uint32_t> cigarOps,
                  std::string cigarText);
};

// The query is read up to its first NUL byte. Throws std::invalid_argument for
// a target longer than 2^31 - 1 letters.
LocalAlignHit AlignLocally(const std::string& target, const std::string& query,
                           LocalAlignScoring scoring);

// One hit per query, in order; the target is prepared once for all of them.
std::vector<LocalAlignHit> AlignLocally(const std::string& target,
                                        const std::vector<std::string>& queries,
                                        LocalAlignScoring scoring);

}  // namespace Consensus
}  // namespace Quorin
