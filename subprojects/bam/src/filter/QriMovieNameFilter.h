#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <quorin/bam/filter/QriFilter.h>

namespace Quorin {
namespace BAM {

class QriIndexData;

// Passes the rows of a movie's read groups (of types POLYMERASE, HQREGION,
// SUBREAD, SCRAP, UNKNOWN and CCS), or with the name "transcript" the rows of
// the transcript read group; a list passes the rows of any listed movie.
class QriMovieNameFilter
{
public:
    explicit QriMovieNameFilter(const std::string& movieName);
    explicit QriMovieNameFilter(const std::vector<std::string>& movieNames);

    bool Accepts(const QriIndexData& index, std::size_t row) const;

private:
    QriFilter filter_;
};

}  // namespace BAM
}  // namespace Quorin
