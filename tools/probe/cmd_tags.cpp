/*
 * Checks this program's BAM aux-tag encoding against htslib and encodes tags by hand.
 * tags-roundtrip reads each record with htslib into a BamRecordImpl's raw buffer, re-encodes its
 * decoded tags with TagCodec and stops at the first block that differs, printing hex excerpts of
 * both. tag-encode parses NAME=TYPE:VALUE arguments in SAM notation and prints the encoded bytes
 * in hex. The parsers reject trailing text and out-of-range integers.
 */
#include "Probe.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <htslib/sam.h>

#include "quorin/bam/record/BamRecordImpl.h"
#include "quorin/bam/file/Split.h"
#include "quorin/bam/record/TagCodec.h"

using namespace Quorin::BAM;

namespace {

// Lowercase hex, two digits per byte with the high nibble first, so 0x3A becomes "3a".
std::string Hex(const uint8_t* data, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0xF];
    }
    return out;
}

std::string Hex(const std::vector<uint8_t>& bytes) { return Hex(bytes.data(), bytes.size()); }

// A SAM integer value checked against the range of T.
template <typename T>
T ParseInteger(const std::string& text)
{
    // stoll throws on text with no leading number or beyond long long; the used check then rejects
    // trailing text, so "12x" fails where stoll alone would give 12.
    std::size_t used = 0;
    const long long v = std::stoll(text, &used);
    if (used != text.size()) throw std::invalid_argument{"not an integer: '" + text + "'"};
    // For int8_t, "200" is rejected because 200 > 127; for uint8_t, "-1" fails because it is below
    // 0. Every T used here fits in long long.
    if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
        v > static_cast<long long>(std::numeric_limits<T>::max()))
        throw std::out_of_range{"value out of range for its type: " + text};
    return static_cast<T>(v);
}

float ParseFloat(const std::string& text)
{
    std::size_t used = 0;
    const float v = std::stof(text, &used);
    if (used != text.size()) throw std::invalid_argument{"not a number: '" + text + "'"};
    return v;
}

// parts[0] is the element-type letter checked by the caller, so values start at index 1.
template <typename T, typename Parse>
Tag ParseArray(const std::vector<std::string>& parts, Parse parse)
{
    std::vector<T> values;
    for (std::size_t i = 1; i < parts.size(); ++i)
        values.push_back(parse(parts[i]));
    return Tag{std::move(values)};
}

// TYPE:VALUE as in SAM (A, c, C, s, S, i, I, f, Z, H, B:<type>,v1,...).
Tag ParseTypedValue(const std::string& typed)
{
    // The first character is the type and the second must be a colon, so "i:42" gives type 'i' and
    // value "42".
    if (typed.size() < 2 || typed[1] != ':') throw std::invalid_argument{"expected TYPE:VALUE, got '" + typed + "'"};
    const char type = typed[0];
    const std::string value = typed.substr(2);
    switch (type) {
        case 'A':
            if (value.size() != 1) throw std::invalid_argument{"type A needs one character: '" + value + "'"};
            // A single character is stored as a byte with a char text form, keeping it distinct
            // from a numeric C tag.
            return Tag{static_cast<uint8_t>(value[0]), TagTextForm::AS_CHAR};
        case 'c': return Tag{ParseInteger<int8_t>(value)};
        case 'C': return Tag{ParseInteger<uint8_t>(value)};
        case 's': return Tag{ParseInteger<int16_t>(value)};
        case 'S': return Tag{ParseInteger<uint16_t>(value)};
        case 'i': return Tag{ParseInteger<int32_t>(value)};
        case 'I': return Tag{ParseInteger<uint32_t>(value)};
        case 'f': return Tag{ParseFloat(value)};
        case 'Z': return Tag{value};
        case 'H': return Tag{value, TagTextForm::AS_HEX};
        case 'B': {
            const auto parts = Split(value, ',');
            if (parts.empty() || parts[0].size() != 1)
                throw std::invalid_argument{"expected B:<type>,v1,..., got '" + typed + "'"};
            switch (parts[0][0]) {
                case 'c': return ParseArray<int8_t>(parts, ParseInteger<int8_t>);
                case 'C': return ParseArray<uint8_t>(parts, ParseInteger<uint8_t>);
                case 's': return ParseArray<int16_t>(parts, ParseInteger<int16_t>);
                case 'S': return ParseArray<uint16_t>(parts, ParseInteger<uint16_t>);
                case 'i': return ParseArray<int32_t>(parts, ParseInteger<int32_t>);
                case 'I': return ParseArray<uint32_t>(parts, ParseInteger<uint32_t>);
                case 'f': return ParseArray<float>(parts, ParseFloat);
                default: throw std::invalid_argument{"unknown array type '" + parts[0] + "'"};
            }
        }
        default: throw std::invalid_argument{std::string{"unknown tag type '"} + type + "'"};
    }
}

// Decodes every record's aux block to a tag map and encodes it back; the
// bytes must equal the block htslib read from the file.
int TagsRoundtrip(const Probe::Args& args)
{
    if (args.size() != 1) throw std::invalid_argument{"usage: tags-roundtrip BAM"};
    // The custom deleters close the file and free the header on every return and throw below.
    std::unique_ptr<samFile, int (*)(samFile*)> in{sam_open(args[0].c_str(), "r"), hts_close};
    if (!in) throw std::runtime_error{"could not open BAM file: " + args[0]};
    std::unique_ptr<sam_hdr_t, void (*)(sam_hdr_t*)> header{sam_hdr_read(in.get()), sam_hdr_destroy};
    if (!header) throw std::runtime_error{"could not read the header of: " + args[0]};

    BamRecordImpl record;
    std::size_t count = 0;
    while (true) {
        // htslib writes straight into the record's raw bam1_t; -1 means end of file and anything
        // lower is a read error.
        const int status = sam_read1(in.get(), header.get(), record.RawData().get());
        if (status == -1) break;
        if (status < -1) throw std::runtime_error{"error reading record " + std::to_string(count + 1) + " of " + args[0]};
        ++count;
        // The raw data was replaced without going through the record, so its tag offsets are
        // rebuilt before Tags() reads them.
        record.RebuildTagOffsets();
        const bam1_t* b = record.RawData().get();
        const uint8_t* aux = bam_get_aux(b);
        // The aux block runs from bam_get_aux to the end of the record's data.
        const std::size_t auxLength = static_cast<std::size_t>(b->data + b->l_data - aux);
        const std::vector<uint8_t> ours = TagCodec::EncodeBlock(record.Tags());
        if (ours.size() != auxLength || !std::equal(ours.begin(), ours.end(), aux)) {
            // Show the first difference and a little after it; blocks of
            // per-pulse data run to many kilobytes.
            const auto first = std::mismatch(ours.begin(), ours.end(), aux, aux + auxLength);
            // The four-iterator mismatch stops at the shorter range, so if ours is a prefix of
            // aux, at equals ours.size(); e.g. 10 encoded bytes against 12 with the same first 10
            // gives at 10, htslib's excerpt showing bytes 10 and 11 and ours "(end)".
            const auto at = static_cast<std::size_t>(first.first - ours.begin());
            const auto excerpt = [at](const uint8_t* p, std::size_t n) {
                // At most 32 bytes, 64 hex digits, from the difference onward.
                return at < n ? Hex(p + at, std::min<std::size_t>(32, n - at)) : std::string{"(end)"};
            };
            std::cout << "differs " << count << ' ' << record.Name() << " at byte " << at << " of "
                      << auxLength << '\n'
                      << "htslib  " << excerpt(aux, auxLength) << '\n'
                      << "encoded " << excerpt(ours.data(), ours.size()) << '\n';
            return 1;
        }
    }
    std::cout << "ok " << count << '\n';
    return 0;
}

// Prints the aux bytes of the given fields, in the order given, in hex.
int TagEncode(const Probe::Args& args)
{
    std::vector<uint8_t> bytes;
    for (const auto& arg : args) {
        // Split at the first '=', so the value part may itself contain '='.
        const auto eq = arg.find('=');
        if (eq == std::string::npos) throw std::invalid_argument{"expected NAME=TYPE:VALUE, got '" + arg + "'"};
        const std::string name = arg.substr(0, eq);
        if (name.size() != 2) throw std::invalid_argument{"malformatted tag name: " + name};
        const Tag tag = ParseTypedValue(arg.substr(eq + 1));
        const std::vector<uint8_t> value = TagCodec::EncodeValue(tag);
        // Each tag is laid out as two name bytes, one type-code byte from TagCodec, then the
        // encoded value; no arguments print an empty line.
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(TagCodec::TypeCode(tag));
        bytes.insert(bytes.end(), value.begin(), value.end());
    }
    std::cout << Hex(bytes) << '\n';
    return 0;
}

}  // namespace

PROBE_COMMAND("tags-roundtrip", "BAM", TagsRoundtrip);
PROBE_COMMAND("tag-encode", "NAME=TYPE:VALUE ...", TagEncode);
