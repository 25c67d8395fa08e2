#pragma once

#include <map>
#include <string>

namespace Quorin {
namespace BAM {

/// One @PG line of a SAM/BAM header: a program that made or processed the file.
class ProgramRecord
{
public:
    ProgramRecord() = default;
    /// Throws std::invalid_argument when the ID holds a tab or a line end.
    explicit ProgramRecord(std::string id);

    /// Parses one whole "@PG" line (prefix and its tab included, no line end).
    /// Throws std::out_of_range for a line shorter than four characters or a
    /// field shorter than three.
    static ProgramRecord FromSamText(const std::string& line);

    /// The "@PG" line without a line end: ID always, then PN, VN, DS, PP, CL
    /// when not empty, then the custom tags in ascending tag order.
    std::string ToSamText() const;

    const std::string& CommandLine() const { return commandLine_; }
    const std::string& Description() const { return description_; }
    const std::string& Id() const { return id_; }
    const std::string& Name() const { return name_; }
    const std::string& PreviousProgramId() const { return previousProgramId_; }
    const std::string& Version() const { return version_; }
    const std::map<std::string, std::string>& CustomTags() const { return customTags_; }

    // Setters refuse values holding a tab or a line end (std::invalid_argument).
    ProgramRecord& SetCommandLine(std::string commandLine);
    ProgramRecord& SetDescription(std::string description);
    ProgramRecord& SetId(std::string id);
    ProgramRecord& SetName(std::string name);
    ProgramRecord& SetPreviousProgramId(std::string id);
    ProgramRecord& SetVersion(std::string version);
    ProgramRecord& SetCustomTags(std::map<std::string, std::string> tags);

    friend bool operator==(const ProgramRecord& a, const ProgramRecord& b);
    friend bool operator!=(const ProgramRecord& a, const ProgramRecord& b) { return !(a == b); }

private:
    std::string commandLine_;
    std::string description_;
    std::string id_;
    std::string name_;
    std::string previousProgramId_;
    std::string version_;
    std::map<std::string, std::string> customTags_;
};

}  // namespace BAM
}  // namespace Quorin
