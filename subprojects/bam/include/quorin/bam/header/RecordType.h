#pragma once

#include <string>

namespace Quorin {
namespace BAM {

// The kinds of read record a read group can declare.
enum class RecordType
{
    ZMW = 0,
    HQREGION = 1,
    SUBREAD = 2,
    CCS = 3,
    SCRAP = 4,
    UNKNOWN = 5,
    TRANSCRIPT = 6
};

// The read-type texts of a read group's description.
namespace ReadTypeText {
extern const std::string ZMW;
extern const std::string POLYMERASE;
extern const std::string HQREGION;
extern const std::string SUBREAD;
extern const std::string CCS;
extern const std::string SCRAP;
extern const std::string UNKNOWN;
extern const std::string TRANSCRIPT;
}  // namespace ReadTypeText

// The record type a read-type text selects, compared exactly and
// case-sensitively; unknown texts (and "") give UNKNOWN.
RecordType RecordTypeFromReadType(const std::string& readType);

}  // namespace BAM
}  // namespace Quorin
