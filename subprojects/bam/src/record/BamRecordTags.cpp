// Presence tests, scalar getters and setters of the standard tags of
// BamRecord. Feature getters live with the feature pipeline.

#include "quorin/bam/record/BamRecord.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <boost/numeric/conversion/cast.hpp>
#include <boost/variant/get.hpp>

#include "quorin/bam/record/FrameEncoding.h"
#include "PhotonEncoding.h"

#include "BamRecordSupport.h"

namespace Quorin {
namespace BAM {

using internal::HasTagValue;
using internal::SetOrAddTag;

namespace {

// CODED storage replaces the frames with EncodeFrames' output. Any other storage keeps the raw
// uint16 array.
Tag FramesTag(const std::vector<uint16_t>& frames, FrameStorage storage)
{
    if (storage == FrameStorage::CODED)
        return Tag{EncodeFrames(frames)};
    return Tag{frames};
}

}  // namespace

// ---- barcodes ----

bool BamRecord::HasBarcodeQuality() const { return impl_.HasTag(StandardTag::BQ); }

// A missing or empty BQ tag reads as 0 rather than throwing.
uint8_t BamRecord::BarcodeQuality() const
{
    const Tag bq = impl_.TagValue(StandardTag::BQ);
    if (bq.IsEmpty())
        return 0;
    return bq.AsUInt8();
}

BamRecord& BamRecord::SetBarcodeQuality(uint8_t quality)
{
    SetOrAddTag(impl_, StandardTag::BQ, Tag{quality});
    return *this;
}

bool BamRecord::HasBarcodes() const { return impl_.HasTag(StandardTag::BC); }

// Only a uint16 array of exactly two values is accepted. boost::numeric_cast throws
// bad_numeric_cast for stored values above 32767, for example 40000.
std::pair<int16_t, int16_t> BamRecord::Barcodes() const
{
    const Tag bc = impl_.TagValue(StandardTag::BC);
    if (bc.IsEmpty())
        throw std::runtime_error{"barcode tag (bc) was requested but is missing"};
    if (bc.Kind() != TagKind::UINT16_ARRAY || bc.GetUInt16Array().size() != 2)
        throw std::runtime_error{
            "barcode tag (bc) is malformed: should be a uint16_t array of size==2."};
    const std::vector<uint16_t> values = bc.GetUInt16Array();
    return {boost::numeric_cast<int16_t>(values[0]), boost::numeric_cast<int16_t>(values[1])};
}

// Each call re-reads and re-validates the whole bc tag, so it throws under the same conditions as
// Barcodes().
int16_t BamRecord::BarcodeForward() const { return Barcodes().first; }

int16_t BamRecord::BarcodeReverse() const { return Barcodes().second; }

BamRecord& BamRecord::SetBarcodes(const std::pair<int16_t, int16_t>& barcodes)
{
    // Negative barcodes such as -1 make boost::numeric_cast throw instead of wrapping to 65535.
    const auto forward = boost::numeric_cast<uint16_t>(barcodes.first);
    const auto reverse = boost::numeric_cast<uint16_t>(barcodes.second);
    SetOrAddTag(impl_, StandardTag::BC, Tag{std::vector<uint16_t>{forward, reverse}});
    return *this;
}

// ---- scalar tags ----

bool BamRecord::HasLocalContextFlags() const { return impl_.HasTag(StandardTag::CX); }

uint8_t BamRecord::LocalContextFlags() const
{
    return impl_.TagValue(StandardTag::CX).AsUInt8();
}

BamRecord& BamRecord::SetLocalContextFlags(uint8_t flags)
{
    SetOrAddTag(impl_, StandardTag::CX, Tag{flags});
    return *this;
}

// Unlike most Has* methods here, this requires the tag to decode to a value, not just to be
// present.
bool BamRecord::HasReadAccuracy() const { return HasTagValue(impl_, StandardTag::RQ); }

float BamRecord::ReadAccuracy() const
{
    // The result is clamped to [0, 1], so -0.2 gives 0 and 1.3 gives 1. A NaN fails both
    // comparisons and is returned unchanged.
    const float accuracy = impl_.TagValue(StandardTag::RQ).GetFloat();
    if (accuracy < 0.0f)
        return 0.0f;
    if (accuracy > 1.0f)
        return 1.0f;
    return accuracy;
}

BamRecord& BamRecord::SetReadAccuracy(float accuracy)
{
    SetOrAddTag(impl_, StandardTag::RQ, Tag{accuracy});
    return *this;
}

bool BamRecord::HasNp() const { return impl_.HasTag(StandardTag::NP); }

int32_t BamRecord::Np() const { return impl_.TagValue(StandardTag::NP).AsInt32(); }

BamRecord& BamRecord::SetNp(int32_t numPasses)
{
    SetOrAddTag(impl_, StandardTag::NP, Tag{numPasses});
    return *this;
}

bool BamRecord::HasSc() const { return HasTagValue(impl_, StandardTag::SC); }

ScTagCode BamRecord::Sc() const
{
    // The stored integer is read as one byte and mapped to a code through its character value.
    const auto c = static_cast<char>(impl_.TagValue(StandardTag::SC).AsUInt8());
    return ScTagCodeFromChar(c);
}

BamRecord& BamRecord::SetSc(ScTagCode code)
{
    // The enum overload stores a uint8_t, while the char overload below stores an int32_t. The
    // getter reads either through AsUInt8.
    SetOrAddTag(impl_, StandardTag::SC, Tag{static_cast<uint8_t>(code)});
    return *this;
}

BamRecord& BamRecord::SetSc(char code)
{
    SetOrAddTag(impl_, StandardTag::SC, Tag{static_cast<int32_t>(code)});
    return *this;
}

bool BamRecord::HasSz() const { return HasTagValue(impl_, StandardTag::SZ); }

SzTagCode BamRecord::Sz() const
{
    // This follows the same byte-to-character-to-code path as Sc().
    const auto c = static_cast<char>(impl_.TagValue(StandardTag::SZ).AsUInt8());
    return SzTagCodeFromChar(c);
}

BamRecord& BamRecord::SetSz(SzTagCode code)
{
    SetOrAddTag(impl_, StandardTag::SZ, Tag{static_cast<uint8_t>(code)});
    return *this;
}

BamRecord& BamRecord::SetSz(char code)
{
    SetOrAddTag(impl_, StandardTag::SZ, Tag{static_cast<int32_t>(code)});
    return *this;
}

bool BamRecord::HasSignalToNoise() const { return impl_.HasTag(StandardTag::SN); }

// The SN tag is returned as a float array, one element per value stored.
std::vector<float> BamRecord::SignalToNoise() const
{
    return impl_.TagValue(StandardTag::SN).GetFloatArray();
}

BamRecord& BamRecord::SetSignalToNoise(const std::vector<float>& snr)
{
    SetOrAddTag(impl_, StandardTag::SN, Tag{snr});
    return *this;
}

// ---- presence tests of the feature tags ----

bool BamRecord::HasDt() const { return impl_.HasTag(StandardTag::DT); }
bool BamRecord::HasSt() const { return impl_.HasTag(StandardTag::ST); }
bool BamRecord::HasDq() const { return impl_.HasTag(StandardTag::DQ); }
bool BamRecord::HasIq() const { return impl_.HasTag(StandardTag::IQ); }
bool BamRecord::HasMq() const { return impl_.HasTag(StandardTag::MQ); }
bool BamRecord::HasSq() const { return impl_.HasTag(StandardTag::SQ); }
bool BamRecord::HasIpd() const { return impl_.HasTag(StandardTag::IP); }
// HasIPD is an alias that answers exactly as HasIpd.
bool BamRecord::HasIPD() const { return HasIpd(); }
bool BamRecord::HasPulseWidth() const { return impl_.HasTag(StandardTag::PW); }
bool BamRecord::HasPt() const { return impl_.HasTag(StandardTag::PT); }
// Like HasReadAccuracy, this requires a decodable value, not only a present PC tag.
bool BamRecord::HasPc() const { return HasTagValue(impl_, StandardTag::PC); }
bool BamRecord::HasPv() const { return impl_.HasTag(StandardTag::PV); }
bool BamRecord::HasPq() const { return impl_.HasTag(StandardTag::PQ); }
bool BamRecord::HasPg() const { return impl_.HasTag(StandardTag::PG); }
bool BamRecord::HasPa() const { return impl_.HasTag(StandardTag::PA); }
bool BamRecord::HasPm() const { return impl_.HasTag(StandardTag::PM); }
bool BamRecord::HasPs() const { return impl_.HasTag(StandardTag::PS); }
bool BamRecord::HasPi() const { return impl_.HasTag(StandardTag::PI); }
bool BamRecord::HasPd() const { return impl_.HasTag(StandardTag::PD); }
bool BamRecord::HasPx() const { return impl_.HasTag(StandardTag::PX); }
bool BamRecord::HasSf() const { return impl_.HasTag(StandardTag::SF); }
bool BamRecord::HasPe() const { return impl_.HasTag(StandardTag::PE); }

// ---- setters of the feature tags ----

#define QUORIN_TEXT_SETTER(Name, TagName)                                 \
    BamRecord& BamRecord::Name(const std::string& text)                   \
    {                                                                     \
        SetOrAddTag(impl_, StandardTag::TagName, Tag{text});              \
        return *this;                                                     \
    }

// Quality values are stored as text with 33 added to each value, so 30 becomes character code 63.
#define QUORIN_QUALITY_SETTER(Name, TagName)                                      \
    BamRecord& BamRecord::Name(const QualityList& qualities)                      \
    {                                                                             \
        SetOrAddTag(impl_, StandardTag::TagName, Tag{internal::QualityText(qualities)}); \
        return *this;                                                             \
    }

// The storage argument chooses between encoded and raw frames through FramesTag.
#define QUORIN_FRAME_SETTER(Name, TagName)                                                    \
    BamRecord& BamRecord::Name(const std::vector<uint16_t>& frames, FrameStorage storage)     \
    {                                                                                         \
        SetOrAddTag(impl_, StandardTag::TagName, FramesTag(frames, storage));                 \
        return *this;                                                                         \
    }

// The float overload encodes through EncodePhotons, then delegates to the integer overload, which
// stores the array unchanged.
#define QUORIN_PHOTON_SETTERS(Name, TagName)                                       \
    BamRecord& BamRecord::Name(const std::vector<uint16_t>& photons)               \
    {                                                                              \
        SetOrAddTag(impl_, StandardTag::TagName, Tag{photons});                    \
        return *this;                                                              \
    }                                                                              \
    BamRecord& BamRecord::Name(const std::vector<float>& photons)                  \
    {                                                                              \
        return Name(EncodePhotons(photons));                                     \
    }

// Each expansion defines one setter, or a pair for photons. The #undef lines below keep these
// macros from leaking past this file.
QUORIN_TEXT_SETTER(SetDt, DT)
QUORIN_TEXT_SETTER(SetSt, ST)
QUORIN_TEXT_SETTER(SetPt, PT)

QUORIN_QUALITY_SETTER(SetDq, DQ)
QUORIN_QUALITY_SETTER(SetIq, IQ)
QUORIN_QUALITY_SETTER(SetMq, MQ)
QUORIN_QUALITY_SETTER(SetSq, SQ)
QUORIN_QUALITY_SETTER(SetPv, PV)
QUORIN_QUALITY_SETTER(SetPq, PQ)
QUORIN_QUALITY_SETTER(SetPg, PG)

QUORIN_FRAME_SETTER(SetIpd, IP)
QUORIN_FRAME_SETTER(SetPulseWidth, PW)
QUORIN_FRAME_SETTER(SetPd, PD)
QUORIN_FRAME_SETTER(SetPx, PX)

QUORIN_PHOTON_SETTERS(SetPa, PA)
QUORIN_PHOTON_SETTERS(SetPm, PM)
QUORIN_PHOTON_SETTERS(SetPs, PS)
QUORIN_PHOTON_SETTERS(SetPi, PI)

#undef QUORIN_TEXT_SETTER
#undef QUORIN_QUALITY_SETTER
#undef QUORIN_FRAME_SETTER
#undef QUORIN_PHOTON_SETTERS

BamRecord& BamRecord::SetIPD(const std::vector<uint16_t>& frames, FrameStorage storage)
{
    // SetIPD is an alias that forwards both the frames and the storage choice unchanged.
    return SetIpd(frames, storage);
}

BamRecord& BamRecord::SetPc(const std::string& text)
{
    SetOrAddTag(impl_, StandardTag::PC, Tag{text});
    // The cached pulse-to-base map is dropped so the next PulseMap() call rebuilds it from the new
    // PC text instead of reusing the old one.
    p2bMap_.reset();
    return *this;
}

BamRecord& BamRecord::SetSf(const std::vector<uint32_t>& values)
{
    // The SF values are stored as a uint32 array exactly as given, replacing any earlier SF tag.
    SetOrAddTag(impl_, StandardTag::SF, Tag{values});
    return *this;
}

BamRecord& BamRecord::SetPe(const std::vector<uint8_t>& codes)
{
    // The PE codes are stored as a uint8 array exactly as given, replacing any earlier PE tag.
    SetOrAddTag(impl_, StandardTag::PE, Tag{codes});
    return *this;
}

}  // namespace BAM
}  // namespace Quorin
