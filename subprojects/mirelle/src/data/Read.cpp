/*
 * Builds reads whose sequence, IPD and pulse-width vectors must have equal length, and adds a
 * strand and template span for a mapped read. A strand outside the three known values throws when
 * printed, so the mapped-read printer builds its text in a local stream first.
 */
#include <quorin/data/Read.h>

#include <sstream>
#include <stdexcept>
#include <utility>

namespace Quorin {
namespace Data {

std::ostream& operator<<(std::ostream& os, const StrandType strand)
{
    switch (strand) {
        case StrandType::FORWARD: return os << "StrandType_FORWARD, ";
        case StrandType::REVERSE: return os << "StrandType_REVERSE, ";
        case StrandType::UNMAPPED: return os << "StrandType_UNMAPPED, ";
    }
    // Reached only for a value outside the three enumerators, since each case returns.
    throw std::runtime_error("Unsupported Strand");
}

Read::Read(const std::string& name, const std::string& seq, const std::vector<uint8_t>& ipd,
           const std::vector<uint8_t>& pulseWidth, const SNR& snr, std::string chemistry)
    : Name{name}
    , Seq{seq}
    , IPD{ipd}
    , PulseWidth{pulseWidth}
    , SignalToNoise{snr}
    , Chemistry{std::move(chemistry)}
{
    // Each per-base vector needs one entry per base; a mismatch throws, naming the read.
    if (Seq.size() != IPD.size() || Seq.size() != PulseWidth.size())
        throw std::invalid_argument("Invalid Read (name=" + Name +
                                    "): features IPD/PW/seq are of mismatched length");
}

MappedRead::MappedRead(const Read& read, const StrandType strand, const size_t templateStart,
                       const size_t templateEnd, const bool anchoredStart, const bool anchoredEnd)
    : Read{read}
    , Strand{strand}
    , TemplateStart{templateStart}
    , TemplateEnd{templateEnd}
    , AnchoredStart{anchoredStart}
    , AnchoredEnd{anchoredEnd}
{}

std::ostream& operator<<(std::ostream& os, const MappedRead& mr)
{
    // Compose first so that an unsupported strand leaves the stream untouched.
    std::ostringstream text;
    // The strand text ends in ", ", so the template start follows it directly, as in
    // "StrandType_FORWARD, 0, 10".
    text << "MappedRead(Read(\"" << mr.Name << "\", \"" << mr.Seq << "\", \"" << mr.Chemistry
         << "\"), " << mr.Strand << mr.TemplateStart << ", " << mr.TemplateEnd << ", "
         << (mr.AnchoredStart ? 1 : 0) << ", " << (mr.AnchoredEnd ? 1 : 0) << ")";
    return os << text.str();
}

}  // namespace Data
}  // namespace Quorin
