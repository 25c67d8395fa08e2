/*
 * Checks that BamRecord's getters and clips survive damaged tag bytes. TouchEverything calls every
 * feature getter across both frames, both gapping and excision settings and both pulse behaviors.
 * It then calls the positional getters and two clips, swallowing std::exception so that only
 * crashes or out-of-bounds reads fail. The test touches an intact record first. Each trial then
 * overwrites random aux bytes in a copy, rebuilds its tag offsets and touches it again.
 */
#include <gtest/gtest.h>

#include <random>

#include "support/RecordTestSupport.h"

#include "quorin/bam/record/BamRecord.h"

using namespace Quorin::BAM;
using RecordTest::FromSam;

namespace {

// Calls every feature getter and clip; errors are fine, crashes and reads
// outside the record are not (run this under AddressSanitizer to see them).
void TouchEverything(const BamRecord& record)
{
    const auto frames = {CoordinateFrame::READ_FRAME, CoordinateFrame::GENOME_FRAME};
    const auto behaviors = {PulseBehavior::ALL, PulseBehavior::BASECALLS_ONLY};
    // Thrown std::exceptions are acceptable outcomes; anything else still ends the test.
    const auto attempt = [](auto&& f) {
        try {
            f();
        } catch (const std::exception&) {
        }
    };
    for (const auto frame : frames) {
        for (const bool aligned : {false, true}) {
            for (const bool excise : {false, true}) {
                attempt([&] { record.Sequence(frame, aligned, excise); });
                attempt([&] { record.Qualities(frame, aligned, excise); });
                attempt([&] { record.Ipd(frame, aligned, excise); });
                attempt([&] { record.PulseWidth(frame, aligned, excise); });
                attempt([&] { record.Dq(frame, aligned, excise); });
                attempt([&] { record.Dt(frame, aligned, excise); });
                for (const auto pb : behaviors) {
                    attempt([&] { record.Pc(frame, aligned, excise, pb); });
                    attempt([&] { record.Pv(frame, aligned, excise, pb); });
                    attempt([&] { record.Pa(frame, aligned, excise, pb); });
                    attempt([&] { record.Px(frame, aligned, excise, pb); });
                    attempt([&] { record.Sf(frame, aligned, excise, pb); });
                    attempt([&] { record.Pe(frame, aligned, excise, pb); });
                }
            }
        }
    }
    attempt([&] { record.HoleNumber(); });
    attempt([&] { record.QueryStart(); });
    attempt([&] { record.AlignedStart(); });
    attempt([&] { record.Barcodes(); });
    attempt([&] { record.SignalToNoise(); });
    // Clipping changes a record, so each clip works on a copy of the const input.
    attempt([&] { BamRecord copy{record}; copy.ClipToQuery(2, 7); });
    attempt([&] { BamRecord copy{record}; copy.ClipToReference(102, 104); });
}

}  // namespace

TEST(BamRecordHostile, DamagedTagBytesNeverCrashTheGetters)
{
    // Per-base tags hold 10 entries to match SEQ, and per-pulse tags hold 13 to match pc's 10
    // upper-case and 3 lower-case pulses. This lets the intact record pass every length check.
    const BamRecord original =
        FromSam("m1/1/0_10\t0\tref1\t101\t60\t2S6=2S\t*\t0\t0\tAACCGGTTAA\t!!##%%''))\t"
                "RG:Z:a0000001\tqs:i:0\tqe:i:10\tip:B:C,1,2,3,4,5,6,7,8,9,10\t"
                "pw:B:S,1,2,3,4,5,6,7,8,9,10\tdq:Z:ABCDEFGHIJ\tdt:Z:ACGTACGTAC\t"
                "pc:Z:AACcCGGTTAAgg\tpv:Z:abcdefghijklm\tpa:B:S,1,2,3,4,5,6,7,8,9,10,11,12,13\t"
                "px:B:S,1,2,3,4,5,6,7,8,9,10,11,12,13\tsf:B:I,1,2,3,4,5,6,7,8,9,10,11,12,13\t"
                "pe:B:C,1,2,3,4,5,6,7,8,9,10,11,12,13\tbc:B:S,1,2\tsn:B:f,1,2,3,4");
    TouchEverything(original);

    const bam1_t* raw = original.Impl().RawData().get();
    const int tagStart = static_cast<int>(bam_get_aux(raw) - raw->data);
    std::mt19937 rng{11};
    // Positions run from the aux block's start to the last data byte, so only tag bytes are
    // overwritten.
    std::uniform_int_distribution<int> position(tagStart, raw->l_data - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    // Seed 11 makes the 300 trials repeatable; each trial overwrites 1 to 4 bytes, and every third
    // trial also flips the reverse-strand flag.
    for (int trial = 0; trial < 300; ++trial) {
        BamRecord damaged = original;
        bam1_t* b = damaged.Impl().RawData().get();
        for (int i = 0; i < 1 + trial % 4; ++i)
            b->data[position(rng)] = static_cast<uint8_t>(byte(rng));
        if (trial % 3 == 0)
            b->core.flag ^= BAM_FREVERSE;
        try {
            // A block that no longer parses may be refused here, and such trials are skipped
            // rather than touched.
            damaged.Impl().RebuildTagOffsets();
        } catch (const std::exception&) {
            continue;
        }
        damaged.ResetCachedPositions();
        TouchEverything(damaged);
    }
}
