#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Quorin {
namespace Consensus {

// Direction in which AlignedPair::Justify pushes gaps.
enum struct LRType : uint8_t
{
    LEFT = 0,
    RIGHT = 1
};

// An end-to-end alignment of a target and a query: the two gapped texts
// ('-' at gaps), a transcript with one letter per column ('M' equal bytes,
// 'R' different bytes, 'I' gap in the target, 'D' gap in the query) and the
// target span [TargetBegin, TargetEnd) it covers. Bytes compare exactly.
class AlignedPair
{
public:
    // Throws std::invalid_argument when the gapped texts differ in length or
    // a column is a gap in both.
    AlignedPair(std::string target, std::string query, size_t targetBegin = 0,
                size_t targetEnd = 0);

    std::string Target() const { return target_; }
    std::string Query() const { return query_; }
    std::string Transcript() const { return transcript_; }
    size_t TargetBegin() const { return targetBegin_; }
    size_t TargetEnd() const { return targetEnd_; }

    // Moves gap columns within runs of equal bases to one side, repeating
    // passes until one changes nothing.
    void Justify(LRType direction);

    uint64_t Length() const { return transcript_.size(); }
    int32_t Matches() const;
    int32_t Mismatches() const;
    int32_t Insertions() const;
    int32_t Deletions() const;
    float Accuracy() const;  // Matches / Length
    int32_t Errors() const;  // Length - Matches

    // The columns whose target position lies in
    // [max(start, TargetBegin), min(end, TargetEnd)); an insertion column
    // belongs to the target base after it. Throws std::runtime_error
    // "Clipping query does not overlap alignment" for a window outside the
    // alignment.
    AlignedPair ClipToTarget(size_t start, size_t end) const;

private:
    int32_t Count(char letter) const;

    std::string target_;
    std::string query_;
    std::string transcript_;
    size_t targetBegin_;
    size_t targetEnd_;
};

// For every target base of the alignment, the query position it faces (a
// deleted base faces the next query base), then one entry for the end.
std::vector<int32_t> TargetToQueryPositions(const AlignedPair& pair);

}  // namespace Consensus
}  // namespace Quorin
