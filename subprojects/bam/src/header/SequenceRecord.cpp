/*
 * Reads and writes one @SQ header line describing a reference sequence. FromSamLine splits the
 * line into tag and value fields and files each value under its known tag, keeping any other tag
 * in customTags_. ToSamLine writes the name first, then the five optional tags in a fixed order,
 * then the custom tags. The constructor and every setter pass each value through
 * internal::AssignHeaderValue with their qualified name, while FromSamLine assigns the members
 * directly. IsValid and operator== read the same seven members.
 */
#include "quorin/bam/header/SequenceRecord.h"

#include <cstdlib>
#include <utility>

#include "HeaderValueCheck.h"
#include "SamHeaderLine.h"
#include "FormatSamTag.h"

namespace Quorin {
namespace BAM {
namespace {

const std::string TagName{"SN"};
const std::string TagLength{"LN"};
const std::string TagAssemblyId{"AS"};
const std::string TagChecksum{"M5"};
const std::string TagSpecies{"SP"};
const std::string TagUri{"UR"};

}  // namespace

SequenceRecord::SequenceRecord(std::string name, std::string length)
{
    SetName(std::move(name));
    SetLength(std::move(length));
}

// When a tag appears twice the later value overwrites the earlier one. For example,
// "@SQ\tSN:chr1\tLN:100\tXY:z" gives name "chr1", length "100" and one custom tag XY = "z".
SequenceRecord SequenceRecord::FromSamLine(const std::string& line)
{
    SequenceRecord record;
    internal::ForEachSamField(line, [&record](const std::string& tag, std::string value) {
        if (tag == TagName)
            record.name_ = std::move(value);
        else if (tag == TagLength)
            record.length_ = std::move(value);
        else if (tag == TagAssemblyId)
            record.assemblyId_ = std::move(value);
        else if (tag == TagChecksum)
            record.checksum_ = std::move(value);
        else if (tag == TagSpecies)
            record.species_ = std::move(value);
        else if (tag == TagUri)
            record.uri_ = std::move(value);
        else
            record.customTags_[tag] = std::move(value);
    });
    return record;
}

std::string SequenceRecord::ToSamLine() const
{
    // The name is always written, even when empty. The optional tags are written only when
    // non-empty. Custom tags follow in std::map order, sorted by tag, so a round trip can reorder
    // them relative to the input line.
    std::string line = "@SQ" + FormatSamTag(TagName, name_);
    const std::pair<const std::string*, const std::string*> optional[] = {
        {&TagLength, &length_},   {&TagAssemblyId, &assemblyId_}, {&TagChecksum, &checksum_},
        {&TagSpecies, &species_}, {&TagUri, &uri_}};
    for (const auto& [tag, value] : optional)
        if (!value->empty()) line += FormatSamTag(*tag, *value);
    for (const auto& [tag, value] : customTags_)
        line += FormatSamTag(tag, value);
    return line;
}

bool SequenceRecord::IsValid() const
{
    // atol reads only the leading digits, so an empty or non-numeric length reads as 0 and still
    // passes. For example, "abc" gives 0 and "12kb" gives 12. The upper bound is 2^31 - 1.
    const long length = std::atol(length_.c_str());
    return !name_.empty() && length >= 0 && length <= 2147483647L;
}

SequenceRecord& SequenceRecord::SetName(std::string name)
{
    internal::AssignHeaderValue("Quorin::BAM::SequenceRecord::SetName", name_, std::move(name));
    return *this;
}

SequenceRecord& SequenceRecord::SetLength(std::string length)
{
    internal::AssignHeaderValue("Quorin::BAM::SequenceRecord::SetLength", length_, std::move(length));
    return *this;
}

SequenceRecord& SequenceRecord::SetAssemblyId(std::string assemblyId)
{
    internal::AssignHeaderValue("Quorin::BAM::SequenceRecord::SetAssemblyId", assemblyId_, std::move(assemblyId));
    return *this;
}

SequenceRecord& SequenceRecord::SetChecksum(std::string checksum)
{
    internal::AssignHeaderValue("Quorin::BAM::SequenceRecord::SetChecksum", checksum_, std::move(checksum));
    return *this;
}

SequenceRecord& SequenceRecord::SetSpecies(std::string species)
{
    internal::AssignHeaderValue("Quorin::BAM::SequenceRecord::SetSpecies", species_, std::move(species));
    return *this;
}

SequenceRecord& SequenceRecord::SetUri(std::string uri)
{
    internal::AssignHeaderValue("Quorin::BAM::SequenceRecord::SetUri", uri_, std::move(uri));
    return *this;
}

SequenceRecord& SequenceRecord::SetCustomTags(std::map<std::string, std::string> tags)
{
    // customTags_ is replaced only after CheckCustomTags returns, so the six standard tags given
    // here are the ones that check is run against.
    internal::CheckCustomTags("Quorin::BAM::SequenceRecord::SetCustomTags", tags,
                              {TagName, TagLength, TagAssemblyId, TagChecksum, TagSpecies, TagUri});
    customTags_ = std::move(tags);
    return *this;
}

bool operator==(const SequenceRecord& a, const SequenceRecord& b)
{
    // Every member is compared, including the custom tag maps, which compare independent of the
    // order in which the tags were set.
    return a.name_ == b.name_ && a.length_ == b.length_ && a.assemblyId_ == b.assemblyId_ &&
           a.checksum_ == b.checksum_ && a.species_ == b.species_ && a.uri_ == b.uri_ &&
           a.customTags_ == b.customTags_;
}

}  // namespace BAM
}  // namespace Quorin
