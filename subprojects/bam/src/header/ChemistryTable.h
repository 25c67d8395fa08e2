#pragma once

#include <string>
#include <vector>

namespace Quorin {
namespace BAM {

/// One row of a sequencing-chemistry table.
struct ChemistryTableEntry
{
    std::string bindingKit;
    std::string sequencingKit;
    std::string basecallerVersion;  // "major.minor"
    std::string chemistry;
};

/// Rows in the order they were given; the first matching row wins a lookup.
using ChemistryTable = std::vector<ChemistryTableEntry>;

/// The table compiled into the library.
const ChemistryTable& BuiltInChemistryTable();

/// The mapping table of the chemistry bundle named by the environment variable
/// ZERN_CHEMISTRY_BUNDLE_DIR (its file "chemistry.xml"), or an empty table when
/// the variable is unset or empty. A directory's table is read once and kept
/// for the life of the process; a failed read is not kept and is retried by the
/// next call. Throws BundleChemistryMappingException when the file is missing
/// or unreadable. The reference stays valid until the process ends.
const ChemistryTable& BundleChemistryTable();

/// Reads one chemistry mapping file. Throws BundleChemistryMappingException.
ChemistryTable LoadChemistryMappingFile(const std::string& path);

}  // namespace BAM
}  // namespace Quorin
