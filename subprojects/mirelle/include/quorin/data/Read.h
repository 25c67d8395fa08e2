#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <quorin/data/SNR.h>

namespace Quorin {
namespace Data {

// The strand on which a read lies on its template.
enum struct StrandType : uint8_t
{
    FORWARD = 0,
    REVERSE = 1,
    UNMAPPED = 2
};

// Writes "StrandType_FORWARD, " and so on; any other value throws
// std::runtime_error "Unsupported Strand".
std::ostream& operator<<(std::ostream& os, StrandType strand);

// One subread with its pulse features and the chemistry label that selects
// its consensus model.
struct Read
{
    // Throws std::invalid_argument when IPD or PulseWidth is not as long as
    // the sequence.
    Read(const std::string& name, const std::string& seq, const std::vector<uint8_t>& ipd,
         const std::vector<uint8_t>& pulseWidth, const SNR& snr, std::string chemistry);

    std::string Name;
    std::string Seq;
    std::vector<uint8_t> IPD;
    std::vector<uint8_t> PulseWidth;
    SNR SignalToNoise;
    std::string Chemistry;
};

// A read placed on a template: strand and the half-open span
// [TemplateStart, TemplateEnd) of template positions it covers. The anchors
// say that the read's start (end) is held to the span's start (end).
struct MappedRead : public Read
{
    MappedRead(const Read& read, StrandType strand, size_t templateStart, size_t templateEnd,
               bool anchoredStart = false, bool anchoredEnd = false);

    StrandType Strand;
    size_t TemplateStart;
    size_t TemplateEnd;
    bool AnchoredStart;
    bool AnchoredEnd;
};

// MappedRead(Read("name", "seq", "chemistry"), StrandType_FORWARD, 0, 10, 1, 0)
std::ostream& operator<<(std::ostream& os, const MappedRead& mr);

}  // namespace Data
}  // namespace Quorin
