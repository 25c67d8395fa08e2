#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "quorin/bam/header/ProgramRecord.h"
#include "quorin/bam/header/ReadGroupRecord.h"
#include "quorin/bam/header/SequenceRecord.h"

namespace Quorin {
namespace BAM {
namespace internal {

// The data every copy of one BamHeader shares.
class BamHeaderPrivate
{
public:
    std::string version;           // @HD VN
    std::string quorinBamVersion;  // @HD qr, exactly as set
    std::string sortOrder;         // @HD SO
    std::map<std::string, ReadGroupRecord> readGroups;
    std::map<std::string, ProgramRecord> programs;
    std::vector<std::string> comments;
    std::vector<SequenceRecord> sequences;
    // The only route from a name to a position in `sequences`; a repeated
    // name points at its last record.
    std::map<std::string, int32_t> sequenceIndex;

    void AddSequence(SequenceRecord sequence);
    // Stores `version`, then refuses it when it is no version or older than
    // the minimum (the text stays stored).
    void SetQuorinBamVersion(std::string version);
};

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
