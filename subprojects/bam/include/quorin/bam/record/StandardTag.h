#pragma once

#include <string>

namespace Quorin {
namespace BAM {

// Tags the record code knows by name. The value is the row of the standard
// tag table; QUAL and SEQ stand for the record's own fields and have the
// blank label "  ".
enum class StandardTag
{
    PV = 0,
    PT,
    BQ,
    BC,
    CX,
    DQ,
    DT,
    ZM,
    IQ,
    IP,
    PQ,
    CG,
    MQ,
    NP,
    PA,
    PS,
    PM,
    PI,
    PD,
    PC,
    PX,
    PE,
    PG,
    PW,
    QE,
    QS,
    RQ,
    RG,
    SC,
    SZ,
    SN,
    SF,
    SQ,
    ST,
    QUAL,
    SEQ
};

struct StandardTagInfo
{
    std::string label;  // two characters, case-sensitive
    bool isPulse;       // one value per called pulse rather than per base
};

// Table lookup; a value outside the table throws std::out_of_range.
const StandardTagInfo& LookupStandardTag(StandardTag tag);

// Shorthands for the two fields.
inline const std::string& StandardTagLabel(StandardTag tag) { return LookupStandardTag(tag).label; }
inline bool IsPerPulseTag(StandardTag tag) { return LookupStandardTag(tag).isPulse; }

}  // namespace BAM
}  // namespace Quorin
