#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <quorin/bam/file/FastaSequence.h>
#include <quorin/cli/Results.h>

namespace Quorin {
namespace Consensus {
class QGramIndex;
}

namespace Tarsel {

// The guide sequences of a run, grouped by the last word of their FASTA
// header lines. A read belongs to the group of the guide sequence with which
// it shares the best chain of exact 10-base seeds (either strand), provided
// the chain holds at least min_guide_score seeds and spans at least
// min_guide_span guide bases. Immutable after construction; queries work on
// locals only.
class ReferenceSet
{
public:
    // Reads min_guide_score and min_guide_span and the guide file (FASTA:
    // extension fa, fsa or fasta; or a ReferenceSet dataset: xml). Throws
    // std::runtime_error for a missing, irregular, unrecognised or empty
    // guide file and for a record without an id, and std::invalid_argument
    // for a guide shorter than 10 bases.
    ReferenceSet(const CLI::Results& results, const std::string& guidePath);
    ~ReferenceSet();

    ReferenceSet(const ReferenceSet&) = delete;
    ReferenceSet& operator=(const ReferenceSet&) = delete;

    // The index of the guide sequence the read is assigned to, or -1.
    int FindSequence(const std::string& read) const;
    // The group index of that guide sequence, or -1.
    int FindGroup(const std::string& read) const;

    std::vector<std::string> GroupNames() const { return groupNames_; }
    // The bases of the first record of the group; std::out_of_range
    // "ReferenceSet : group index out of range (i >= n)" for an unknown group.
    std::string GroupSequence(size_t group) const;

    size_t MinScore() const { return minScore_; }
    size_t MinSpan() const { return minSpan_; }
    size_t MinSeeds() const { return minSeeds_; }
    const std::vector<BAM::FastaSequence>& GuideRecords() const { return guideRecords_; }
    const std::vector<std::string>& RecordGroupNames() const { return recordGroupNames_; }
    const std::vector<size_t>& RecordGroups() const { return recordGroups_; }
    const std::vector<std::string>& GuideSequences() const { return guideSequences_; }

private:
    size_t minScore_;
    size_t minSpan_;
    size_t minSeeds_;
    std::vector<BAM::FastaSequence> guideRecords_;
    std::vector<std::string> recordGroupNames_;
    std::vector<std::string> groupNames_;
    std::vector<size_t> recordGroups_;
    std::vector<std::string> guideSequences_;
    std::unique_ptr<Consensus::QGramIndex> guideIndex_;
};

// The group name of every guide record: the last word of its header line, or
// its only word (with a warning). A record without any word throws.
std::vector<std::string> FastaToGroupNames(const std::vector<BAM::FastaSequence>& records);

}  // namespace Tarsel
}  // namespace Quorin
