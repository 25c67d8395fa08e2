/*
 * Holds a @PG header record. FromSamText fills fields straight from a parsed line without the
 * setters' checks, while each setter refuses tabs and line ends before storing its value.
 * ToSamText writes the fields back in a fixed order, so a record read and rewritten may come out
 * with its fields reordered. Tags the record does not know are kept in customTags_ on reading and
 * emitted last, and SetCustomTags refuses keys that clash with the record's own six tags.
 */
#include "quorin/bam/header/ProgramRecord.h"

#include <utility>

#include "HeaderValueCheck.h"
#include "SamHeaderLine.h"
#include "FormatSamTag.h"

namespace Quorin {
namespace BAM {
namespace {

const std::string TagId{"ID"};
const std::string TagCommandLine{"CL"};
const std::string TagDescription{"DS"};
const std::string TagName{"PN"};
const std::string TagPreviousProgramId{"PP"};
const std::string TagVersion{"VN"};

}  // namespace

// Going through SetId means an ID holding a tab or line end throws from the constructor.
ProgramRecord::ProgramRecord(std::string id) { SetId(std::move(id)); }

ProgramRecord ProgramRecord::FromSamText(const std::string& line)
{
    ProgramRecord record;
    // A repeated tag overwrites the earlier value, for known and custom tags alike, so the last
    // occurrence in the line wins.
    internal::ForEachSamField(line, [&record](const std::string& tag, std::string value) {
        if (tag == TagId)
            record.id_ = std::move(value);
        else if (tag == TagCommandLine)
            record.commandLine_ = std::move(value);
        else if (tag == TagDescription)
            record.description_ = std::move(value);
        else if (tag == TagName)
            record.name_ = std::move(value);
        else if (tag == TagPreviousProgramId)
            record.previousProgramId_ = std::move(value);
        else if (tag == TagVersion)
            record.version_ = std::move(value);
        else
            record.customTags_[tag] = std::move(value);
    });
    return record;
}

std::string ProgramRecord::ToSamText() const
{
    // ID is always written, even when empty; the optional fields below are skipped when empty, so
    // an empty version leaves no "\tVN:" field.
    std::string line = "@PG" + FormatSamTag(TagId, id_);
    const std::pair<const std::string*, const std::string*> optional[] = {
        {&TagName, &name_},
        {&TagVersion, &version_},
        {&TagDescription, &description_},
        {&TagPreviousProgramId, &previousProgramId_},
        {&TagCommandLine, &commandLine_}};
    for (const auto& [tag, value] : optional)
        if (!value->empty()) line += FormatSamTag(*tag, *value);
    // Custom tags come out in std::map key order, after all the known tags.
    for (const auto& [tag, value] : customTags_)
        line += FormatSamTag(tag, value);
    return line;
}

ProgramRecord& ProgramRecord::SetCommandLine(std::string commandLine)
{
    internal::AssignHeaderValue("Quorin::BAM::ProgramRecord::SetCommandLine", commandLine_,
                                std::move(commandLine));
    return *this;
}

ProgramRecord& ProgramRecord::SetDescription(std::string description)
{
    internal::AssignHeaderValue("Quorin::BAM::ProgramRecord::SetDescription", description_,
                                std::move(description));
    return *this;
}

ProgramRecord& ProgramRecord::SetId(std::string id)
{
    internal::AssignHeaderValue("Quorin::BAM::ProgramRecord::SetId", id_, std::move(id));
    return *this;
}

ProgramRecord& ProgramRecord::SetName(std::string name)
{
    internal::AssignHeaderValue("Quorin::BAM::ProgramRecord::SetName", name_, std::move(name));
    return *this;
}

ProgramRecord& ProgramRecord::SetPreviousProgramId(std::string id)
{
    internal::AssignHeaderValue("Quorin::BAM::ProgramRecord::SetPreviousProgramId",
                                previousProgramId_, std::move(id));
    return *this;
}

ProgramRecord& ProgramRecord::SetVersion(std::string version)
{
    internal::AssignHeaderValue("Quorin::BAM::ProgramRecord::SetVersion", version_, std::move(version));
    return *this;
}

ProgramRecord& ProgramRecord::SetCustomTags(std::map<std::string, std::string> tags)
{
    // The own tags are listed so that, for example, a custom "PN" is refused instead of producing
    // a second PN field.
    internal::CheckCustomTags("Quorin::BAM::ProgramRecord::SetCustomTags", tags,
                              {TagId, TagCommandLine, TagDescription, TagName, TagPreviousProgramId, TagVersion});
    customTags_ = std::move(tags);
    return *this;
}

bool operator==(const ProgramRecord& a, const ProgramRecord& b)
{
    // Every stored field, custom tags included, takes part in equality.
    return a.commandLine_ == b.commandLine_ && a.description_ == b.description_ && a.id_ == b.id_ &&
           a.name_ == b.name_ && a.previousProgramId_ == b.previousProgramId_ &&
           a.version_ == b.version_ && a.customTags_ == b.customTags_;
}

}  // namespace BAM
}  // namespace Quorin
