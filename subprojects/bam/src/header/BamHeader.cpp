/*
 * Implements BamHeader's accessors and setters over one BamHeaderPrivate held by shared_ptr. Clone
 * is the only way shown here to get data that later changes do not share. Sequences keep their
 * added order in a vector, reached by name through an index map. Read groups and programs are maps
 * keyed by id, so their lists come out sorted by id and a repeated id replaces the earlier record.
 * Each setter returns *this so calls can be chained.
 */
#include "quorin/bam/header/BamHeader.h"

#include <stdexcept>
#include <utility>

#include "BamHeaderPrivate.h"
#include "HeaderValueCheck.h"

namespace Quorin {
namespace BAM {
namespace internal {

// The name is read before the record is moved away. Its position is the vector size minus one
// after the push, so the third sequence added gets index 2.
void BamHeaderPrivate::AddSequence(SequenceRecord sequence)
{
    const std::string name = sequence.Name();
    sequences.push_back(std::move(sequence));
    sequenceIndex[name] = static_cast<int32_t>(sequences.size() - 1);
}

}  // namespace internal

namespace {

// Map iteration gives the records in ascending key order.
template <typename Record>
std::vector<Record> Values(const std::map<std::string, Record>& map)
{
    std::vector<Record> values;
    values.reserve(map.size());
    for (const auto& entry : map)
        values.push_back(entry.second);
    return values;
}

template <typename Record>
std::vector<std::string> Keys(const std::map<std::string, Record>& map)
{
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (const auto& entry : map)
        keys.push_back(entry.first);
    return keys;
}

}  // namespace

BamHeader::BamHeader() : d_{std::make_shared<internal::BamHeaderPrivate>()} {}

BamHeader::BamHeader(std::shared_ptr<internal::BamHeaderPrivate> data) : d_{std::move(data)} {}

// The private data is copied member by member, so edits to the clone never reach this header and
// the reverse holds too.
BamHeader BamHeader::Clone() const
{
    return BamHeader{std::make_shared<internal::BamHeaderPrivate>(*d_)};
}

// -- @HD ------------------------------------------------------------------

std::string BamHeader::Version() const { return d_->version; }
std::string BamHeader::SortOrder() const { return d_->sortOrder; }
std::string BamHeader::QuorinBamVersion() const { return d_->quorinBamVersion; }

BamHeader& BamHeader::SetVersion(std::string version)
{
    internal::AssignHeaderValue("Quorin::BAM::BamHeader::SetVersion", d_->version, std::move(version));
    return *this;
}

BamHeader& BamHeader::SetSortOrder(std::string sortOrder)
{
    internal::AssignHeaderValue("Quorin::BAM::BamHeader::SetSortOrder", d_->sortOrder,
                                std::move(sortOrder));
    return *this;
}

BamHeader& BamHeader::SetQuorinBamVersion(std::string version)
{
    // The text is checked before anything is stored. The version test inside SetQuorinBamVersion
    // can still throw after storing it.
    internal::CheckHeaderValue("Quorin::BAM::BamHeader::SetQuorinBamVersion", version);
    d_->SetQuorinBamVersion(std::move(version));
    return *this;
}

// -- @SQ ------------------------------------------------------------------

std::vector<SequenceRecord> BamHeader::Sequences() const { return d_->sequences; }

// The names come out in the order the sequences were added, repeats included.
std::vector<std::string> BamHeader::SequenceNames() const
{
    std::vector<std::string> names;
    names.reserve(d_->sequences.size());
    for (const auto& sequence : d_->sequences)
        names.push_back(sequence.Name());
    return names;
}

int32_t BamHeader::SequenceId(const std::string& name) const
{
    const auto found = d_->sequenceIndex.find(name);
    // Throws on a miss, unlike Sequence(name) below, which returns an empty record.
    if (found == d_->sequenceIndex.end()) throw std::runtime_error{"sequence not found"};
    return found->second;
}

bool BamHeader::HasSequence(const std::string& name) const
{
    return d_->sequenceIndex.count(name) > 0;
}

SequenceRecord BamHeader::Sequence(const std::string& name) const
{
    const auto found = d_->sequenceIndex.find(name);
    if (found == d_->sequenceIndex.end()) return SequenceRecord{};
    return d_->sequences.at(found->second);
}

SequenceRecord BamHeader::Sequence(int32_t index) const
{
    // The sign is checked first because the cast to size_t would turn -1 into a huge index; at()
    // still throws for any index past the end.
    if (index < 0) throw std::out_of_range{"BamHeader::Sequence: negative index"};
    return d_->sequences.at(static_cast<std::size_t>(index));
}

BamHeader& BamHeader::AddSequence(SequenceRecord sequence)
{
    d_->AddSequence(std::move(sequence));
    return *this;
}

// ClearSequences empties both the vector and the name index, so no stale position survives into
// the new list.
BamHeader& BamHeader::SetSequences(std::vector<SequenceRecord> sequences)
{
    ClearSequences();
    for (auto& sequence : sequences)
        d_->AddSequence(std::move(sequence));
    return *this;
}

// Both members are cleared together because every index value is a position in the sequences
// vector.
BamHeader& BamHeader::ClearSequences()
{
    d_->sequenceIndex.clear();
    d_->sequences.clear();
    return *this;
}

// -- @RG ------------------------------------------------------------------

ReadGroupRecord BamHeader::ReadGroup(const std::string& id) const
{
    const auto found = d_->readGroups.find(id);
    if (found == d_->readGroups.end()) throw std::runtime_error{"read group ID not found"};
    return found->second;
}

bool BamHeader::HasReadGroup(const std::string& id) const { return d_->readGroups.count(id) > 0; }

std::vector<ReadGroupRecord> BamHeader::ReadGroups() const { return Values(d_->readGroups); }

std::vector<std::string> BamHeader::ReadGroupIds() const { return Keys(d_->readGroups); }

BamHeader& BamHeader::AddReadGroup(ReadGroupRecord readGroup)
{
    // The id is taken before the move; a record with an id already present replaces it.
    const std::string id = readGroup.Id();
    d_->readGroups[id] = std::move(readGroup);
    return *this;
}

BamHeader& BamHeader::SetReadGroups(std::vector<ReadGroupRecord> readGroups)
{
    // After clearing, a repeated id in the given list keeps its last record.
    d_->readGroups.clear();
    for (auto& readGroup : readGroups)
        AddReadGroup(std::move(readGroup));
    return *this;
}

// -- @PG ------------------------------------------------------------------

ProgramRecord BamHeader::Program(const std::string& id) const
{
    const auto found = d_->programs.find(id);
    if (found == d_->programs.end()) throw std::runtime_error{"program ID not found"};
    return found->second;
}

bool BamHeader::HasProgram(const std::string& id) const { return d_->programs.count(id) > 0; }

std::vector<ProgramRecord> BamHeader::Programs() const { return Values(d_->programs); }

std::vector<std::string> BamHeader::ProgramIds() const { return Keys(d_->programs); }

BamHeader& BamHeader::AddProgram(ProgramRecord program)
{
    const std::string id = program.Id();
    d_->programs[id] = std::move(program);
    return *this;
}

BamHeader& BamHeader::SetPrograms(const std::vector<ProgramRecord>& programs)
{
    d_->programs.clear();
    for (const auto& program : programs)
        AddProgram(program);
    return *this;
}

// -- @CO ------------------------------------------------------------------

std::vector<std::string> BamHeader::Comments() const { return d_->comments; }

BamHeader& BamHeader::AddComment(std::string comment)
{
    internal::CheckCommentValue("Quorin::BAM::BamHeader::AddComment", comment);
    d_->comments.push_back(std::move(comment));
    return *this;
}

// Every comment is checked before any is stored, so one bad comment leaves the existing list
// unchanged.
BamHeader& BamHeader::SetComments(std::vector<std::string> comments)
{
    for (const auto& comment : comments)
        internal::CheckCommentValue("Quorin::BAM::BamHeader::SetComments", comment);
    d_->comments = std::move(comments);
    return *this;
}

}  // namespace BAM
}  // namespace Quorin
