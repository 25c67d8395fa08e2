// Filling a read set: the two record paths, the record filters and the
// conversion of an accepted record into the values of one row.

#include "AbstractDataSet.h"
#include "DataSetFillState.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <quorin/bam/record/BamRecord.h>
#include <quorin/bam/dataset/DataSetDocument.h>
#include <quorin/bam/file/EntireFileQuery.h>
#include <quorin/bam/record/FrameEncoding.h>
#include <quorin/bam/record/LocalContextBits.h>
#include <quorin/consensus/Timer.h>
#include <quorin/data/Sequence.h>
#include <quorin/logging/Logging.h>

namespace Quorin {
namespace Tarsel {

namespace internal {

Data::SNR RecordSnr(const BAM::BamRecord& record)
{
    const std::vector<float> values = record.SignalToNoise();
    // Values past the fourth are ignored; only a list shorter than four throws, and the exception
    // leaves Fill without finishing the fill.
    if (values.size() < 4)
        throw std::runtime_error("signal-to-noise tag (sn) of record '" + record.FullName() +
                                 "' holds " + std::to_string(values.size()) +
                                 " values, 4 expected");
    return Data::SNR{values[0], values[1], values[2], values[3]};
}

}  // namespace internal

namespace {

// The full-length filter needs both flank bits set, not just one of them.
constexpr uint8_t BothBarcodeFlanks = BAM::BARCODE_BEFORE | BAM::BARCODE_AFTER;

}  // namespace

void AbstractDataSet::Fill(const BAM::DataSetDocument& document, const bool fastIndexing)
{
    const Consensus::Timer timer;
    // A non-empty whitelist switches filtering on for this fill and later ones; an empty whitelist
    // leaves the flag as it was.
    if (!whitelist_.empty()) useWhitelist_ = true;

    const auto [passed, total] =
        fastIndexing ? FastInitializeDataSet(document) : InitializeDataSet(document);

    // A total of 0 is reported as a warning instead of a count.
    if (total != 0)
        QR_LOG_INFO << LogPrefix() << "filtered from " << total << " total subreads";
    else
        QR_LOG_WARN << LogPrefix() << "Could not read total subreads from input metadata!";
    QR_LOG_INFO << LogPrefix() << "filtering took " << timer.ElapsedSeconds() << "s and found "
                << passed << " post-filter subreads";
}

// Every record counts toward the total, and the filters reject in a fixed order: barcodes, length,
// signal-to-noise, accuracy, full length, whitelist. passed is incremented only inside
// AcceptRecord, after its base check.
std::pair<size_t, size_t> AbstractDataSet::InitializeDataSet(const BAM::DataSetDocument& document)
{
    internal::FillState state{rngSeed_};
    BAM::EntireFileQuery query{document, readThreads_};
    for (const BAM::BamRecord& record : query) {
        ++state.total;
        if (sampleBarcodes_) {
            if (!record.HasBarcodes()) continue;
            const std::pair<int16_t, int16_t> barcodes = record.Barcodes();
            // Both barcodes must match the sample's pair in order, and the barcode quality must
            // then reach minBarcodeScore_.
            if (barcodes.first != sampleBarcodes_->Forward ||
                barcodes.second != sampleBarcodes_->Reverse)
                continue;
            if (static_cast<uint64_t>(record.BarcodeQuality()) < minBarcodeScore_) continue;
        }
        const std::string sequence = record.Sequence(BAM::CoordinateFrame::READ_FRAME, false, false);
        const uint64_t length = sequence.size();
        // Both bounds are inclusive, and a maxLength_ of 0 turns off the upper bound. For example,
        // minLength_ 100 keeps a read of exactly 100 bases.
        if (minLength_ > length) continue;
        if (maxLength_ != 0 && maxLength_ < length) continue;
        const Data::SNR snr = internal::RecordSnr(record);
        if (!PassesSnr(snr)) continue;
        // Written as the index compares, so that a read whose accuracy is not
        // a number is dropped on both paths.
        if (!(record.ReadAccuracy() >= minReadScore_)) continue;
        const uint8_t contextFlags = record.LocalContextFlags();
        if (fullLength_ && (contextFlags & BothBarcodeFlanks) != BothBarcodeFlanks) continue;
        if (useWhitelist_ && !IsWhitelisted(record)) continue;
        AcceptRecord(record, sequence, snr, contextFlags, state, "InitializeDataSet");
    }
    return {state.passed, state.total};
}

bool AbstractDataSet::PassesSnr(const Data::SNR& snr) const
{
    // The weakest channel decides. For example, channels 4, 6, 5 and 7 against minSnr_ 5 give a
    // lowest value of 4, so the read is rejected.
    const double lowest = std::min(std::min(std::min(snr.A, snr.C), snr.G), snr.T);
    return !(static_cast<double>(minSnr_) > lowest);
}

void AbstractDataSet::AcceptRecord(const BAM::BamRecord& record, const std::string& sequence,
                                   const Data::SNR& snr, const uint8_t contextFlags,
                                   internal::FillState& state, const char* function)
{
    // A read holding any byte without a complement is logged and dropped here. It has already been
    // counted in the total but is never counted as passed.
    const auto odd = std::find_if(sequence.begin(), sequence.end(),
                                  [](const char base) { return !Data::HasComplement(base); });
    if (odd != sequence.end()) {
        Logging::LogLine(__FILE__, function, __LINE__, Logging::LogSeverity::WARN,
                         Logging::Logger::Current())
            << LogPrefix() << "skipping read '" << record.FullName() << "': its sequence holds '"
            << *odd << "', which is not a base";
        return;
    }

    // The check runs before the increment, so the message appears as the 1001st, 2001st and later
    // reads are accepted.
    if (state.passed != 0 && state.passed % 1000 == 0) {
        Logging::LogLine(__FILE__, function, __LINE__, Logging::LogSeverity::DEBUG,
                         Logging::Logger::Current())
            << state.passed << " reads have passed QC";
    }
    ++state.passed;

    const std::string movieName = record.MovieName();
    // For a new movie, operator[] inserts an empty pointer, which is filled once; every later
    // ReadId of that movie shares the same string.
    std::shared_ptr<const std::string>& cached = state.movieNames[movieName];
    if (!cached) cached = std::make_shared<const std::string>(movieName);

    const std::string chemistry = record.ReadGroup().SequencingChemistry();
    constexpr auto frame = BAM::CoordinateFrame::READ_FRAME;
    // Without pulse features every base gets code 0.
    const std::vector<uint8_t> ipdCodes = record.HasIpd()
                                              ? BAM::EncodeFrames(record.Ipd(frame, false, false))
                                              : std::vector<uint8_t>(sequence.size(), 0);
    const std::vector<uint8_t> pulseWidthCodes =
        record.HasPulseWidth() ? BAM::EncodeFrames(record.PulseWidth(frame, false, false))
                               : std::vector<uint8_t>(sequence.size(), 0);

    const Data::ReadId id{cached, static_cast<uint64_t>(static_cast<int64_t>(record.HoleNumber())),
                          {static_cast<uint64_t>(static_cast<int64_t>(record.QueryStart())),
                           static_cast<uint64_t>(static_cast<int64_t>(record.QueryEnd()))}};

    // state.passed already counts this read, so the first accepted read is passed as 1. One
    // generator serves every read of the fill.
    AddRead(id, sequence, ipdCodes, pulseWidthCodes, record.ReadAccuracy(), contextFlags, snr,
            chemistry, state.rng, state.passed);
}

}  // namespace Tarsel
}  // namespace Quorin
