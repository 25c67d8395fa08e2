#pragma once

#include <map>
#include <string>

namespace Quorin {
namespace BAM {

/// One @SQ line of a SAM/BAM header: a reference sequence. An empty text means
/// the tag is absent; the length is kept as the text it was given.
class SequenceRecord
{
public:
    SequenceRecord() = default;
    /// Throws std::invalid_argument when a value holds a tab or a line end.
    SequenceRecord(std::string name, std::string length);

    /// Parses one whole "@SQ" line (prefix and its tab included, no line end).
    /// Nothing is validated; throws std::out_of_range for a line shorter than
    /// four characters or a field shorter than three.
    static SequenceRecord FromSamLine(const std::string& line);

    /// The "@SQ" line without a line end: SN always, then LN, AS, M5, SP, UR
    /// when not empty, then the custom tags in ascending tag order.
    std::string ToSamLine() const;

    /// True when the name is not empty and the length, read like atol(), lies
    /// in 0..2^31-1.
    bool IsValid() const;

    const std::string& Name() const { return name_; }
    const std::string& Length() const { return length_; }
    const std::string& AssemblyId() const { return assemblyId_; }
    const std::string& Checksum() const { return checksum_; }
    const std::string& Species() const { return species_; }
    const std::string& Uri() const { return uri_; }
    const std::map<std::string, std::string>& CustomTags() const { return customTags_; }

    // Setters refuse values holding a tab or a line end (std::invalid_argument).
    SequenceRecord& SetName(std::string name);
    SequenceRecord& SetLength(std::string length);
    SequenceRecord& SetAssemblyId(std::string assemblyId);
    SequenceRecord& SetChecksum(std::string checksum);
    SequenceRecord& SetSpecies(std::string species);
    SequenceRecord& SetUri(std::string uri);
    SequenceRecord& SetCustomTags(std::map<std::string, std::string> tags);

    friend bool operator==(const SequenceRecord& a, const SequenceRecord& b);
    friend bool operator!=(const SequenceRecord& a, const SequenceRecord& b) { return !(a == b); }

private:
    std::string name_;
    std::string length_;
    std::string assemblyId_;
    std::string checksum_;
    std::string species_;
    std::string uri_;
    std::map<std::string, std::string> customTags_;
};

}  // namespace BAM
}  // namespace Quorin
