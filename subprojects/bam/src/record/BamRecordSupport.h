#pragma once

// Small helpers shared by the BamRecord source files.

#include <string>

#include <htslib/sam.h>

#include "quorin/bam/record/BamRecord.h"
#include "quorin/bam/record/BamRecordImpl.h"
#include "quorin/bam/record/StandardTag.h"
#include "quorin/bam/record/Tag.h"

#include "PulseToBaseMap.h"

namespace Quorin {
namespace BAM {
namespace internal {

inline bam1_t* RawRecord(BamRecordImpl& impl) { return impl.RawData().get(); }
inline const bam1_t* RawRecord(const BamRecordImpl& impl) { return impl.RawData().get(); }

inline const std::string& TagLabel(StandardTag tag) { return StandardTagLabel(tag); }
inline bool IsPerPulse(StandardTag tag) { return IsPerPulseTag(tag); }

// Replaces the tag when the record holds it, else appends it.
inline void SetOrAddTag(BamRecordImpl& impl, StandardTag tag, const Tag& value)
{
    if (impl.HasTag(tag))
        impl.EditTag(tag, value);
    else
        impl.AddTag(tag, value);
}

// The text form of quality values: each value plus 33.
inline std::string QualityText(const QualityList& qualities)
{
    std::string text(qualities.size(), '\0');
    for (size_t i = 0; i < qualities.size(); ++i)
        text[i] = static_cast<char>(static_cast<uint8_t>(qualities[i] + 33));
    return text;
}

// Present, and decoding to a value.
inline bool HasTagValue(const BamRecordImpl& impl, StandardTag tag)
{
    return impl.HasTag(tag) && !impl.TagValue(tag).IsEmpty();
}

// The record's cached pulse-to-base map, built on first use.
struct BamRecordFeatures
{
    static const PulseToBaseMap& Map(const BamRecord& record) { return record.PulseMap(); }
};

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
