/*
 * Holds a BamRecordImpl together with the header it was read under and lazily derived state: the
 * aligned start and end and a pulse-to-base map. Copies take the cached positions but drop the
 * map, while moves carry it along. Any change of position or CIGAR, as in Map, must call
 * ResetCachedPositions so stale values are not reused. Match, mismatch, insertion and deletion
 * counts come from the CIGAR's = and X operations.
 */
#include "quorin/bam/record/BamRecord.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include <htslib/sam.h>

#include "BaseComplement.h"

#include "BamRecordSupport.h"
#include "PulseToBaseMap.h"

namespace Quorin {
namespace BAM {

using internal::RawRecord;

BamRecord::BamRecord() = default;

BamRecord::BamRecord(BamHeader header) : header_{std::move(header)} {}

BamRecord::BamRecord(BamRecordImpl&& impl) : impl_{std::move(impl)} {}

BamRecord::BamRecord(const BamRecord& other)
    : impl_{other.impl_}
    , header_{other.header_}
    , alignedStart_{other.alignedStart_}
    , alignedEnd_{other.alignedEnd_}
{
    // the pulse-to-base map is rebuilt on demand by the copy
}

BamRecord::BamRecord(BamRecord&& other) noexcept
    : impl_{std::move(other.impl_)}
    , header_{std::move(other.header_)}
    , alignedStart_{other.alignedStart_}
    , alignedEnd_{other.alignedEnd_}
    , p2bMap_{std::move(other.p2bMap_)}
{
}

// Like the copy constructor, assignment drops this record's pulse map rather than sharing the
// other's; the self check keeps self-assignment from clearing it.
BamRecord& BamRecord::operator=(const BamRecord& other)
{
    if (this != &other) {
        impl_ = other.impl_;
        header_ = other.header_;
        alignedStart_ = other.alignedStart_;
        alignedEnd_ = other.alignedEnd_;
        p2bMap_.reset();
    }
    return *this;
}

BamRecord& BamRecord::operator=(BamRecord&& other) noexcept
{
    if (this != &other) {
        impl_ = std::move(other.impl_);
        header_ = std::move(other.header_);
        alignedStart_ = other.alignedStart_;
        alignedEnd_ = other.alignedEnd_;
        p2bMap_ = std::move(other.p2bMap_);
    }
    return *this;
}

BamRecord::~BamRecord() = default;

BamHeader BamRecord::Header() const { return header_; }

void BamRecord::SetHeader(const BamHeader& header) { header_ = header; }

BamRecordImpl& BamRecord::Impl() { return impl_; }

const BamRecordImpl& BamRecord::Impl() const { return impl_; }

std::string BamRecord::FullName() const { return impl_.Name(); }

int32_t BamRecord::ReferenceId() const { return impl_.ReferenceId(); }

int32_t BamRecord::ReferenceStart() const { return impl_.Position(); }

namespace {

// One past the last reference base, in htslib's 64 bits: a record at the
// last 32-bit position ends one past what 32 bits hold.
int64_t WideReferenceEnd(const BamRecordImpl& impl) { return bam_endpos(RawRecord(impl)); }

}  // namespace

int32_t BamRecord::ReferenceEnd() const
{
    if (!IsMapped())
        return -1;
    // Clamped to fit the 32-bit return: an end of 2147483648 comes back as 2147483647.
    return static_cast<int32_t>(std::min<int64_t>(WideReferenceEnd(impl_), INT32_MAX));
}

std::string BamRecord::ReferenceName() const
{
    if (!IsMapped())
        throw std::runtime_error{"unmapped record has no associated reference name"};
    // A mapped record with a negative id is refused before the header lookup.
    const int32_t id = ReferenceId();
    if (id < 0)
        throw std::out_of_range{"reference id " + std::to_string(id) +
                                " is outside the header's sequence list"};
    return header_.Sequence(id).Name();
}

Strand BamRecord::AlignedStrand() const
{
    return impl_.IsReverseStrand() ? Strand::REVERSE : Strand::FORWARD;
}

uint8_t BamRecord::MapQuality() const { return impl_.MapQuality(); }

bool BamRecord::IsMapped() const { return impl_.IsMapped(); }

Cigar BamRecord::GetCigar(bool exciseAllClips) const
{
    Cigar cigar = impl_.GetCigar();
    if (!exciseAllClips)
        return cigar;
    Cigar result;
    result.reserve(cigar.size());
    for (const CigarOperation& op : cigar) {
        if (op.Kind() != CigarOpKind::SOFT_CLIP && op.Kind() != CigarOpKind::HARD_CLIP)
            result.push_back(op);
    }
    return result;
}

std::pair<size_t, size_t> BamRecord::NumMatchesAndMismatches() const
{
    // Walks the packed words directly: an 'M' counts in neither and must not
    // be refused here.
    const bam1_t* b = RawRecord(impl_);
    const uint32_t* words = bam_get_cigar(b);
    std::pair<size_t, size_t> result{0, 0};
    // Sums the lengths of = and X operations; 5=1X3= gives (8, 1).
    for (uint32_t i = 0; i < b->core.n_cigar; ++i) {
        const uint32_t op = bam_cigar_op(words[i]);
        if (op == BAM_CEQUAL)
            result.first += bam_cigar_oplen(words[i]);
        else if (op == BAM_CDIFF)
            result.second += bam_cigar_oplen(words[i]);
    }
    return result;
}

size_t BamRecord::NumMatches() const { return NumMatchesAndMismatches().first; }

size_t BamRecord::NumMismatches() const { return NumMatchesAndMismatches().second; }

size_t BamRecord::NumDeletedBases() const
{
    const auto counts = NumMatchesAndMismatches();
    const int64_t end = IsMapped() ? WideReferenceEnd(impl_) : -1;
    // Deletions are the reference span left after = and X bases: start 100 with 5=2D3= ends at
    // 110, a span of 10, giving 2.
    const int64_t span = end - int64_t{ReferenceStart()};
    return static_cast<size_t>(span) - counts.first - counts.second;
}

size_t BamRecord::NumInsertedBases() const
{
    const auto counts = NumMatchesAndMismatches();
    // Insertions are the aligned query span left after = and X bases: a span of 12 with 10 such
    // bases gives 2.
    const int64_t span = int64_t{AlignedEnd()} - int64_t{AlignedStart()};
    return static_cast<size_t>(span) - counts.first - counts.second;
}

BamRecord& BamRecord::Map(int32_t referenceId, int32_t referenceStart, Strand strand,
                          const Cigar& cigar, uint8_t mappingQuality)
{
    impl_.SetReferenceId(referenceId).SetPosition(referenceStart);
    impl_.SetCigar(cigar);
    // The reverse flag is cleared first so a forward Map undoes an earlier reverse flag.
    impl_.SetMapQuality(mappingQuality).SetMapped(true).SetReverseStrand(false);

    // The stored bases are reverse-complemented and the qualities reversed from whatever the
    // record holds at this call.
    if (strand == Strand::REVERSE) {
        impl_.SetReverseStrand(true);
        std::string seq = impl_.Sequence();
        IupacReverseComplement(seq);
        QualityList quals = impl_.Qualities();
        std::reverse(quals.begin(), quals.end());
        impl_.SetSequenceAndQualities(seq, internal::QualityText(quals));
    }

    // Position and CIGAR changed, so the cached aligned positions and pulse map no longer hold.
    ResetCachedPositions();
    return *this;
}

// Const because it only clears cached state, so the index writer can call it on a const record.
void BamRecord::ResetCachedPositions() const
{
    alignedStart_ = -1;
    alignedEnd_ = -1;
    p2bMap_.reset();
}

}  // namespace BAM
}  // namespace Quorin
