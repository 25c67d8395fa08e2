// Read group, record type, hole number, query range, aligned positions and
// name rebuilding of BamRecord.

#include "quorin/bam/record/BamRecord.h"

#include <stdexcept>
#include <string>

#include <htslib/sam.h>

#include "quorin/bam/file/Split.h"

#include "BamRecordSupport.h"

namespace Quorin {
namespace BAM {

using internal::RawRecord;
using internal::SetOrAddTag;

namespace {

// Classifies a record from its name alone. A name that starts with "transcript" is TRANSCRIPT, one
// containing "/ccs" anywhere is CCS, and everything else is UNKNOWN. compare(0, 10, ...) compares
// the whole string when it is shorter than ten characters, so "trans" does not match. For example,
// "m1/5/ccs" gives CCS.
RecordType TypeFromName(const std::string& name)
{
    if (name.compare(0, 10, "transcript") == 0)
        return RecordType::TRANSCRIPT;
    if (name.find("/ccs") != std::string::npos)
        return RecordType::CCS;
    return RecordType::UNKNOWN;
}

// Query start (first) or end (second) from a name movie/hole/start_end.
int32_t QueryBoundFromName(const std::string& name, bool wantEnd)
{
    // The name must split into exactly three slash parts, and the last part into exactly two
    // underscore parts. For example, "m1/42/100_250" gives 100 for the start and 250 for the end.
    // std::stoi throws on non-numeric text, and callers treat that like a malformed name.
    const auto parts = Split(name, '/');
    if (parts.size() != 3)
        throw std::runtime_error{"malformed record name"};
    const auto range = Split(parts[2], '_');
    if (range.size() != 2)
        throw std::runtime_error{"malformed record name"};
    return std::stoi(wantEnd ? range[1] : range[0]);
}

}  // namespace

// A missing or empty RG tag yields an empty id rather than an exception.
std::string BamRecord::ReadGroupId() const
{
    const Tag rg = impl_.TagValue(StandardTag::RG);
    if (rg.IsEmpty())
        return {};
    return rg.GetString();
}

ReadGroupRecord BamRecord::ReadGroup() const { return header_.ReadGroup(ReadGroupId()); }

// The id is parsed as hexadecimal and narrowed through uint32_t, so ids above 7fffffff come out
// negative. An empty id makes std::stoul throw std::invalid_argument.
int32_t BamRecord::ReadGroupNumber() const
{
    const unsigned long number = std::stoul(ReadGroupId(), nullptr, 16);
    return static_cast<int32_t>(static_cast<uint32_t>(number));
}

std::string BamRecord::MovieName() const { return ReadGroup().MovieName(); }

RecordType BamRecord::Type() const
{
    // The read group's read type is preferred. If that lookup or conversion throws, the type is
    // guessed from the record name instead.
    try {
        return RecordTypeFromReadType(ReadGroup().ReadType());
    } catch (const std::exception&) {
        return TypeFromName(FullName());
    }
}

BamRecord& BamRecord::SetReadGroupId(const std::string& id)
{
    // The name is rebuilt afterwards because its movie part comes from the read group through
    // MovieName().
    SetOrAddTag(impl_, StandardTag::RG, Tag{id});
    UpdateName();
    return *this;
}

BamRecord& BamRecord::SetReadGroup(const std::string& id) { return SetReadGroupId(id); }

bool BamRecord::HasHoleNumber() const { return internal::HasTagValue(impl_, StandardTag::ZM); }

// The ZM tag wins when it decodes to a value. Otherwise the hole is the second slash part of the
// name: "transcript/7" must have exactly two parts and any other name exactly three, so
// "m1/42/ccs" gives 42.
int32_t BamRecord::HoleNumber() const
{
    const Tag zm = impl_.TagValue(StandardTag::ZM);
    if (!zm.IsEmpty())
        return zm.AsInt32();

    const auto parts = Split(FullName(), '/');
    if (parts.at(0) == "transcript") {
        if (parts.size() != 2)
            throw std::runtime_error{"malformed transcript record name"};
    } else if (parts.size() != 3) {
        throw std::runtime_error{"malformed record name"};
    }
    return std::stoi(parts[1]);
}

BamRecord& BamRecord::SetHoleNumber(int32_t holeNumber)
{
    // Unlike the read group and query setters, this does not call UpdateName. The name keeps its
    // old hole part until one of those setters rebuilds it.
    SetOrAddTag(impl_, StandardTag::ZM, Tag{holeNumber});
    return *this;
}

bool BamRecord::HasQueryStart() const { return impl_.HasTag(StandardTag::QS); }

bool BamRecord::HasQueryEnd() const { return impl_.HasTag(StandardTag::QE); }

namespace {

// "qs" / "qe", else the bound from the record name; names that do not parse
// give 0, CCS and transcript records have no bounds in their names.
int32_t QueryBound(const BamRecord& record, StandardTag tag)
{
    // A qs/qe tag always wins. Type() can still throw when its name fallback fails, which gives 0
    // here. For example, "m1/42/100_250" with no tags gives 100 for QS and 250 for QE.
    const bool isEnd = tag == StandardTag::QE;
    if (record.Impl().HasTag(tag))
        return record.Impl().TagValue(tag).AsInt32();

    RecordType type;
    try {
        type = record.Type();
    } catch (const std::exception&) {
        return 0;
    }
    const std::string bound = isEnd ? "end" : "start";
    if (type == RecordType::CCS)
        throw std::runtime_error{"no query " + bound + " for CCS read type"};
    if (type == RecordType::TRANSCRIPT)
        throw std::runtime_error{"no query " + bound + " for transcript read type"};
    try {
        return QueryBoundFromName(record.FullName(), isEnd);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

int32_t BamRecord::QueryStart() const { return QueryBound(*this, StandardTag::QS); }

int32_t BamRecord::QueryEnd() const { return QueryBound(*this, StandardTag::QE); }

BamRecord& BamRecord::SetQueryStart(int32_t queryStart)
{
    // The aligned positions are cleared because ComputeAlignedPositions derives them from
    // QueryStart and QueryEnd.
    SetOrAddTag(impl_, StandardTag::QS, Tag{queryStart});
    UpdateName();
    ResetCachedPositions();
    return *this;
}

BamRecord& BamRecord::SetQueryEnd(int32_t queryEnd)
{
    SetOrAddTag(impl_, StandardTag::QE, Tag{queryEnd});
    UpdateName();
    ResetCachedPositions();
    return *this;
}

int32_t BamRecord::AlignedStart() const
{
    // -1 marks "not computed". Unmapped records and rejected clipping leave -1 in place, so those
    // cases recompute on every call.
    if (alignedStart_ == -1)
        ComputeAlignedPositions();
    return alignedStart_;
}

int32_t BamRecord::AlignedEnd() const
{
    if (alignedEnd_ == -1)
        ComputeAlignedPositions();
    return alignedEnd_;
}

void BamRecord::ComputeAlignedPositions() const
{
    alignedStart_ = -1;
    alignedEnd_ = -1;
    if (!IsMapped())
        return;

    const int32_t seqLength = impl_.SequenceLength();
    const RecordType type = Type();
    int32_t queryStart = 0;
    int32_t queryEnd = seqLength;
    // CCS and transcript records span the whole sequence, 0 to seqLength. All other types take
    // their bounds from qs/qe or the name.
    if (type != RecordType::CCS && type != RecordType::TRANSCRIPT) {
        queryStart = QueryStart();
        queryEnd = QueryEnd();
    }
    if (queryStart == -1 || queryEnd == -1)
        return;

    // Clipping at both ends of the record's own CIGAR words; a hard clip is
    // only allowed outside the soft clips.
    const bam1_t* b = RawRecord(impl_);
    const uint32_t* words = bam_get_cigar(b);
    const uint32_t numOps = b->core.n_cigar;

    // Leading soft clips add to startOffset. A hard clip that follows a partial soft clip marks
    // the clipping invalid with -1.
    int64_t startOffset = 0;
    for (uint32_t i = 0; i < numOps; ++i) {
        const uint32_t op = bam_cigar_op(words[i]);
        if (op == BAM_CHARD_CLIP) {
            if (startOffset != 0 && startOffset != seqLength) {
                startOffset = -1;
                break;
            }
        } else if (op == BAM_CSOFT_CLIP) {
            startOffset += bam_cigar_oplen(words[i]);
        } else {
            break;
        }
    }

    // This mirrors the leading scan from the last CIGAR word, subtracting trailing soft clips from
    // seqLength.
    int64_t endOffset = seqLength;
    for (uint32_t i = numOps; i > 0; --i) {
        const uint32_t op = bam_cigar_op(words[i - 1]);
        if (op == BAM_CHARD_CLIP) {
            if (endOffset != 0 && endOffset != seqLength) {
                endOffset = -1;
                break;
            }
        } else if (op == BAM_CSOFT_CLIP) {
            endOffset -= bam_cigar_oplen(words[i - 1]);
        } else {
            break;
        }
    }
    // When trailing soft clips use up the whole sequence, as with a CIGAR of only soft clips, the
    // end falls back to the full length.
    if (endOffset == 0)
        endOffset = seqLength;

    if (startOffset == -1 || endOffset == -1)
        return;

    // Example with CIGAR 5H10S80M5S, seqLength 95, qs 100 and qe 195. Here startOffset is 10 and
    // endOffset is 90. On the forward strand the result is 110 to 190. On the reverse strand the
    // clips swap ends, giving 105 to 185.
    if (AlignedStrand() == Strand::FORWARD) {
        alignedStart_ = static_cast<int32_t>(queryStart + startOffset);
        alignedEnd_ = static_cast<int32_t>(queryEnd - (seqLength - endOffset));
    } else {
        alignedStart_ = static_cast<int32_t>(queryStart + (seqLength - endOffset));
        alignedEnd_ = static_cast<int32_t>(queryEnd - startOffset);
    }
}

void BamRecord::UpdateName()
{
    // Names take the form "movie/hole/start_end", "movie/hole/ccs" or "transcript/hole", with "?"
    // for a missing hole, qs or qe. For example, movie m1, hole 42, qs 100 and qe 250 give
    // "m1/42/100_250".
    std::string name;
    name.reserve(100);
    const std::string hole = HasHoleNumber() ? std::to_string(HoleNumber()) : std::string{"?"};
    // Type() runs before the new name is set, so when the read group gives no type, the old name
    // decides the layout of the new one.
    const RecordType type = Type();
    if (type == RecordType::TRANSCRIPT) {
        name = "transcript/" + hole;
    } else {
        name += MovieName();
        name += '/';
        name += hole;
        name += '/';
        if (type == RecordType::CCS) {
            name += "ccs";
        } else {
            name += HasQueryStart() ? std::to_string(QueryStart()) : std::string{"?"};
            name += '_';
            name += HasQueryEnd() ? std::to_string(QueryEnd()) : std::string{"?"};
        }
    }
    impl_.SetName(name);
}

}  // namespace BAM
}  // namespace Quorin
