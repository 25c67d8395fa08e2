// Clipping of BamRecord to a query range or a reference window.
//
// Everything a clip needs (the read group and its codecs, the cut sequence,
// qualities and tags, the trimmed CIGAR) is computed and checked first; the
// record is changed only once nothing can fail any more, so a refused clip
// leaves the record as it was.

#include "quorin/bam/record/BamRecord.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <htslib/sam.h>

#include "BaseComplement.h"
#include "quorin/bam/record/FrameEncoding.h"
#include "PhotonEncoding.h"
#include "quorin/bam/record/TagMap.h"

#include "BamRecordSupport.h"
#include "PulseToBaseMap.h"

namespace Quorin {
namespace BAM {

using internal::QualityText;
using internal::TagLabel;

namespace {

// All cuts are made in the read's own orientation; reverse-strand data are turned back afterwards.
constexpr auto READ = CoordinateFrame::READ_FRAME;

// The new contents of a clipped record, ready to be stored.
struct ClipResult
{
    std::string sequence;
    std::string qualities;  // text form, empty when the record has none
    TagMap tags;
};

template <typename T>
T CutRange(const T& data, size_t from, size_t length, const std::string& what)
{
    // An absent feature (empty data) stays absent instead of failing the bounds check.
    if (data.empty())
        return T{};
    // Written as length > size - from so no sum can overflow: with 10 entries, from 8 and length
    // 3, 3 > 2 throws.
    if (from > data.size() || length > data.size() - from)
        throw std::runtime_error{"cannot clip " + what + " of " + std::to_string(data.size()) +
                                 " entries to positions " + std::to_string(from) + " to " +
                                 std::to_string(from + length)};
    return T(data.begin() + from, data.begin() + from + length);
}

// Trims `amount` query bases from the start of the CIGAR; `refShift` gets
// the reference bases removed. Operations that consume no query base are
// dropped whole while bases are still to be removed. Returns false when
// every operation was removed.
bool TrimQueryFront(Cigar& cigar, int64_t amount, int64_t& refShift)
{
    // Example: 2S5=1D4= trimmed by 4 drops 2S, shortens 5= to 3= and adds 2 to refShift, giving
    // 3=1D4=. When the amount ends exactly at an operation's end the loop stops there, so 3=2D5=
    // trimmed by 3 becomes 2D5= with refShift 3.
    size_t removed = 0;
    while (amount > 0 && removed < cigar.size()) {
        CigarOperation& op = cigar[removed];
        const int64_t length = op.Length();
        if (op.ConsumesQuery() && amount < length) {
            op.SetLength(static_cast<uint32_t>(length - amount));
            if (op.ConsumesReference())
                refShift += amount;
            amount = 0;
            break;
        }
        if (op.ConsumesQuery())
            amount -= length;
        if (op.ConsumesReference())
            refShift += length;
        ++removed;
    }
    cigar.erase(cigar.begin(), cigar.begin() + static_cast<std::ptrdiff_t>(removed));
    return !cigar.empty();
}

void TrimQueryBack(Cigar& cigar, int64_t amount)
{
    // Trailing operations are removed until the amount is used up; the start position does not
    // move, so no shift is reported. Example: 4=1I3S trimmed by 4 leaves 4=.
    while (amount > 0 && !cigar.empty()) {
        CigarOperation& op = cigar.back();
        const int64_t length = op.Length();
        if (op.ConsumesQuery() && amount < length) {
            op.SetLength(static_cast<uint32_t>(length - amount));
            return;
        }
        if (op.ConsumesQuery())
            amount -= length;
        cigar.pop_back();
    }
}

// Trims `amount` reference bases from the start (or the end) of the CIGAR
// and returns the query bases removed with them. Returns -1 when every
// operation was removed.
int64_t TrimReference(Cigar& cigar, int64_t amount, bool fromFront)
{
    // Walks from the chosen end; operations that consume no reference base are removed whole and
    // their query bases counted. Example from the front: 2S3=1I4= trimmed by 4 removes 2S, 3= and
    // 1I and shortens 4= to 3=, returning 7.
    int64_t queryRemoved = 0;
    size_t removed = 0;
    const size_t n = cigar.size();
    while (removed < n) {
        CigarOperation& op = fromFront ? cigar[removed] : cigar[n - 1 - removed];
        const int64_t length = op.Length();
        if (op.ConsumesReference()) {
            if (amount < length) {
                op.SetLength(static_cast<uint32_t>(length - amount));
                if (op.ConsumesQuery())
                    queryRemoved += amount;
                break;
            }
            if (op.ConsumesQuery())
                queryRemoved += length;
            ++removed;
            amount -= length;
            // Stopping at exactly zero keeps a following insertion or clip.
            if (amount == 0)
                break;
        } else {
            if (op.ConsumesQuery())
                queryRemoved += length;
            ++removed;
        }
    }
    if (fromFront)
        cigar.erase(cigar.begin(), cigar.begin() + static_cast<std::ptrdiff_t>(removed));
    else
        cigar.erase(cigar.end() - static_cast<std::ptrdiff_t>(removed), cigar.end());
    return cigar.empty() ? -1 : queryRemoved;
}

// Clipping rewrites the record's CIGAR; refuse operations the record could
// not store back, and a CIGAR that does not describe the stored bases or the
// query range the cut positions are counted in.
void CheckClippableCigar(const Cigar& cigar, int32_t seqLength, std::pair<int32_t, int32_t> queryRange)
{
    int64_t queryLength = 0;
    for (const CigarOperation& op : cigar) {
        const auto kind = static_cast<int32_t>(op.Kind());
        // Codes above BACK are outside the known CIGAR operations.
        if (kind < 0 || kind > static_cast<int32_t>(CigarOpKind::BACK))
            throw std::runtime_error{"cannot clip a record with the CIGAR operation code " +
                                     std::to_string(kind)};
        if (op.ConsumesQuery())
            queryLength += op.Length();
    }
    // A record with no stored bases (seqLength 0) skips the SEQ check but not the range check; 10=
    // with qs 100 and qe 110 passes both.
    if (seqLength > 0 && queryLength != seqLength)
        throw std::runtime_error{"cannot clip a record whose CIGAR covers " +
                                 std::to_string(queryLength) + " query bases but whose SEQ has " +
                                 std::to_string(seqLength)};
    const int64_t rangeLength = static_cast<int64_t>(queryRange.second) - queryRange.first;
    if (queryLength != rangeLength)
        throw std::runtime_error{"cannot clip a record whose CIGAR covers " + std::to_string(queryLength) +
                                 " query bases but whose query range " + std::to_string(queryRange.first) +
                                 " to " + std::to_string(queryRange.second) + " holds " +
                                 std::to_string(rangeLength)};
}

// Computes the read data and tags of `record` cut to read positions
// from .. from + length - 1, without changing the record.
ClipResult CutReadData(const BamRecord& record, size_t from, size_t length)
{
    // Looked up first: a record without its read group cannot be cut.
    const ReadGroupRecord readGroup = record.ReadGroup();
    const BamRecordImpl& impl = record.Impl();

    ClipResult result;
    // The stored bases of a reverse-strand record are in alignment orientation, as Map stores
    // them, so the read-frame cut is reverse-complemented back below.
    result.sequence = CutRange(record.Sequence(READ), from, length, "SEQ");
    QualityList qualities = CutRange(record.Qualities(READ), from, length, "QUAL");
    if (record.AlignedStrand() == Strand::REVERSE) {
        IupacReverseComplement(result.sequence);
        std::reverse(qualities.begin(), qualities.end());
    }
    result.qualities = QualityText(qualities);

    TagMap& tags = result.tags;
    // Starts from every existing tag, so tags not recut below stay as they are; the callers
    // overwrite qs and qe.
    tags = impl.Tags();

    using QualityGetter = QualityList (BamRecord::*)(CoordinateFrame, bool, bool) const;
    // Per-base quality tags are read through member pointers in the read frame, cut and stored as
    // text, each only when the record has it.
    const std::pair<StandardTag, QualityGetter> baseQualities[] = {
        {StandardTag::DQ, &BamRecord::Dq},
        {StandardTag::IQ, &BamRecord::Iq},
        {StandardTag::MQ, &BamRecord::Mq},
        {StandardTag::SQ, &BamRecord::Sq}};
    for (const auto& entry : baseQualities) {
        if (!impl.HasTag(entry.first))
            continue;
        const std::string label = TagLabel(entry.first);
        tags[label] = Tag{QualityText(CutRange((record.*entry.second)(READ, false, false), from,
                                               length, label))};
    }

    // IP and PW are kept in their read group's codec: CodecV1 values are re-encoded before
    // cutting, raw frames are cut directly, and any other codec leaves the copied tag untouched.
    const std::pair<StandardTag, FrameCodec> frameTags[] = {
        {StandardTag::IP, readGroup.IpdCodec()}, {StandardTag::PW, readGroup.PulseWidthCodec()}};
    for (const auto& entry : frameTags) {
        if (!impl.HasTag(entry.first))
            continue;
        const std::string label = TagLabel(entry.first);
        const std::vector<uint16_t> frames =
            entry.first == StandardTag::IP ? record.Ipd(READ) : record.PulseWidth(READ);
        if (entry.second == FrameCodec::CodecV1)
            tags[label] = Tag{CutRange(EncodeFrames(frames), from, length, label)};
        else if (entry.second == FrameCodec::Frames)
            tags[label] = Tag{CutRange(frames, from, length, label)};
    }

    // dt and st are cut over the same base range as SEQ.
    if (record.HasDt())
        tags["dt"] = Tag{CutRange(record.Dt(READ), from, length, "dt")};
    if (record.HasSt())
        tags["st"] = Tag{CutRange(record.St(READ), from, length, "st")};

    // These tags hold one value per pulse, not per base, so they are cut through the pulse-to-base
    // map by the base range from to from + length.
    if (record.HasPc()) {
        const internal::PulseToBaseMap& map = internal::BamRecordFeatures::Map(record);
        const auto all = PulseBehavior::ALL;
        const auto slice = [&](const auto& data, const char* label) {
            return map.Slice(data, from, length, label);
        };
        // Photon values are encoded before slicing so the stored tag keeps its encoded form.
        const auto photons = [&](const std::vector<float>& values, const char* label) {
            return Tag{slice(EncodePhotons(values), label)};
        };

        if (record.HasPv())
            tags["pv"] = Tag{QualityText(slice(record.Pv(READ, false, false, all), "pv"))};
        if (record.HasPq())
            tags["pq"] = Tag{QualityText(slice(record.Pq(READ, false, false, all), "pq"))};
        if (record.HasPg())
            tags["pg"] = Tag{QualityText(slice(record.Pg(READ, false, false, all), "pg"))};
        if (record.HasPt())
            tags["pt"] = Tag{slice(record.Pt(READ, false, false, all), "pt")};
        tags["pc"] = Tag{slice(record.Pc(READ, false, false, all), "pc")};
        if (record.HasPa())
            tags["pa"] = photons(record.Pa(READ, false, false, all), "pa");
        if (record.HasPm())
            tags["pm"] = photons(record.Pm(READ, false, false, all), "pm");
        if (record.HasPs())
            tags["ps"] = photons(record.Ps(READ, false, false, all), "ps");
        if (record.HasPi())
            tags["pi"] = photons(record.Pi(READ, false, false, all), "pi");
        if (record.HasPd())
            tags["pd"] = Tag{slice(record.Pd(READ, false, false, all), "pd")};
        if (record.HasPx())
            tags["px"] = Tag{slice(record.Px(READ, false, false, all), "px")};
        if (record.HasSf())
            tags["sf"] = Tag{slice(record.Sf(READ, false, false, all), "sf")};
        if (record.HasPe())
            tags["pe"] = Tag{slice(record.Pe(READ, false, false, all), "pe")};
    }
    return result;
}

}  // namespace

BamRecord& BamRecord::Clip(ClipType type, int32_t start, int32_t end)
{
    switch (type) {
        case ClipType::NO_CLIP:
            // NO_CLIP ignores start and end; a value outside the enum reaches the throw below.
            return *this;
        case ClipType::CLIP_QUERY_RANGE:
            return ClipToQuery(start, end);
        case ClipType::CLIP_REFERENCE_RANGE:
            return ClipToReference(start, end);
    }
    throw std::runtime_error{"unsupported clip type requested"};
}

namespace {

std::pair<int32_t, int32_t> ClipQueryRange(const BamRecord& record)
{
    const RecordType type = record.Type();
    // CCS and transcript records carry no qs/qe, so their range is the whole stored sequence from
    // 0.
    if (type == RecordType::CCS || type == RecordType::TRANSCRIPT)
        return {0, record.Impl().SequenceLength()};
    return {record.QueryStart(), record.QueryEnd()};
}

void StoreClip(BamRecordImpl& impl, ClipResult& clip, const Cigar* cigar,
               int32_t newPosition)
{
    // Called only after every cut succeeded; without a CIGAR (unmapped record) the position stays
    // as it was.
    impl.SetTags(clip.tags);
    if (cigar) {
        impl.SetCigar(*cigar);
        impl.SetPosition(newPosition);
    }
    impl.SetSequenceAndQualities(clip.sequence, clip.qualities);
}

}  // namespace

BamRecord& BamRecord::ClipToQuery(int32_t start, int32_t end)
{
    if (start >= end)
        throw std::runtime_error{"cannot clip to the empty or inverted query range " +
                                 std::to_string(start) + " to " + std::to_string(end)};
    const auto range = ClipQueryRange(*this);
    const int32_t qs = range.first;
    const int32_t qe = range.second;
    // A range covering the whole record changes nothing, not even qs and qe.
    if (start <= qs && end >= qe)
        return *this;

    const int32_t newStart = std::max(start, qs);
    const int32_t newEnd = std::min(end, qe);
    if (newStart >= newEnd)
        throw std::runtime_error{"query range " + std::to_string(start) + " to " +
                                 std::to_string(end) + " does not overlap the record's range " +
                                 std::to_string(qs) + " to " + std::to_string(qe)};

    // Example: qs 100, qe 200 and range 120 to 150 give front 20 and back 50; the cut keeps 30
    // bases starting 20 into the read.
    const int64_t front = static_cast<int64_t>(newStart) - qs;
    const int64_t back = static_cast<int64_t>(qe) - newEnd;

    Cigar cigar;
    int64_t refShift = 0;
    const bool mapped = IsMapped();
    if (mapped) {
        cigar = impl_.GetCigar();
        // Checked before anything changes, so a CIGAR that does not fit the stored bases refuses
        // the clip.
        CheckClippableCigar(cigar, impl_.SequenceLength(), range);
        const bool reverse = AlignedStrand() == Strand::REVERSE;
        // The CIGAR runs in reference order, so on the reverse strand the read's back is the
        // CIGAR's front and the two amounts swap.
        if (TrimQueryFront(cigar, reverse ? back : front, refShift))
            TrimQueryBack(cigar, reverse ? front : back);
    }

    ClipResult clip = CutReadData(
        *this, static_cast<size_t>(front), static_cast<size_t>(newEnd - newStart));
    // The new qs and qe give the kept part in the record's original query coordinates.
    clip.tags["qs"] = Tag{newStart};
    clip.tags["qe"] = Tag{newEnd};

    // The new position is the old start plus the reference bases trimmed off the CIGAR's front.
    StoreClip(impl_, clip, mapped ? &cigar : nullptr,
              static_cast<int32_t>(ReferenceStart() + refShift));
    ResetCachedPositions();
    return *this;
}

BamRecord& BamRecord::ClipToReference(int32_t start, int32_t end)
{
    // Unmapped records come back unchanged before the window is checked, so even an inverted
    // window does not throw for them.
    if (!IsMapped())
        return *this;
    if (start >= end)
        throw std::runtime_error{"cannot clip to the empty or inverted reference window " +
                                 std::to_string(start) + " to " + std::to_string(end)};

    const int32_t refStart = ReferenceStart();
    // ReferenceEnd is clamped to INT32_MAX, so these comparisons stay in 32 bits.
    const int32_t refEnd = ReferenceEnd();
    const int32_t newStart = std::max(start, refStart);
    const int32_t newEnd = std::min(end, refEnd);
    if (newStart >= newEnd)
        throw std::runtime_error{"reference window " + std::to_string(start) + " to " +
                                 std::to_string(end) + " does not overlap the record's span " +
                                 std::to_string(refStart) + " to " + std::to_string(refEnd)};
    if (newStart == refStart && newEnd == refEnd)
        return *this;

    const auto range = ClipQueryRange(*this);
    Cigar cigar = impl_.GetCigar();
    CheckClippableCigar(cigar, impl_.SequenceLength(), range);
    int64_t removedFirst = 0;
    int64_t removedLast = 0;
    // Example: span 1000 to 1010 with 10= and window 1002 to 1008 trims 2 from each end, leaving
    // 6= and removing 2 query bases on each side.
    if (newStart > refStart)
        removedFirst = TrimReference(cigar, newStart - refStart, true);
    // The back is trimmed only if the front trim left operations.
    if (removedFirst >= 0 && refEnd > newEnd)
        removedLast = TrimReference(cigar, refEnd - newEnd, false);
    if (removedFirst < 0 || removedLast < 0)
        throw std::runtime_error{"reference window " + std::to_string(start) + " to " +
                                 std::to_string(end) + " leaves no alignment"};

    const bool reverse = AlignedStrand() == Strand::REVERSE;
    // Query bases removed at the CIGAR's front belong to the read's end on the reverse strand.
    const int64_t atStart = reverse ? removedLast : removedFirst;
    const int64_t atEnd = reverse ? removedFirst : removedLast;

    // In the example above with a range of 0 to 10, the new query range is 2 to 8.
    const int64_t newQueryStart = range.first + atStart;
    const int64_t newQueryEnd = range.second - atEnd;
    if (newQueryEnd < newQueryStart)
        throw std::runtime_error{"reference window " + std::to_string(start) + " to " +
                                 std::to_string(end) + " leaves an inverted query range"};
    // A window that falls inside a deletion keeps no base: SEQ would be cut
    // to nothing while the pulse calls keep the pulse of one base.
    if (newQueryEnd == newQueryStart)
        throw std::runtime_error{"reference window " + std::to_string(start) + " to " +
                                 std::to_string(end) + " keeps no base of the record"};

    // atStart is the read-frame offset of the first kept base, counted from the query range's
    // start.
    ClipResult clip = CutReadData(
        *this, static_cast<size_t>(atStart), static_cast<size_t>(newQueryEnd - newQueryStart));
    clip.tags["qs"] = Tag{static_cast<int32_t>(newQueryStart)};
    clip.tags["qe"] = Tag{static_cast<int32_t>(newQueryEnd)};

    // newStart is exact because the front trim removed newStart - refStart reference bases.
    StoreClip(impl_, clip, &cigar, newStart);
    ResetCachedPositions();
    return *this;
}

}  // namespace BAM
}  // namespace Quorin
