#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <htslib/sam.h>

#include "quorin/bam/record/Cigar.h"
#include "quorin/bam/record/StandardTag.h"
#include "quorin/bam/record/Tag.h"
#include "quorin/bam/record/TagMap.h"

namespace Quorin {
namespace BAM {

namespace internal {

// Frees an htslib record held by a shared pointer.
struct HtslibRecordDeleter
{
    void operator()(bam1_t* b) const noexcept;
};

}  // namespace internal

// The raw form of one BAM record: an owned htslib bam1_t in the exact layout
// htslib reads and writes, with typed access to name, bases, qualities, CIGAR
// and tags, and a cache of where each tag starts in the tag block.
//
// A reader may fill RawData() straight from a file; it must then call
// RebuildTagOffsets() before looking at tags. A moved-from record may only be
// destroyed or assigned to. Not safe for concurrent use.
class BamRecordImpl
{
public:
    // A fresh record: empty name, no bases, no CIGAR, no tags, flag 0x4
    // (unmapped), mapping quality 255, reference id and positions -1.
    BamRecordImpl();
    BamRecordImpl(const BamRecordImpl& other);
    BamRecordImpl(BamRecordImpl&& other) noexcept;
    BamRecordImpl& operator=(const BamRecordImpl& other);
    BamRecordImpl& operator=(BamRecordImpl&& other) noexcept;
    virtual ~BamRecordImpl();

    // The htslib record itself, for reading a record from a file in place.
    const std::shared_ptr<bam1_t>& RawData() const { return d_; }

    // Core fields.
    int32_t ReferenceId() const { return d_->core.tid; }
    BamRecordImpl& SetReferenceId(int32_t id);
    int32_t Position() const { return static_cast<int32_t>(d_->core.pos); }
    BamRecordImpl& SetPosition(int32_t pos);
    uint16_t Bin() const { return d_->core.bin; }
    BamRecordImpl& SetBin(uint16_t bin);
    uint8_t MapQuality() const { return d_->core.qual; }
    BamRecordImpl& SetMapQuality(uint8_t mapQuality);
    uint16_t Flag() const { return d_->core.flag; }
    BamRecordImpl& SetFlag(uint16_t flag);
    bool IsMapped() const { return (d_->core.flag & BAM_FUNMAP) == 0; }
    BamRecordImpl& SetMapped(bool mapped);
    bool IsReverseStrand() const { return (d_->core.flag & BAM_FREVERSE) != 0; }
    BamRecordImpl& SetReverseStrand(bool reverse);
    int32_t MateReferenceId() const { return d_->core.mtid; }
    BamRecordImpl& SetMateReferenceId(int32_t id);
    int32_t MatePosition() const { return static_cast<int32_t>(d_->core.mpos); }
    BamRecordImpl& SetMatePosition(int32_t pos);
    int32_t InsertSize() const { return static_cast<int32_t>(d_->core.isize); }
    BamRecordImpl& SetInsertSize(int32_t size);
    uint32_t NumCigarOperations() const { return d_->core.n_cigar; }
    int32_t SequenceLength() const { return d_->core.l_qseq; }

    // Name. Names longer than 250 characters do not fit the format's one-byte
    // length and are refused with std::invalid_argument.
    std::string Name() const;
    BamRecordImpl& SetName(const std::string& name);

    // Bases decoded through "=ACMGRSVTWYHKDBN".
    std::string Sequence() const;

    // Phred values, each at most 93; empty when the record has none.
    std::vector<uint8_t> Qualities() const;

    // `qualities` is text (Phred + 33), empty or as long as `sequence`;
    // otherwise std::runtime_error "If QUAL provided, must be of the same
    // length as SEQ" and nothing changes.
    BamRecordImpl& SetSequenceAndQualities(const std::string& sequence, const std::string& qualities = std::string{});

    // As above without the length check: `qualities` (may be null) must hold
    // `length` characters unless it is empty.
    BamRecordImpl& SetSequenceAndQualities(const char* sequence, std::size_t length,
                                           const char* qualities = nullptr);

    // Bases already packed two to a byte ((length + 1) / 2 bytes).
    BamRecordImpl& SetPackedSequenceAndQualities(const char* packed, std::size_t length,
                                                 const char* qualities = nullptr);

    // The CIGAR; throws for an 'M' operation.
    Cigar GetCigar() const;

    // Stores a CIGAR. Lengths of 2^28 or more and operations outside the BAM
    // set cannot be packed and are refused (std::runtime_error, nothing
    // changed). Removes a "CG" tag unless a long-CIGAR placeholder is needed.
    BamRecordImpl& SetCigar(const Cigar& cigar);
    BamRecordImpl& SetCigar(const std::string& cigarText);

    // All tags decoded; replacing them all.
    TagMap Tags() const;
    BamRecordImpl& SetTags(const TagMap& tags);

    // Single tags. Names whose length is not 2 give false / an empty Tag.
    bool HasTag(const std::string& name) const;
    bool HasTag(StandardTag tag) const;
    Tag TagValue(const std::string& name) const;
    Tag TagValue(StandardTag tag) const;

    // Appends a tag; false when the name is not two characters or the tag is
    // present. Encoding errors throw and change nothing.
    bool AddTag(const std::string& name, const Tag& value, TagTextForm form = TagTextForm::NONE);
    bool AddTag(StandardTag tag, const Tag& value, TagTextForm form = TagTextForm::NONE);

    // Replaces a present tag; the edited tag moves to the end of the block.
    // The new value is encoded first, so an encoding error changes nothing.
    bool EditTag(const std::string& name, const Tag& value, TagTextForm form = TagTextForm::NONE);
    bool EditTag(StandardTag tag, const Tag& value, TagTextForm form = TagTextForm::NONE);

    bool RemoveTag(const std::string& name);
    bool RemoveTag(StandardTag tag);

    // Re-walks the tag block. Unknown types throw the codec's "unsupported
    // ..." errors; a tag that runs past the data throws a std::runtime_error
    // naming it.
    void RebuildTagOffsets() const;

private:
    struct Layout;
    Layout CheckedLayout() const;

    void ResetRaw();
    int32_t FindTagOffset(const std::string& name) const;
    void AppendTag(const std::string& name, uint8_t type, const std::vector<uint8_t>& value);
    void DeleteRawTag(int32_t typeOffset);
    void GrowData(std::size_t usedLength);
    void WriteCigarOps(const Cigar& cigar);
    void WriteSequenceAndQualities(const char* sequence, std::size_t length, const char* qualities, bool packed);

    std::shared_ptr<bam1_t> d_;
    // tag code (first byte * 256 + second) -> offset of its type byte in the
    // tag block, -1 for a tag no longer present.
    mutable std::map<uint16_t, int32_t> tagOffsets_;
};

}  // namespace BAM
}  // namespace Quorin
