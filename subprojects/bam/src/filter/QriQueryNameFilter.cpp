/*
 * Turns each listed read name into entries of a table keyed by read-group id number, then hole
 * number, then query range, and tests index rows against it. The constructors hand every name to
 * QriQueryNameFilterPrivate::Add, which classifies the name, checks its fields and derives the
 * read-group ids from movie and read type. Accepts then looks up a row's rgId, holeNumber and
 * qStart/qEnd in that order and refuses at the first miss.
 */
#include "QriQueryNameFilter.h"

#include <cstdint>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "quorin/bam/index/QriIndexData.h"
#include "quorin/bam/header/ReadGroupRecord.h"
#include "quorin/bam/file/Split.h"

#include "ReadGroupIdNumber.h"

namespace Quorin {
namespace BAM {
namespace internal {

namespace {

using QueryRange = std::pair<int32_t, int32_t>;
// hole number -> query ranges of the listed reads of that hole
using HoleTable = std::unordered_map<int32_t, std::set<QueryRange>>;

// The read types a subread name may stand for.
const char* const subreadTypes[] = {"POLYMERASE", "HQREGION", "SUBREAD",
                                    "SCRAP",      "UNKNOWN",  "ZMW"};

enum class NameKind
{
    SUBREAD,
    CCS,
    TRANSCRIPT
};

// "transcript/" is tested first, so "transcript/5/ccs" counts as a transcript name and then fails
// its two-field check. "/ccs" anywhere else makes a CCS name. Any other text, malformed names
// included, is taken as a subread name and gets the subread error text.
NameKind KindOf(const std::string& name)
{
    if (name.compare(0, 11, "transcript/") == 0)
        return NameKind::TRANSCRIPT;
    if (name.find("/ccs") != std::string::npos)
        return NameKind::CCS;
    return NameKind::SUBREAD;
}

[[noreturn]] void ThrowInvalidName(const std::string& name, NameKind kind)
{
    if (kind == NameKind::SUBREAD)
        throw std::runtime_error{"QriQueryNameFilter error: requested QNAME (" + name +
                                 ") is not a valid Quorin BAM QNAME, expected "
                                 "movie/zmw/qStart_qEnd"};
    throw std::runtime_error{"QriQueryNameFilter error: requested QNAME (" + name +
                             ") is not valid for Quorin " +
                             (kind == NameKind::CCS ? "CCS reads, expected movie/zmw/ccs"
                                                    : "transcript reads, expected transcript/id")};
}

}  // namespace

class QriQueryNameFilterPrivate
{
public:
    void Add(const std::string& name)
    {
        const NameKind kind = KindOf(name);
        const auto fields = Split(name, '/');
        // Example: "m1/7/10_20" splits into three fields and "transcript/5" into two, while "m1/7"
        // has two fields and throws the subread message.
        const std::size_t expectedFields = kind == NameKind::TRANSCRIPT ? 2 : 3;
        if (fields.size() != expectedFields)
            ThrowInvalidName(name, kind);

        // Parse everything before touching the tables, so that a bad name
        // leaves no trace.
        const int32_t hole = std::stoi(fields[1]);
        // CCS and transcript names keep the range {-1, -1}, so they match only rows whose qStart
        // and qEnd are both -1.
        QueryRange range{-1, -1};
        if (kind == NameKind::SUBREAD) {
            const auto bounds = Split(fields[2], '_');
            if (bounds.size() != 2)
                ThrowInvalidName(name, kind);
            // Example: "10_20" gives the range {10, 20}, while "10-20" splits into one part and
            // throws.
            range = {std::stoi(bounds[0]), std::stoi(bounds[1])};
        }

        // A subread name puts all six read-group ids of its movie on one shared hole table. The
        // first id shows whether the movie already has a table, so later names of the same movie
        // add to that table.
        HoleTable* holes = nullptr;
        if (kind == NameKind::SUBREAD) {
            std::vector<int32_t> ids;
            for (const char* type : subreadTypes)
                ids.push_back(ReadGroupIdNumber(MakeReadGroupId(fields[0], type)));
            auto found = readGroups_.find(ids.front());
            if (found != readGroups_.end()) {
                holes = found->second.get();
            } else {
                auto shared = std::make_shared<HoleTable>();
                for (const int32_t id : ids)
                    readGroups_.emplace(id, shared);  // present ids keep their table
                holes = shared.get();
            }
        } else {
            const char* type = kind == NameKind::CCS ? "CCS" : "TRANSCRIPT";
            // operator[] inserts a null pointer for a new id, which the next step fills. For a
            // transcript name the movie field is the literal "transcript".
            auto& table = readGroups_[ReadGroupIdNumber(MakeReadGroupId(fields[0], type))];
            if (!table)
                table = std::make_shared<HoleTable>();
            holes = table.get();
        }
        (*holes)[hole].insert(range);
    }

    bool Accepts(const QriIndexData& index, std::size_t row) const
    {
        const BasicData& basic = index.basicData;
        const auto group = readGroups_.find(basic.rgId.at(row));
        if (group == readGroups_.end())
            return false;
        const auto hole = group->second->find(basic.holeNumber.at(row));
        if (hole == group->second->end())
            return false;
        const int32_t start = basic.qStart.at(row);
        const int32_t end = basic.qEnd.at(row);
        // Only an exact pair passes. For "m1/7/10_20" a row with qStart 10 and qEnd 20 passes; one
        // with 10 and 21 does not.
        return hole->second.count({start, end}) != 0;
    }

private:
    // read-group id number -> its hole table; the read groups of one movie
    // share one table, and copies of the filter share the (immutable) tables.
    std::unordered_map<int32_t, std::shared_ptr<HoleTable>> readGroups_;
};

}  // namespace internal

QriQueryNameFilter::QriQueryNameFilter(const std::string& name)
    : QriQueryNameFilter{std::vector<std::string>{name}}
{}

// Names are added in order, and a bad one throws out of the constructor, so no filter comes out of
// a partly valid list.
QriQueryNameFilter::QriQueryNameFilter(const std::vector<std::string>& names)
    : d_{std::make_unique<internal::QriQueryNameFilterPrivate>()}
{
    for (const auto& name : names)
        d_->Add(name);
}

QriQueryNameFilter::QriQueryNameFilter(const QriQueryNameFilter& other)
    : d_{std::make_unique<internal::QriQueryNameFilterPrivate>(*other.d_)}
{}

// The new private object is built before d_ is replaced, so a failed allocation leaves this filter
// unchanged.
QriQueryNameFilter& QriQueryNameFilter::operator=(const QriQueryNameFilter& other)
{
    if (this != &other)
        d_ = std::make_unique<internal::QriQueryNameFilterPrivate>(*other.d_);
    return *this;
}

// A moved-from filter holds a null d_ and may only be destroyed or assigned to, because Accepts
// and copying dereference d_.
QriQueryNameFilter::QriQueryNameFilter(QriQueryNameFilter&& other) noexcept = default;

QriQueryNameFilter& QriQueryNameFilter::operator=(QriQueryNameFilter&& other) noexcept = default;

// This is defined here, where QriQueryNameFilterPrivate is complete, because unique_ptr needs the
// full type to delete it.
QriQueryNameFilter::~QriQueryNameFilter() = default;

bool QriQueryNameFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return d_->Accepts(index, row);
}

}  // namespace BAM
}  // namespace Quorin
