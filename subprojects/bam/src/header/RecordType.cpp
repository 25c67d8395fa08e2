#include "quorin/bam/header/RecordType.h"

namespace Quorin {
namespace BAM {

namespace ReadTypeText {
const std::string ZMW{"ZMW"};
const std::string POLYMERASE{"POLYMERASE"};
const std::string HQREGION{"HQREGION"};
const std::string SUBREAD{"SUBREAD"};
const std::string CCS{"CCS"};
const std::string SCRAP{"SCRAP"};
const std::string UNKNOWN{"UNKNOWN"};
const std::string TRANSCRIPT{"TRANSCRIPT"};
}  // namespace ReadTypeText

RecordType RecordTypeFromReadType(const std::string& readType)
{
    // Literals rather than the constants above: callers may run during
    // static initialisation of other files.
    if (readType == "ZMW" || readType == "POLYMERASE") return RecordType::ZMW;
    if (readType == "HQREGION") return RecordType::HQREGION;
    if (readType == "SUBREAD") return RecordType::SUBREAD;
    if (readType == "CCS") return RecordType::CCS;
    if (readType == "SCRAP") return RecordType::SCRAP;
    if (readType == "TRANSCRIPT") return RecordType::TRANSCRIPT;
    return RecordType::UNKNOWN;
}

}  // namespace BAM
}  // namespace Quorin
