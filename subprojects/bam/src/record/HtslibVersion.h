#pragma once

#include <string>

namespace Quorin {
namespace BAM {

// Whether the htslib in use stores CIGARs of more than 65535 operations
// itself (1.7 and later). Set once from hts_version() before main runs;
// nothing in the system changes it afterwards (tests may, to reach the
// placeholder path that older htslib needs).
extern bool HtslibHandlesLongCigar;

// Judges an htslib version text such as "1.16" or "1.6-3": true for 1.7 and
// later. Throws std::runtime_error "invalid htslib version format: <text>"
// when the text has no '.' before its first '-', and the std::stoi errors
// when the major or minor part is no number.
bool HtslibVersionCheck(const std::string& versionText);

}  // namespace BAM
}  // namespace Quorin
