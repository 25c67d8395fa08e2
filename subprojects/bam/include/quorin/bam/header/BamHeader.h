#pragma once

// Headers: takes the header text of a BAM file; gives its read groups (with
// their chemistries), programs and reference sequences. Called by file/ as it
// opens a file, and by record/, whose records carry their file's header.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <htslib/sam.h>

#include "quorin/bam/header/ProgramRecord.h"
#include "quorin/bam/header/ReadGroupRecord.h"
#include "quorin/bam/header/SequenceRecord.h"
#include "quorin/bam/header/VersionNumber.h"

namespace Quorin {
namespace BAM {

/// Oldest Quorin BAM version (@HD "qr") a header may declare.
inline constexpr VersionNumber MinimumQuorinBamVersion{3, 0, 1};
/// Quorin BAM version written for a header that declares none.
inline constexpr VersionNumber CurrentQuorinBamVersion{3, 0, 5};
/// SAM format version (@HD "VN") written for a header that declares none.
inline const char* const DefaultSamFormatVersion = "1.6";

namespace internal {

class BamHeaderPrivate;

/// Frees an htslib header made by BamHeader::ToHtslib.
struct HtslibHeaderDeleter
{
    void operator()(bam_hdr_t* header) const noexcept;
};

}  // namespace internal

/// The header of a BAM file: the @HD values, reference sequences (@SQ), read
/// groups (@RG), programs (@PG) and comments (@CO).
///
/// A BamHeader is a shared handle: copies see the same data, and a change made
/// through one copy is seen through all of them. Clone makes an independent
/// copy. Copies may be made and dropped on several threads at once; changing a
/// header while another thread reads it is not supported.
class BamHeader
{
public:
    /// An empty header.
    BamHeader();

    /// Parses SAM header text. Lines are handed to the record types by their
    /// prefix (@HD, @SQ, @RG, @PG, @CO); other lines, and lines of four
    /// characters or fewer, are skipped. Errors of the record parsers and of
    /// the "qr" version check pass through, and no header is made.
    explicit BamHeader(const std::string& samText);

    /// Converts an htslib header; throws std::runtime_error "invalid BAM
    /// header" for none, or for one whose text htslib cannot produce. When
    /// the text lists no @SQ, the binary reference list becomes the @SQ list.
    static BamHeader FromHtslib(const bam_hdr_t* header);

    /// The SAM header text, every line ending in "\n": @HD (VN, SO, qr, with
    /// defaults for empty values), @SQ in list order, @RG and @PG in ID order,
    /// @CO in the order added.
    std::string ToSamText() const;

    /// A new htslib header made from ToSamText. Throws std::runtime_error when
    /// htslib refuses the text.
    std::shared_ptr<bam_hdr_t> ToHtslib() const;

    /// An independent copy.
    BamHeader Clone() const;

    /// Folds another header into this one: read groups and programs whose IDs
    /// this header lacks, and all comments. Throws std::runtime_error, leaving
    /// this header unchanged, when the sort orders differ, either Quorin BAM
    /// version is older than the minimum, or coordinate-sorted headers list
    /// different sequences; version parse errors pass through.
    BamHeader& Merge(const BamHeader& other);

    // -- @HD ----------------------------------------------------------------
    std::string Version() const;
    std::string SortOrder() const;
    /// Empty when the file is not a Quorin BAM.
    std::string QuorinBamVersion() const;

    // Setters refuse values holding a tab or a line end (std::invalid_argument).
    BamHeader& SetVersion(std::string version);
    BamHeader& SetSortOrder(std::string sortOrder);
    /// Stores the text, then checks it: VersionNumber parse errors pass
    /// through, and a version older than MinimumQuorinBamVersion throws
    /// std::runtime_error (the text stays stored).
    BamHeader& SetQuorinBamVersion(std::string version);

    // -- @SQ ----------------------------------------------------------------
    std::vector<SequenceRecord> Sequences() const;
    std::vector<std::string> SequenceNames() const;
    /// Throws std::runtime_error "sequence not found".
    int32_t SequenceId(const std::string& name) const;
    bool HasSequence(const std::string& name) const;
    /// The record with that name (the last one added when names repeat), or
    /// an empty record when there is none.
    SequenceRecord Sequence(const std::string& name) const;
    /// Throws std::out_of_range.
    SequenceRecord Sequence(int32_t index) const;
    BamHeader& AddSequence(SequenceRecord sequence);
    BamHeader& SetSequences(std::vector<SequenceRecord> sequences);
    BamHeader& ClearSequences();

    // -- @RG ----------------------------------------------------------------
    /// Throws std::runtime_error "read group ID not found".
    ReadGroupRecord ReadGroup(const std::string& id) const;
    bool HasReadGroup(const std::string& id) const;
    std::vector<ReadGroupRecord> ReadGroups() const;
    std::vector<std::string> ReadGroupIds() const;
    /// Stores the record under its ID, replacing one with the same ID.
    BamHeader& AddReadGroup(ReadGroupRecord readGroup);
    BamHeader& SetReadGroups(std::vector<ReadGroupRecord> readGroups);

    // -- @PG ----------------------------------------------------------------
    /// Throws std::runtime_error "program ID not found".
    ProgramRecord Program(const std::string& id) const;
    bool HasProgram(const std::string& id) const;
    std::vector<ProgramRecord> Programs() const;
    std::vector<std::string> ProgramIds() const;
    /// Stores the record under its ID, replacing one with the same ID.
    BamHeader& AddProgram(ProgramRecord program);
    BamHeader& SetPrograms(const std::vector<ProgramRecord>& programs);

    // -- @CO ----------------------------------------------------------------
    std::vector<std::string> Comments() const;
    /// Refuses a comment holding a line end (std::invalid_argument).
    BamHeader& AddComment(std::string comment);
    BamHeader& SetComments(std::vector<std::string> comments);

private:
    explicit BamHeader(std::shared_ptr<internal::BamHeaderPrivate> data);

    std::shared_ptr<internal::BamHeaderPrivate> d_;
};

}  // namespace BAM
}  // namespace Quorin
