#pragma once

// Small helpers shared by the BamRecord source files.

#include <string>

#include <htslib/sam.h>

#include "quorin/bam/BamRecord.h"
#include "quorin/bam/BamRecordImpl.h"
#include "quorin/bam/StandardTag.h"
#include "quorin/bam/Tag.h"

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
