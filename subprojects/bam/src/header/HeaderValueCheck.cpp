/*
 * Implements the separator checks that the header record setters run before storing a value. Each
 * public check passes its own set of forbidden characters to one helper, which throws
 * std::invalid_argument tagged with the caller's name. The assign helpers check first and move
 * only afterwards, so a refused value leaves the target field untouched.
 */
#include "HeaderValueCheck.h"

#include <stdexcept>
#include <utility>

namespace Quorin {
namespace BAM {
namespace internal {
namespace {

void Refuse(const char* where, const std::string& value, const char* forbidden, const char* what)
{
    // The message quotes the whole value as given, so a refused "a\tb" appears with its raw tab
    // inside the quotes.
    if (value.find_first_of(forbidden) != std::string::npos)
        throw std::invalid_argument{std::string{"["} + where + "] value must not hold " + what +
                                    ": \"" + value + '"'};
}

}  // namespace

void CheckHeaderValue(const char* where, const std::string& value)
{
    Refuse(where, value, "\t\r\n", "a tab or a line end");
}

void CheckCommentValue(const char* where, const std::string& value)
{
    Refuse(where, value, "\r\n", "a line end");
}

void CheckDescriptionValue(const char* where, const std::string& value)
{
    Refuse(where, value, "\t\r\n;", "a tab, a line end or ';'");
}

void AssignHeaderValue(const char* where, std::string& field, std::string value)
{
    CheckHeaderValue(where, value);
    field = std::move(value);
}

void AssignDescriptionValue(const char* where, std::string& field, std::string value)
{
    CheckDescriptionValue(where, value);
    field = std::move(value);
}

void CheckCustomTags(const char* where, const std::map<std::string, std::string>& tags,
                     std::initializer_list<std::string> recordTags)
{
    for (const auto& [tag, value] : tags) {
        // A two-character key holding ':' or a separator, such as "X:", fails here, as does any
        // key of another length, such as "ABC".
        const bool wellFormed = tag.size() == 2 && tag.find_first_of("\t\r\n:") == std::string::npos;
        bool named = false;
        for (const auto& own : recordTags)
            named = named || tag == own;
        if (!wellFormed || named)
            throw std::invalid_argument{std::string{"["} + where + "] not usable as a custom tag: \"" +
                                        tag + '"'};
        // Entries are checked in std::map key order, so the first bad entry decides which message
        // is thrown; the shown callers store nothing until the whole map passes.
        CheckHeaderValue(where, value);
    }
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
