/*
 * Implements two probe commands on a BAM file read sequentially with BamReader: dump prints one
 * tab-separated line per record and count prints the record total. Dump builds every column as
 * text through helpers that write "-" for values a record lacks, either by checking a Has... flag
 * first or by catching an exception from the accessor.
 */
#include "Probe.h"

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/bam/file/BamReader.h>
#include <quorin/bam/record/BamRecord.h>
#include <quorin/bam/header/RecordType.h>

namespace {

using Quorin::BAM::BamReader;
using Quorin::BAM::BamRecord;
using Quorin::BAM::CoordinateFrame;
using Quorin::BAM::RecordType;

// Any RecordType without its own case, including values outside the listed ones, maps to the
// UNKNOWN text.
const std::string& TypeText(RecordType type)
{
    namespace Text = Quorin::BAM::ReadTypeText;
    switch (type) {
        case RecordType::ZMW:
            return Text::ZMW;
        case RecordType::HQREGION:
            return Text::HQREGION;
        case RecordType::SUBREAD:
            return Text::SUBREAD;
        case RecordType::CCS:
            return Text::CCS;
        case RecordType::SCRAP:
            return Text::SCRAP;
        case RecordType::TRANSCRIPT:
            return Text::TRANSCRIPT;
        default:
            return Text::UNKNOWN;
    }
}

// Comma-joins values; the unary plus promotes one-byte element types to int so they print as
// numbers, e.g. {3, 10} gives "3,10" rather than two raw characters, and an empty vector gives an
// empty string.
template <typename T>
std::string Join(const std::vector<T>& values)
{
    std::ostringstream out;
    for (size_t i = 0; i < values.size(); ++i)
        out << (i ? "," : "") << +values[i];
    return out.str();
}

// The getter runs only when present is true, so an accessor is never called for a value the record
// lacks; streaming lets the getter return any printable type.
template <typename Getter>
std::string OrDash(bool present, Getter getter)
{
    if (!present)
        return "-";
    std::ostringstream out;
    out << getter();
    return out.str();
}

// Values that a record may not be able to give (no read group in the header,
// no query range for its type) print as "-".
template <typename Getter>
std::string OrDashOnError(Getter getter)
{
    try {
        std::ostringstream out;
        out << getter();
        return out.str();
    } catch (const std::exception&) {
        return "-";
    }
}

void Dump(const BamRecord& r)
{
    // Both per-pulse arrays, IPD and pulse width, are requested in this one frame.
    const auto frame = CoordinateFrame::READ_FRAME;
    std::vector<std::string> fields;
    fields.push_back(r.FullName());
    fields.push_back(TypeText(r.Type()));
    fields.push_back(OrDashOnError([&] { return r.MovieName(); }));
    fields.push_back(std::to_string(r.HoleNumber()));
    fields.push_back(OrDashOnError([&] { return r.QueryStart(); }));
    fields.push_back(OrDashOnError([&] { return r.QueryEnd(); }));
    fields.push_back(OrDash(r.HasReadAccuracy(), [&] { return r.ReadAccuracy(); }));
    fields.push_back(OrDash(r.HasSignalToNoise(), [&] { return Join(r.SignalToNoise()); }));
    // Unary plus again keeps a one-byte flag value from printing as a character.
    fields.push_back(OrDash(r.HasLocalContextFlags(), [&] { return +r.LocalContextFlags(); }));
    fields.push_back(OrDash(r.HasBarcodes(), [&] {
        const auto bc = r.Barcodes();
        return std::to_string(bc.first) + "," + std::to_string(bc.second);
    }));
    fields.push_back(OrDash(r.HasBarcodeQuality(), [&] { return +r.BarcodeQuality(); }));
    fields.push_back(OrDash(r.HasIpd(), [&] { return Join(r.Ipd(frame)); }));
    fields.push_back(OrDash(r.HasPulseWidth(), [&] { return Join(r.PulseWidth(frame)); }));
    fields.push_back(OrDash(r.IsMapped(), [&] { return r.AlignedStart(); }));
    fields.push_back(OrDash(r.IsMapped(), [&] { return r.AlignedEnd(); }));

    // Columns are tab-separated with no leading tab, so the order of the pushes above is the
    // output format.
    for (size_t i = 0; i < fields.size(); ++i)
        std::cout << (i ? "\t" : "") << fields[i];
    std::cout << '\n';
}

}  // namespace

// One line per record: name, type, movie, hole number, query start and end,
// read score, SNR (A,C,G,T), local context flags, barcodes, barcode quality,
// IPD and pulse-width frame counts, aligned start and end ("-" when absent).
PROBE_COMMAND("dump", "BAM", [](const Probe::Args& args) {
    if (args.size() != 1)
        throw std::invalid_argument{"dump: expected one BAM file"};
    BamReader reader{args[0]};
    BamRecord record;
    // One record object is reused, each GetNext call refilling it until it returns false.
    while (reader.GetNext(record))
        Dump(record);
    return 0;
});

// The number of records the sequential reader reads.
PROBE_COMMAND("count", "BAM", [](const Probe::Args& args) {
    if (args.size() != 1)
        throw std::invalid_argument{"count: expected one BAM file"};
    BamReader reader{args[0]};
    BamRecord record;
    uint64_t count = 0;
    while (reader.GetNext(record))
        ++count;
    std::cout << count << '\n';
    return 0;
});
