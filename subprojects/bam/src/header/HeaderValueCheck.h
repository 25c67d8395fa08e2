#pragma once

#include <initializer_list>
#include <map>
#include <string>

namespace Quorin {
namespace BAM {
namespace internal {

// Values handed to the header records through their setters end up inside one
// tab-separated header line (and description values inside one ';'-separated
// list). A value holding a separator would silently add or cut fields, so the
// setters refuse it with std::invalid_argument naming `where`.

/// Refuses tabs and line ends.
void CheckHeaderValue(const char* where, const std::string& value);

/// Refuses line ends only (a @CO comment may hold tabs).
void CheckCommentValue(const char* where, const std::string& value);

/// Refuses tabs, line ends and ';'.
void CheckDescriptionValue(const char* where, const std::string& value);

/// `field` = `value` after CheckHeaderValue.
void AssignHeaderValue(const char* where, std::string& field, std::string value);

/// `field` = `value` after CheckDescriptionValue.
void AssignDescriptionValue(const char* where, std::string& field, std::string value);

/// Custom tags of a header record: CheckHeaderValue on every value, and every
/// key must be two characters, neither a separator nor ':', and none of the
/// record's own tags (a second "ID" field, say, would replace the ID when the
/// line is read back).
void CheckCustomTags(const char* where, const std::map<std::string, std::string>& tags,
                     std::initializer_list<std::string> recordTags);

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
