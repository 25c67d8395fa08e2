#pragma once

#include <cstdint>

namespace Quorin {
namespace BAM {

/// The XML schemas (one namespace each) that dataset documents draw their
/// elements from. NONE marks plain elements without a schema of their own.
enum class XsdSchema : int32_t
{
    NONE = 0,
    AUTOMATION_CONSTRAINTS = 1,
    BASE_DATA_MODEL = 2,
    COLLECTION_METADATA = 3,
    COMMON_MESSAGES = 4,
    DATA_MODEL = 5,
    DATA_STORE = 6,
    DATASETS = 7,
    DECLARED_DATA = 8,
    PART_NUMBERS = 9,
    PRIMARY_METRICS = 10,
    REAGENT_KIT = 11,
    RIGHTS_AND_ROLES = 12,
    SAMPLE_INFO = 13,
    SEEDING_DATA = 14
};

}  // namespace BAM
}  // namespace Quorin
