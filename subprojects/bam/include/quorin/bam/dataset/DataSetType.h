#pragma once

#include <cstdint>

namespace Quorin {
namespace BAM {

/// The root element types of a dataset; DataSetDocument::TypeName gives each
/// one's element name.
enum class DataSetType : int32_t
{
    GENERIC = 0,
    ALIGNMENT = 1,
    BARCODE = 2,
    CONSENSUS_ALIGNMENT = 3,
    CONSENSUS_READ = 4,
    CONTIG = 5,
    HDF_SUBREAD = 6,
    REFERENCE = 7,
    SUBREAD = 8,
    TRANSCRIPT = 9
};

}  // namespace BAM
}  // namespace Quorin
