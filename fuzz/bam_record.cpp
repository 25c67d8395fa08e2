// BAM records: the input is the record stream of a BAM file (each record its
// 32-bit length and its bytes) under a fixed header with coded and raw frame
// read groups. The file is read as the programs read it, and every record
// goes through the accessors the read-set fill uses, every base and pulse
// feature in both frames, the clipping, and the read index builder.

#include <htslib/bgzf.h>
#include <htslib/sam.h>

#include "FuzzSupport.h"

using namespace Quorin::BAM;
using FuzzSupport::Refusable;

namespace {

// The BAM file: the header as htslib writes it, the input as the records,
// BGZF blocks stored without compression, and the end-of-file block.
std::string WriteBam(const uint8_t* data, size_t size)
{
    const std::string path = FuzzSupport::ScratchDir() + "/records.bam";
    static sam_hdr_t* header = [] {
        sam_hdr_t* h = sam_hdr_parse(std::strlen(FuzzSupport::HeaderText()), FuzzSupport::HeaderText());
        if (!h) FuzzSupport::Fault("fixed header does not parse");
        return h;
    }();
    BGZF* out = bgzf_open(path.c_str(), "w0");
    if (!out) FuzzSupport::Fault("cannot open the scratch BAM file");
    if (bam_hdr_write(out, header) != 0 || (size && bgzf_write(out, data, size) < 0) || bgzf_close(out) != 0)
        FuzzSupport::Fault("cannot write the scratch BAM file");
    return path;
}

// What the read-set fill and the whitelist take from a record.
void FillAccessors(const BamRecord& record)
{
    Refusable([&] {
        if (record.HasBarcodes()) {
            record.Barcodes();
            record.BarcodeQuality();
        }
    });
    Refusable([&] {
        const std::string sequence = record.Sequence(CoordinateFrame::READ_FRAME, false, false);
        record.SignalToNoise();
        record.ReadAccuracy();
        record.LocalContextFlags();
        record.MovieName();
        record.ReadGroup().SequencingChemistry();
        if (record.HasIpd()) EncodeFrames(record.Ipd(CoordinateFrame::READ_FRAME, false, false));
        if (record.HasPulseWidth())
            EncodeFrames(record.PulseWidth(CoordinateFrame::READ_FRAME, false, false));
        record.HoleNumber();
        record.QueryStart();
        record.QueryEnd();
        record.FullName();
    });
}

// Aligned features are as long as the alignment's reference span, which one
// CIGAR operation may make 2^28 bases; the format allows that, and the
// programs never ask for aligned features. Records spanning more than 1 Mb
// are therefore only read unaligned, so that the time goes into variety.
bool ShortSpan(const BamRecord& record)
{
    try {
        return int64_t{record.ReferenceEnd()} - record.ReferenceStart() <= (int64_t{1} << 20);
    } catch (const std::exception&) {
        return true;
    }
}

void EveryFeature(const BamRecord& record)
{
    const auto frames = {CoordinateFrame::READ_FRAME, CoordinateFrame::GENOME_FRAME};
    const auto behaviors = {PulseBehavior::ALL, PulseBehavior::BASECALLS_ONLY};
    const bool alignable = ShortSpan(record);
    for (const auto frame : frames) {
        for (const bool aligned : {false, true}) {
            if (aligned && !alignable) continue;
            for (const bool excise : {false, true}) {
                Refusable([&] { record.Sequence(frame, aligned, excise); });
                Refusable([&] { record.Qualities(frame, aligned, excise); });
                Refusable([&] { record.Ipd(frame, aligned, excise); });
                Refusable([&] { record.PulseWidth(frame, aligned, excise); });
                Refusable([&] { record.Dq(frame, aligned, excise); });
                Refusable([&] { record.Dt(frame, aligned, excise); });
                Refusable([&] { record.Iq(frame, aligned, excise); });
                Refusable([&] { record.Mq(frame, aligned, excise); });
                Refusable([&] { record.Sq(frame, aligned, excise); });
                Refusable([&] { record.St(frame, aligned, excise); });
                for (const auto pb : behaviors) {
                    Refusable([&] { record.Pc(frame, aligned, excise, pb); });
                    Refusable([&] { record.Pt(frame, aligned, excise, pb); });
                    Refusable([&] { record.Pv(frame, aligned, excise, pb); });
                    Refusable([&] { record.Pq(frame, aligned, excise, pb); });
                    Refusable([&] { record.Pg(frame, aligned, excise, pb); });
                    Refusable([&] { record.Pa(frame, aligned, excise, pb); });
                    Refusable([&] { record.Pm(frame, aligned, excise, pb); });
                    Refusable([&] { record.Ps(frame, aligned, excise, pb); });
                    Refusable([&] { record.Pi(frame, aligned, excise, pb); });
                    Refusable([&] { record.Pd(frame, aligned, excise, pb); });
                    Refusable([&] { record.Px(frame, aligned, excise, pb); });
                    Refusable([&] { record.Sf(frame, aligned, excise, pb); });
                    Refusable([&] { record.Pe(frame, aligned, excise, pb); });
                }
            }
        }
    }
    Refusable([&] { record.IpdRaw(); record.PulseWidthRaw(); });
    Refusable([&] { record.Type(); record.ReadGroupNumber(); });
    Refusable([&] { record.Np(); });
    Refusable([&] { record.Sc(); });
    Refusable([&] { record.Sz(); });
    Refusable([&] { record.AlignedStart(); record.AlignedEnd(); });
    Refusable([&] { record.ReferenceName(); record.ReferenceEnd(); });
    Refusable([&] { record.GetCigar(true); record.NumMatchesAndMismatches(); });
    Refusable([&] { record.NumDeletedBases(); record.NumInsertedBases(); });
}

// One base off each end, where the record's own range leaves one (the
// range comes from the input, so the arithmetic stays in 64 bits).
bool Inner(int32_t start, int32_t end, int32_t& innerStart, int32_t& innerEnd)
{
    const int64_t first = int64_t{start} + 1;
    const int64_t last = int64_t{end} - 1;
    if (first > last) return false;
    innerStart = static_cast<int32_t>(first);
    innerEnd = static_cast<int32_t>(last);
    return true;
}

void Clips(const BamRecord& record)
{
    Refusable([&] {
        BamRecord copy{record};
        int32_t start, end;
        if (!Inner(copy.QueryStart(), copy.QueryEnd(), start, end)) return;
        copy.ClipToQuery(start, end);
        EveryFeature(copy);
    });
    Refusable([&] {
        BamRecord copy{record};
        int32_t start, end;
        if (!Inner(copy.ReferenceStart(), copy.ReferenceEnd(), start, end)) return;
        copy.ClipToReference(start, end);
        EveryFeature(copy);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::QuietLogging();
    const std::string path = WriteBam(data, size);
    Refusable([&] {
        BamReader reader{path};
        BamRecord record;
        for (int n = 0; n < 16 && reader.GetNext(record); ++n) {
            FillAccessors(record);
            EveryFeature(record);
            Clips(record);
        }
    });
    Refusable([&] { BamInput{path}.CreateQriFile(); });
    return 0;
}
