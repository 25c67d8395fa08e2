// Per-base and per-pulse features of BamRecord: one pipeline for every kind
// of data (fetch, pulse selection, alignment gaps and clip removal,
// orientation).

#include "quorin/bam/record/BamRecord.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/variant/get.hpp>

#include "BaseComplement.h"
#include "quorin/bam/record/FrameEncoding.h"
#include "PhotonEncoding.h"

#include "BamRecordSupport.h"
#include "PulseToBaseMap.h"

namespace Quorin {
namespace BAM {

namespace {

using internal::IsPerPulse;
using internal::TagLabel;

// How a text is complemented when its orientation flips; other data are
// only reversed.
enum class Complement
{
    NONE,
    IUPAC,
    PULSE
};

struct Request
{
    StandardTag tag;
    CoordinateFrame frame;
    bool aligned;
    bool exciseSoftClips;
    PulseBehavior pulseBehavior;
};

bool IsSeqOrQual(StandardTag tag) { return tag == StandardTag::SEQ || tag == StandardTag::QUAL; }

template <typename T>
void FlipOrientation(T& data, Complement)
{
    std::reverse(data.begin(), data.end());
}

void FlipOrientation(std::string& data, Complement complement)
{
    if (complement == Complement::IUPAC)
        IupacReverseComplement(data);
    else if (complement == Complement::PULSE)
        data = PulseReverseComplement(data);
    else
        std::reverse(data.begin(), data.end());
}

// Data entries that a walk of the CIGAR consumes.
size_t CigarDataLength(const Cigar& cigar)
{
    // Sums every kind not listed, so M, I, S, = and X all consume entries: for example 2S3M1D2I
    // gives 7.
    size_t length = 0;
    for (const CigarOperation& op : cigar) {
        switch (op.Kind()) {
            case CigarOpKind::REF_SKIP:
            case CigarOpKind::HARD_CLIP:
            case CigarOpKind::DEL:
            case CigarOpKind::PAD:
                break;
            default:
                length += op.Length();
        }
    }
    return length;
}

// The first pass sizes the result with the same rules as the switch below, so the second pass
// never reallocates. With 2S3M1D2I, 7 entries, aligned and not excising, the result has 2+3+1+2 =
// 8 entries, the deletion filled with deletionGap. Precondition: data holds CigarDataLength(cigar)
// entries, which Process checks before calling.
template <typename T>
T AlignToCigar(const T& data, const Cigar& cigar, bool aligned, bool exciseSoftClips,
               typename T::value_type deletionGap, typename T::value_type paddingGap)
{
    size_t resultLength = 0;
    for (const CigarOperation& op : cigar) {
        const CigarOpKind kind = op.Kind();
        if (kind == CigarOpKind::REF_SKIP || kind == CigarOpKind::HARD_CLIP)
            continue;
        if (kind == CigarOpKind::SOFT_CLIP && exciseSoftClips)
            continue;
        if ((kind == CigarOpKind::DEL || kind == CigarOpKind::PAD) && !aligned)
            continue;
        resultLength += op.Length();
    }

    T result;
    result.reserve(resultLength);
    // Index of the next unused data entry; only operations that consume data advance it, so gaps
    // are inserted without stepping through data.
    size_t readPos = 0;
    for (const CigarOperation& op : cigar) {
        const size_t length = op.Length();
        switch (op.Kind()) {
            case CigarOpKind::REF_SKIP:
            case CigarOpKind::HARD_CLIP:
                break;
            case CigarOpKind::SOFT_CLIP:
                if (!exciseSoftClips)
                    result.insert(result.end(), data.begin() + readPos,
                                  data.begin() + readPos + length);
                // Excised soft clips still advance readPos, keeping later operations on their own
                // entries.
                readPos += length;
                break;
            case CigarOpKind::DEL:
                if (aligned)
                    result.insert(result.end(), length, deletionGap);
                break;
            case CigarOpKind::PAD:
                if (aligned)
                    result.insert(result.end(), length, paddingGap);
                break;
            // M, I, = and X copy their entries in order.
            default:
                result.insert(result.end(), data.begin() + readPos,
                              data.begin() + readPos + length);
                readPos += length;
        }
    }
    return result;
}

// One pipeline for every feature type: per-base length check, optional reduction to base calls,
// alignment to the CIGAR in genome orientation, then a last flip to the requested frame. Data come
// by value so each step can replace them.
template <typename T>
T Process(const BamRecord& record, T data, const Request& req, Complement complement,
          typename T::value_type deletionGap, typename T::value_type paddingGap)
{
    const bool fromRecordFields = IsSeqOrQual(req.tag);
    const bool perPulse = !fromRecordFields && IsPerPulse(req.tag);
    // SEQ and QUAL start in genome orientation, tags in read orientation; current follows every
    // flip so the last step knows whether one more is needed.
    CoordinateFrame current =
        fromRecordFields ? CoordinateFrame::GENOME_FRAME : CoordinateFrame::READ_FRAME;

    // One entry per base: anything else cannot be lined up with SEQ.
    if (!fromRecordFields && !perPulse && !data.empty()) {
        // Per-pulse tags are exempt, since they hold one entry per pulse; an absent tag gives
        // empty data and skips the check.
        const size_t seqLength = static_cast<size_t>(record.Impl().SequenceLength());
        if (data.size() != seqLength)
            throw std::runtime_error{"tag " + TagLabel(req.tag) + " has " +
                                     std::to_string(data.size()) + " entries, but SEQ has " +
                                     std::to_string(seqLength) + " bases"};
    }

    if (perPulse && req.pulseBehavior == PulseBehavior::BASECALLS_ONLY)
        data = internal::BamRecordFeatures::Map(record).BaseCallsOnly(data, TagLabel(req.tag));

    const bool reverse = record.AlignedStrand() == Strand::REVERSE;
    if (req.aligned || req.exciseSoftClips) {
        // Per-pulse data at every pulse has no one-to-one relation to the CIGAR's query bases.
        if (perPulse && req.pulseBehavior == PulseBehavior::ALL)
            throw std::runtime_error{
                "Cannot return data at all pulses when gapping and/or soft-clipping are "
                "requested. Use PulseBehavior::BASECALLS_ONLY instead."};

        // CIGAR operations run along the genome, so read-frame data of a reverse-strand record is
        // turned before alignment.
        if (reverse && current == CoordinateFrame::READ_FRAME)
            FlipOrientation(data, complement);

        if (record.IsMapped()) {
            const Cigar cigar = record.Impl().GetCigar();
            if (cigar.empty()) {
                // A mapped record with no CIGAR yields no data.
                data = T{};
            } else if (!data.empty() || req.tag == StandardTag::SEQ) {
                // An absent tag stays empty; SEQ "*" under a CIGAR is refused.
                const size_t expected = CigarDataLength(cigar);
                if (data.size() != expected)
                    throw std::runtime_error{
                        (req.tag == StandardTag::SEQ ? std::string{"SEQ"}
                                                     : "tag " + TagLabel(req.tag)) +
                        " has " + std::to_string(data.size()) +
                        " entries, but the CIGAR covers " + std::to_string(expected) +
                        " query bases"};
                data = AlignToCigar(data, cigar, req.aligned, req.exciseSoftClips, deletionGap,
                                    paddingGap);
            }
        }
        // Data are now in genome orientation whether or not a CIGAR was applied; unmapped records
        // keep their length but were flipped above if needed.
        current = CoordinateFrame::GENOME_FRAME;
    }

    // Example: reverse strand, a tag in read frame, no gaps, caller asks GENOME_FRAME: one flip
    // here; asking READ_FRAME: none.
    if (reverse && current != req.frame)
        FlipOrientation(data, complement);
    return data;
}

Complement TextComplement(StandardTag tag)
{
    // Per-pulse text goes through the pulse complement, per-base text such as SEQ through the
    // IUPAC one.
    return IsPerPulse(tag) ? Complement::PULSE : Complement::IUPAC;
}

std::string FeatureText(const BamRecord& record, const Request& req)
{
    std::string data = req.tag == StandardTag::SEQ
                           ? record.Impl().Sequence()
                           : record.Impl().TagValue(req.tag).GetString();
    // '-' fills deletions and '*' padding when gaps are requested.
    return Process(record, std::move(data), req, TextComplement(req.tag), '-', '*');
}

QualityList FeatureQualities(const BamRecord& record, const Request& req)
{
    QualityList data;
    if (req.tag == StandardTag::QUAL) {
        data = record.Impl().Qualities();
    } else {
        const std::string text = record.Impl().TagValue(req.tag).GetString();
        data.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            // Tag qualities are Phred+33 text: 'I' (73) gives 40; any byte outside '!'..'~'
            // becomes 93.
            data[i] = (c >= 33 && c <= 126) ? static_cast<uint8_t>(c - 33) : uint8_t{93};
        }
    }
    // Qualities are only reversed, and gaps carry quality 0.
    return Process(record, std::move(data), req, Complement::NONE, 0, 0);
}

// Frame counts as a tag stores them: 8-bit codes (decoded, or only widened)
// or 16-bit counts; an absent tag gives none, any other kind is refused.
std::vector<uint16_t> StoredFrames(const Tag& tag, bool decodeCodes)
{
    switch (tag.Kind()) {
        case TagKind::EMPTY:
            return {};
        case TagKind::UINT8_ARRAY: {
            const auto& codes = tag.GetUInt8Array();
            // DecodeFrames turns 8-bit codes into frame counts; without decoding the codes are
            // only widened.
            if (decodeCodes)
                return DecodeFrames(codes);
            return std::vector<uint16_t>(codes.begin(), codes.end());
        }
        case TagKind::UINT16_ARRAY:
            return tag.GetUInt16Array();
        default:
            // The same exception type a failed boost::get gives, so callers catch one kind for
            // wrong tag types.
            throw boost::bad_get{};
    }
}

std::vector<uint16_t> FeatureFrames(const BamRecord& record, const Request& req)
{
    // Stored 8-bit codes are decoded before the pipeline; 16-bit arrays pass unchanged.
    return Process(record, StoredFrames(record.Impl().TagValue(req.tag), true), req,
                   Complement::NONE, 0, 0);
}

std::vector<float> FeaturePhotons(const BamRecord& record, const Request& req)
{
    const Tag tag = record.Impl().TagValue(req.tag);
    std::vector<float> data;
    // Photon values are stored only as 16-bit codes that DecodePhotons turns into floats; an
    // absent tag leaves data empty.
    if (tag.Kind() == TagKind::UINT16_ARRAY)
        data = DecodePhotons(tag.GetUInt16Array());
    else if (!tag.IsEmpty()) {
        throw std::runtime_error{"Photons are not a uint16_t array, tag " + TagLabel(req.tag)};
    }
    return Process(record, std::move(data), req, Complement::NONE, 0.0f, 0.0f);
}

// Per-pulse arrays stored in one exact kind; an absent tag gives no data.
template <typename T>
std::vector<T> ArrayFeature(const BamRecord& record, const Request& req, TagKind kind,
                            const std::string& typeName)
{
    const Tag tag = record.Impl().TagValue(req.tag);
    std::vector<T> data;
    // boost::get needs the exact vector type, so the kind is compared first to give a readable
    // error.
    if (tag.Kind() == kind)
        data = boost::get<std::vector<T>>(tag.Data());
    else if (!tag.IsEmpty())
        throw std::runtime_error{"Tag data are not a " + typeName + " array, tag " +
                                 TagLabel(req.tag)};
    return Process(record, std::move(data), req, Complement::NONE, T{0}, T{0});
}

std::vector<uint32_t> FeatureUInt32s(const BamRecord& record, const Request& req)
{
    return ArrayFeature<uint32_t>(record, req, TagKind::UINT32_ARRAY, "uint32_t");
}

std::vector<uint8_t> FeatureUInt8s(const BamRecord& record, const Request& req)
{
    return ArrayFeature<uint8_t>(record, req, TagKind::UINT8_ARRAY, "uint8_t");
}

// Values as stored, widened to 16 bits, without decoding.
std::vector<uint16_t> RawFrames(const BamRecord& record, StandardTag tagName,
                                CoordinateFrame frame)
{
    // Bypasses Process: no per-base length check, pulse selection, gaps or clip removal, only
    // reversal for reverse-strand records asked for in genome frame.
    std::vector<uint16_t> data = StoredFrames(record.Impl().TagValue(tagName), false);
    if (record.AlignedStrand() == Strand::REVERSE && frame == CoordinateFrame::GENOME_FRAME)
        std::reverse(data.begin(), data.end());
    return data;
}

}  // namespace

// ---- pulse-to-base map ----

void BamRecord::BuildPulseToBaseMap() const
{
    // Built once per record and cached; later calls return at once.
    if (p2bMap_)
        return;
    if (!internal::HasTagValue(impl_, StandardTag::PC))
        throw std::runtime_error{"BamRecord cannot calculate pulse2base mapping without 'pc' tag."};
    // PC in read frame at every pulse: with PulseBehavior::ALL, Process does not ask for the map
    // being built here, so there is no recursion.
    const std::string pulseCalls =
        FeatureText(*this, {StandardTag::PC, CoordinateFrame::READ_FRAME, false, false,
                            PulseBehavior::ALL});
    p2bMap_ = std::make_unique<internal::PulseToBaseMap>(pulseCalls);
}

const internal::PulseToBaseMap& BamRecord::PulseMap() const
{
    // The first call builds the map, so it may throw when PC is absent.
    BuildPulseToBaseMap();
    return *p2bMap_;
}

// ---- getters ----

#define QUORIN_FEATURE_GETTER(Name, Type, Pipeline, TagName)                                   \
    Type BamRecord::Name(CoordinateFrame frame, bool aligned, bool exciseSoftClips) const     \
    {                                                                                         \
        return Pipeline(*this, {StandardTag::TagName, frame, aligned, exciseSoftClips,        \
                                PulseBehavior::ALL});                                         \
    }

// Like the FEATURE form, which always passes PulseBehavior::ALL, but the caller picks the pulse
// behavior.
#define QUORIN_PULSE_GETTER(Name, Type, Pipeline, TagName)                                     \
    Type BamRecord::Name(CoordinateFrame frame, bool aligned, bool exciseSoftClips,           \
                         PulseBehavior pulseBehavior) const                                   \
    {                                                                                         \
        return Pipeline(*this, {StandardTag::TagName, frame, aligned, exciseSoftClips,        \
                                pulseBehavior});                                              \
    }

// Each line defines one BamRecord getter; the pipeline named sets the decoding, so Ipd, IPD and
// PulseWidth all return decoded frame counts.
QUORIN_FEATURE_GETTER(Sequence, std::string, FeatureText, SEQ)
QUORIN_FEATURE_GETTER(Qualities, QualityList, FeatureQualities, QUAL)
QUORIN_FEATURE_GETTER(Dt, std::string, FeatureText, DT)
QUORIN_FEATURE_GETTER(St, std::string, FeatureText, ST)
QUORIN_FEATURE_GETTER(Dq, QualityList, FeatureQualities, DQ)
QUORIN_FEATURE_GETTER(Iq, QualityList, FeatureQualities, IQ)
QUORIN_FEATURE_GETTER(Mq, QualityList, FeatureQualities, MQ)
QUORIN_FEATURE_GETTER(Sq, QualityList, FeatureQualities, SQ)
QUORIN_FEATURE_GETTER(Ipd, std::vector<uint16_t>, FeatureFrames, IP)
QUORIN_FEATURE_GETTER(IPD, std::vector<uint16_t>, FeatureFrames, IP)
QUORIN_FEATURE_GETTER(PulseWidth, std::vector<uint16_t>, FeatureFrames, PW)

QUORIN_PULSE_GETTER(Pt, std::string, FeatureText, PT)
QUORIN_PULSE_GETTER(Pc, std::string, FeatureText, PC)
QUORIN_PULSE_GETTER(Pv, QualityList, FeatureQualities, PV)
QUORIN_PULSE_GETTER(Pq, QualityList, FeatureQualities, PQ)
QUORIN_PULSE_GETTER(Pg, QualityList, FeatureQualities, PG)
QUORIN_PULSE_GETTER(Pa, std::vector<float>, FeaturePhotons, PA)
QUORIN_PULSE_GETTER(Pm, std::vector<float>, FeaturePhotons, PM)
QUORIN_PULSE_GETTER(Ps, std::vector<float>, FeaturePhotons, PS)
QUORIN_PULSE_GETTER(Pi, std::vector<float>, FeaturePhotons, PI)
QUORIN_PULSE_GETTER(Pd, std::vector<uint16_t>, FeatureFrames, PD)
QUORIN_PULSE_GETTER(Px, std::vector<uint16_t>, FeatureFrames, PX)
QUORIN_PULSE_GETTER(Sf, std::vector<uint32_t>, FeatureUInt32s, SF)
QUORIN_PULSE_GETTER(Pe, std::vector<uint8_t>, FeatureUInt8s, PE)

#undef QUORIN_FEATURE_GETTER
#undef QUORIN_PULSE_GETTER

std::vector<uint16_t> BamRecord::IpdRaw(CoordinateFrame frame) const
{
    // Values of IP as stored, without the frame decoding that Ipd applies.
    return RawFrames(*this, StandardTag::IP, frame);
}

std::vector<uint16_t> BamRecord::PulseWidthRaw(CoordinateFrame frame) const
{
    return RawFrames(*this, StandardTag::PW, frame);
}

}  // namespace BAM
}  // namespace Quorin
