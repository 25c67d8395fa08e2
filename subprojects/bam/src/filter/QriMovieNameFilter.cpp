/*
 * Selects reads by movie name through the read group column. Each movie name becomes the numeric
 * read group ids that MakeReadGroupId and ReadGroupIdNumber give for it with the read types listed
 * in MovieFilter. A row passes if its rgId equals any of them.
 */
#include "QriMovieNameFilter.h"

#include <cstdint>

#include "quorin/bam/filter/QriColumnFilters.h"
#include "quorin/bam/header/ReadGroupRecord.h"

#include "ReadGroupIdNumber.h"

namespace Quorin {
namespace BAM {

namespace {

int32_t IdNumber(const std::string& movieName, const std::string& readType)
{
    return internal::ReadGroupIdNumber(MakeReadGroupId(movieName, readType));
}

QriFilter MovieFilter(const std::string& movieName)
{
    if (movieName == "transcript") {
        // The "transcript" movie uses only the TRANSCRIPT type; its id is computed once, on first
        // use.
        static const int32_t transcriptId = IdNumber("transcript", "TRANSCRIPT");
        return QriFilter{QriReadGroupFilter{transcriptId, Compare::EQUAL}};
    }
    QriFilter anyGroup{QriFilter::ANY_OF};
    for (const char* type : {"POLYMERASE", "HQREGION", "SUBREAD", "SCRAP", "UNKNOWN", "CCS"})
        anyGroup.Append(QriReadGroupFilter{IdNumber(movieName, type), Compare::EQUAL});
    return anyGroup;
}

QriFilter AnyMovieFilter(const std::vector<std::string>& movieNames)
{
    // An empty name list gives an ANY_OF with no members, which accepts every row.
    QriFilter anyMovie{QriFilter::ANY_OF};
    for (const auto& name : movieNames)
        anyMovie.Append(MovieFilter(name));
    return anyMovie;
}

}  // namespace

QriMovieNameFilter::QriMovieNameFilter(const std::string& movieName)
    : filter_{MovieFilter(movieName)}
{}

QriMovieNameFilter::QriMovieNameFilter(const std::vector<std::string>& movieNames)
    : filter_{AnyMovieFilter(movieNames)}
{}

bool QriMovieNameFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return filter_.Accepts(index, row);
}

}  // namespace BAM
}  // namespace Quorin
