#pragma once

// SAM text of unaligned subreads with the tags the read sets read, for BAM
// fixtures that samtools writes at test time.

#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ReadSetTest {

struct SubreadSpec
{
    std::string movie = "m1";
    int32_t hole = 0;
    int32_t qs = 0;
    std::string sequence;
    std::vector<float> snr{8, 8, 8, 8};  // empty: no 'sn' tag
    float accuracy = 0.9f;
    int cx = 0x3;
    std::optional<std::pair<int, int>> barcodes;
    std::optional<int> barcodeQuality;
    std::vector<uint16_t> ipd;  // raw frame counts; empty: no 'ip' tag
    std::vector<uint16_t> pw;   // empty: no 'pw' tag

    std::string Name() const
    {
        return movie + "/" + std::to_string(hole) + "/" + std::to_string(qs) + "_" +
               std::to_string(qs + static_cast<int32_t>(sequence.size()));
    }
};

// One read group per movie; its id is eight hex digits made from the
// movie's position in `movies`.
inline std::string SubreadSam(const std::vector<std::string>& movies,
                              const std::vector<SubreadSpec>& reads)
{
    std::map<std::string, std::string> ids;
    std::ostringstream sam;
    sam << "@HD\tVN:1.6\tSO:unknown\tqr:3.0.5\n";
    for (const std::string& movie : movies) {
        const std::string id = "5eed00" + std::to_string(10 + ids.size());
        ids[movie] = id;
        sam << "@RG\tID:" << id << "\tPL:QUORIN\tDS:READTYPE=SUBREAD;"
            << "BINDINGKIT=201-100-004;SEQUENCINGKIT=202-100-007;BASECALLERVERSION=4.0.1"
            << "\tPU:" << movie << "\n";
    }
    for (const SubreadSpec& r : reads) {
        sam << r.Name() << "\t4\t*\t0\t255\t*\t*\t0\t0\t" << r.sequence << "\t*"
            << "\tRG:Z:" << ids.at(r.movie) << "\tzm:i:" << r.hole << "\tqs:i:" << r.qs
            << "\tqe:i:" << r.qs + static_cast<int32_t>(r.sequence.size())
            << "\trq:f:" << r.accuracy << "\tcx:i:" << r.cx;
        if (!r.snr.empty()) {
            sam << "\tsn:B:f";
            for (const float v : r.snr)
                sam << "," << v;
        }
        if (r.barcodes)
            sam << "\tbc:B:S," << r.barcodes->first << "," << r.barcodes->second;
        if (r.barcodeQuality) sam << "\tbq:i:" << *r.barcodeQuality;
        if (!r.ipd.empty()) {
            sam << "\tip:B:S";
            for (const uint16_t v : r.ipd)
                sam << "," << v;
        }
        if (!r.pw.empty()) {
            sam << "\tpw:B:S";
            for (const uint16_t v : r.pw)
                sam << "," << v;
        }
        sam << "\n";
    }
    return sam.str();
}

}  // namespace ReadSetTest
