#pragma once

// Builds BamRecords from SAM text through htslib's own parser, so that the
// tests see records exactly as a file written by samtools would give them.

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <htslib/kstring.h>
#include <htslib/sam.h>

#include "quorin/bam/header/BamHeader.h"
#include "quorin/bam/record/BamRecord.h"

namespace RecordTest {

// Read groups: a0000001 subreads of movie m1 with coded frames, a0000002
// subreads of movie m2 with raw frames, c0000001 CCS reads, d0000001
// transcripts.
inline const std::string& Header()
{
    static const std::string text =
        "@HD\tVN:1.6\tSO:unknown\n"
        "@SQ\tSN:ref1\tLN:100000\n"
        "@SQ\tSN:ref2\tLN:100000\n"
        "@RG\tID:a0000001\tPL:QUORIN\tDS:READTYPE=SUBREAD;Ipd:CodecV1=ip;PulseWidth:CodecV1=pw\t"
        "PU:m1\n"
        "@RG\tID:a0000002\tPL:QUORIN\tDS:READTYPE=SUBREAD;Ipd:Frames=ip;PulseWidth:Frames=pw\t"
        "PU:m2\n"
        "@RG\tID:c0000001\tPL:QUORIN\tDS:READTYPE=CCS\tPU:m3\n"
        "@RG\tID:d0000001\tPL:QUORIN\tDS:READTYPE=TRANSCRIPT\tPU:m4\n";
    return text;
}

struct HeaderDeleter
{
    void operator()(sam_hdr_t* h) const { sam_hdr_destroy(h); }
};

// One SAM line (fields separated by tabs) as a record carrying `header`.
inline Quorin::BAM::BamRecord FromSam(const std::string& line,
                                      const std::string& header = Header())
{
    std::unique_ptr<sam_hdr_t, HeaderDeleter> hdr{sam_hdr_parse(header.size(), header.c_str())};
    if (!hdr)
        throw std::runtime_error{"test header does not parse"};
    Quorin::BAM::BamRecord record{Quorin::BAM::BamHeader{header}};
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    kstring_t ks{line.size(), text.size(), text.data()};
    if (sam_parse1(&ks, hdr.get(), record.Impl().RawData().get()) < 0)
        throw std::runtime_error{"test SAM line does not parse: " + line};
    record.Impl().RebuildTagOffsets();
    return record;
}

// The record as SAM text, as htslib formats it.
inline std::string ToSam(const Quorin::BAM::BamRecord& record,
                         const std::string& header = Header())
{
    std::unique_ptr<sam_hdr_t, HeaderDeleter> hdr{sam_hdr_parse(header.size(), header.c_str())};
    kstring_t ks{0, 0, nullptr};
    if (sam_format1(hdr.get(), record.Impl().RawData().get(), &ks) < 0) {
        free(ks.s);
        throw std::runtime_error{"record does not format"};
    }
    std::string result(ks.s, ks.l);
    free(ks.s);
    return result;
}

// Field `index` (from 0) of a SAM line.
inline std::string SamField(const std::string& line, size_t index)
{
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        start = line.find('\t', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    const size_t end = line.find('\t', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace RecordTest
