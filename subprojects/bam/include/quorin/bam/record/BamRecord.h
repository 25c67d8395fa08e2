#pragma once

// Records: takes the raw bytes of one BAM record and its file's header; gives
// its fields, tags and per-base and per-pulse features, typed. Called by the
// readers of file/ and filter/, by index/ and by src/readsets/.

// One BAM record together with the header of the file it came from.
//
// The record wraps the raw htslib-backed BamRecordImpl and adds what the rest
// of the system reads from a record: core fields, the standard tags with their
// typed accessors, the read group, hole number and query range (from tags or
// from the record name), per-base and per-pulse features in either
// orientation, optionally gapped along the alignment, and clipping.
//
// SEQ and QUAL of a reverse-strand record are stored in reference
// orientation, every other per-base or per-pulse tag in read orientation; the
// feature getters convert on request.
//
// A record is used by one thread at a time: const getters fill caches.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <quorin/bam/header/BamHeader.h>
#include <quorin/bam/record/BamRecordImpl.h>
#include <quorin/bam/record/Cigar.h>
#include <quorin/bam/header/ReadGroupRecord.h>
#include <quorin/bam/header/RecordType.h>
#include <quorin/bam/record/StandardTag.h>
#include <quorin/bam/record/TagCharCode.h>

namespace Quorin {
namespace BAM {

// Strand of an aligned record: bit 0x10 of the BAM flag.
enum class Strand
{
    FORWARD = 0,
    REVERSE = 1
};

// READ_FRAME is the read's own 5'-to-3' order; GENOME_FRAME the order of the
// reference strand. They differ only for reverse-strand records.
enum class CoordinateFrame
{
    READ_FRAME = 0,
    GENOME_FRAME = 1
};

// Whether per-pulse data is returned at every pulse or only at the pulses
// that became base calls.
enum class PulseBehavior
{
    BASECALLS_ONLY = 0,
    ALL = 1
};

enum class ClipType
{
    NO_CLIP = 0,
    CLIP_QUERY_RANGE = 1,
    CLIP_REFERENCE_RANGE = 2
};

// How the frame setters store their counts: 8-bit codes of the lossy frame
// codec, or the 16-bit counts themselves.
enum class FrameStorage
{
    CODED = 0,
    RAW = 1
};

// Quality values; their text form (in tags) is one character per value, the
// value plus 33.
using QualityList = std::vector<uint8_t>;

namespace internal {
class PulseToBaseMap;
struct BamRecordFeatures;
}  // namespace internal

class BamRecord
{
public:
    BamRecord();
    explicit BamRecord(BamHeader header);
    explicit BamRecord(BamRecordImpl&& impl);
    BamRecord(const BamRecord& other);
    BamRecord(BamRecord&& other) noexcept;
    BamRecord& operator=(const BamRecord& other);
    BamRecord& operator=(BamRecord&& other) noexcept;
    virtual ~BamRecord();

    // ---- record, header, core fields ----

    BamHeader Header() const;
    // Shares the given header (a file reader attaches its own header here).
    void SetHeader(const BamHeader& header);

    BamRecordImpl& Impl();
    const BamRecordImpl& Impl() const;

    std::string FullName() const;
    int32_t ReferenceId() const;
    int32_t ReferenceStart() const;
    // One past the last reference base covered, -1 for an unmapped record.
    // An end past INT32_MAX (a record at the last 32-bit position) gives
    // INT32_MAX; NumDeletedBases counts with the true end.
    int32_t ReferenceEnd() const;
    std::string ReferenceName() const;
    Strand AlignedStrand() const;
    uint8_t MapQuality() const;
    bool IsMapped() const;

    Cigar GetCigar(bool exciseAllClips = false) const;
    std::pair<size_t, size_t> NumMatchesAndMismatches() const;
    size_t NumMatches() const;
    size_t NumMismatches() const;
    size_t NumDeletedBases() const;
    size_t NumInsertedBases() const;

    // Turns an unaligned record (SEQ and QUAL in read order) into an aligned one.
    BamRecord& Map(int32_t referenceId, int32_t referenceStart, Strand strand, const Cigar& cigar,
                   uint8_t mappingQuality);

    // Forgets the aligned positions and the pulse-to-base map; call after the
    // raw record's contents were replaced.
    void ResetCachedPositions() const;

    // ---- read group, names, hole numbers, query ranges ----

    std::string ReadGroupId() const;
    ReadGroupRecord ReadGroup() const;
    int32_t ReadGroupNumber() const;
    std::string MovieName() const;
    RecordType Type() const;
    BamRecord& SetReadGroupId(const std::string& id);
    BamRecord& SetReadGroup(const std::string& id);

    bool HasHoleNumber() const;
    int32_t HoleNumber() const;
    BamRecord& SetHoleNumber(int32_t holeNumber);

    bool HasQueryStart() const;
    bool HasQueryEnd() const;
    int32_t QueryStart() const;
    int32_t QueryEnd() const;
    BamRecord& SetQueryStart(int32_t queryStart);
    BamRecord& SetQueryEnd(int32_t queryEnd);

    // Aligned start and end in query coordinates; -1 when not defined.
    int32_t AlignedStart() const;
    int32_t AlignedEnd() const;

    // Rebuilds QNAME from movie name, hole number and query range.
    void UpdateName();

    // ---- standard tags ----

    bool HasBarcodeQuality() const;
    uint8_t BarcodeQuality() const;
    BamRecord& SetBarcodeQuality(uint8_t quality);

    bool HasBarcodes() const;
    std::pair<int16_t, int16_t> Barcodes() const;
    int16_t BarcodeForward() const;
    int16_t BarcodeReverse() const;
    BamRecord& SetBarcodes(const std::pair<int16_t, int16_t>& barcodes);

    bool HasLocalContextFlags() const;
    uint8_t LocalContextFlags() const;
    BamRecord& SetLocalContextFlags(uint8_t flags);

    bool HasReadAccuracy() const;
    float ReadAccuracy() const;
    BamRecord& SetReadAccuracy(float accuracy);

    bool HasNp() const;
    int32_t Np() const;
    BamRecord& SetNp(int32_t numPasses);

    bool HasSc() const;
    ScTagCode Sc() const;
    BamRecord& SetSc(ScTagCode code);
    BamRecord& SetSc(char code);

    bool HasSz() const;
    SzTagCode Sz() const;
    BamRecord& SetSz(SzTagCode code);
    BamRecord& SetSz(char code);

    bool HasSignalToNoise() const;
    std::vector<float> SignalToNoise() const;
    BamRecord& SetSignalToNoise(const std::vector<float>& snr);

    // SEQ and QUAL
    std::string Sequence(CoordinateFrame frame = CoordinateFrame::READ_FRAME, bool aligned = false,
                         bool exciseSoftClips = false) const;
    QualityList Qualities(CoordinateFrame frame = CoordinateFrame::READ_FRAME,
                          bool aligned = false, bool exciseSoftClips = false) const;

    // per-base texts
    bool HasDt() const;
    std::string Dt(CoordinateFrame frame = CoordinateFrame::READ_FRAME, bool aligned = false,
                   bool exciseSoftClips = false) const;
    BamRecord& SetDt(const std::string& tags);
    bool HasSt() const;
    std::string St(CoordinateFrame frame = CoordinateFrame::READ_FRAME, bool aligned = false,
                   bool exciseSoftClips = false) const;
    BamRecord& SetSt(const std::string& tags);

    // per-base qualities
    bool HasDq() const;
    QualityList Dq(CoordinateFrame frame = CoordinateFrame::READ_FRAME, bool aligned = false,
                   bool exciseSoftClips = false) const;
    BamRecord& SetDq(const QualityList& qualities);
    bool HasIq() const;
    QualityList Iq(CoordinateFrame frame = CoordinateFrame::READ_FRAME, bool aligned = false,
                   bool exciseSoftClips = false) const;
    BamRecord& SetIq(const QualityList& qualities);
    bool HasMq() const;
    QualityList Mq(CoordinateFrame frame = CoordinateFrame::READ_FRAME, bool aligned = false,
                   bool exciseSoftClips = false) const;
    BamRecord& SetMq(const QualityList& qualities);
    bool HasSq() const;
    QualityList Sq(CoordinateFrame frame = CoordinateFrame::READ_FRAME, bool aligned = false,
                   bool exciseSoftClips = false) const;
    BamRecord& SetSq(const QualityList& qualities);

    // per-base frame counts
    bool HasIpd() const;
    bool HasIPD() const;
    std::vector<uint16_t> Ipd(CoordinateFrame frame = CoordinateFrame::READ_FRAME,
                              bool aligned = false, bool exciseSoftClips = false) const;
    std::vector<uint16_t> IPD(CoordinateFrame frame = CoordinateFrame::READ_FRAME,
                              bool aligned = false, bool exciseSoftClips = false) const;
    std::vector<uint16_t> IpdRaw(CoordinateFrame frame = CoordinateFrame::READ_FRAME) const;
    BamRecord& SetIpd(const std::vector<uint16_t>& frames, FrameStorage storage);
    BamRecord& SetIPD(const std::vector<uint16_t>& frames, FrameStorage storage);

    bool HasPulseWidth() const;
    std::vector<uint16_t> PulseWidth(CoordinateFrame frame = CoordinateFrame::READ_FRAME,
                                     bool aligned = false, bool exciseSoftClips = false) const;
    std::vector<uint16_t> PulseWidthRaw(CoordinateFrame frame = CoordinateFrame::READ_FRAME) const;
    BamRecord& SetPulseWidth(const std::vector<uint16_t>& frames, FrameStorage storage);

    // per-pulse texts
    bool HasPt() const;
    std::string Pt(CoordinateFrame frame = CoordinateFrame::READ_FRAME, bool aligned = false,
                   bool exciseSoftClips = false,
                   PulseBehavior pulseBehavior = PulseBehavior::ALL) const;
    BamRecord& SetPt(const std::string& tags);
    bool HasPc() const;
    std::string Pc(CoordinateFrame frame = CoordinateFrame::READ_FRAME, bool aligned = false,
                   bool exciseSoftClips = false,
                   PulseBehavior pulseBehavior = PulseBehavior::ALL) const;
    BamRecord& SetPc(const std::string& tags);

    // per-pulse qualities
    bool HasPv() const;
    QualityList Pv(CoordinateFrame frame = CoordinateFrame::READ_FRAME, bool aligned = false,
                   bool exciseSoftClips = false,
                   PulseBehavior pulseBehavior = PulseBehavior::ALL) const;
    BamRecord& SetPv(const QualityList& qualities);
    bool HasPq() const;
    QualityList Pq(CoordinateFrame frame = CoordinateFrame::READ_FRAME, bool aligned = false,
                   bool exciseSoftClips = false,
                   PulseBehavior pulseBehavior = PulseBehavior::ALL) const;
    BamRecord& SetPq(const QualityList& qualities);
    bool HasPg() const;
    QualityList Pg(CoordinateFrame frame = CoordinateFrame::READ_FRAME, bool aligned = false,
                   bool exciseSoftClips = false,
                   PulseBehavior pulseBehavior = PulseBehavior::ALL) const;
    BamRecord& SetPg(const QualityList& qualities);

    // per-pulse photon values (stored as ten times the value, 16 bits)
    bool HasPa() const;
    std::vector<float> Pa(CoordinateFrame frame = CoordinateFrame::READ_FRAME,
                          bool aligned = false, bool exciseSoftClips = false,
                          PulseBehavior pulseBehavior = PulseBehavior::ALL) const;
    BamRecord& SetPa(const std::vector<uint16_t>& photons);
    BamRecord& SetPa(const std::vector<float>& photons);
    bool HasPm() const;
    std::vector<float> Pm(CoordinateFrame frame = CoordinateFrame::READ_FRAME,
                          bool aligned = false, bool exciseSoftClips = false,
                          PulseBehavior pulseBehavior = PulseBehavior::ALL) const;
    BamRecord& SetPm(const std::vector<uint16_t>& photons);
    BamRecord& SetPm(const std::vector<float>& photons);
    bool HasPs() const;
    std::vector<float> Ps(CoordinateFrame frame = CoordinateFrame::READ_FRAME,
                          bool aligned = false, bool exciseSoftClips = false,
                          PulseBehavior pulseBehavior = PulseBehavior::ALL) const;
    BamRecord& SetPs(const std::vector<uint16_t>& photons);
    BamRecord& SetPs(const std::vector<float>& photons);
    bool HasPi() const;
    std::vector<float> Pi(CoordinateFrame frame = CoordinateFrame::READ_FRAME,
                          bool aligned = false, bool exciseSoftClips = false,
                          PulseBehavior pulseBehavior = PulseBehavior::ALL) const;
    BamRecord& SetPi(const std::vector<uint16_t>& photons);
    BamRecord& SetPi(const std::vector<float>& photons);

    // per-pulse frame counts
    bool HasPd() const;
    std::vector<uint16_t> Pd(CoordinateFrame frame = CoordinateFrame::READ_FRAME,
                             bool aligned = false, bool exciseSoftClips = false,
                             PulseBehavior pulseBehavior = PulseBehavior::ALL) const;
    BamRecord& SetPd(const std::vector<uint16_t>& frames, FrameStorage storage);
    bool HasPx() const;
    std::vector<uint16_t> Px(CoordinateFrame frame = CoordinateFrame::READ_FRAME,
                             bool aligned = false, bool exciseSoftClips = false,
                             PulseBehavior pulseBehavior = PulseBehavior::ALL) const;
    BamRecord& SetPx(const std::vector<uint16_t>& frames, FrameStorage storage);

    // per-pulse 32-bit values and one-byte codes
    bool HasSf() const;
    std::vector<uint32_t> Sf(CoordinateFrame frame = CoordinateFrame::READ_FRAME,
                             bool aligned = false, bool exciseSoftClips = false,
                             PulseBehavior pulseBehavior = PulseBehavior::ALL) const;
    BamRecord& SetSf(const std::vector<uint32_t>& values);
    bool HasPe() const;
    std::vector<uint8_t> Pe(CoordinateFrame frame = CoordinateFrame::READ_FRAME,
                            bool aligned = false, bool exciseSoftClips = false,
                            PulseBehavior pulseBehavior = PulseBehavior::ALL) const;
    BamRecord& SetPe(const std::vector<uint8_t>& codes);

    // ---- clipping ----

    BamRecord& Clip(ClipType type, int32_t start, int32_t end);
    // Keeps query positions start .. end - 1 (clamped to the record's range).
    BamRecord& ClipToQuery(int32_t start, int32_t end);
    // Keeps the part aligned to reference positions start .. end - 1 (clamped
    // to the record's span); an unmapped record is returned unchanged.
    BamRecord& ClipToReference(int32_t start, int32_t end);

private:
    friend struct internal::BamRecordFeatures;

    void ComputeAlignedPositions() const;
    void BuildPulseToBaseMap() const;
    const internal::PulseToBaseMap& PulseMap() const;

    BamRecordImpl impl_;
    BamHeader header_;
    mutable int32_t alignedStart_ = -1;
    mutable int32_t alignedEnd_ = -1;
    mutable std::unique_ptr<internal::PulseToBaseMap> p2bMap_;
};

}  // namespace BAM
}  // namespace Quorin
