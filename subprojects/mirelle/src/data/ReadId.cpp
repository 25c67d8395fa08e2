/*
 * Identifies a read by movie name, hole number and an optional query interval, written as
 * movie/hole or movie/hole/start_end.
 */
#include <quorin/data/ReadId.h>

namespace Quorin {
namespace Data {

ReadId::ReadId(std::shared_ptr<const std::string> movieName, const uint64_t holeNumber)
    : MovieName{std::move(movieName)}, HoleNumber{holeNumber}
{}

ReadId::ReadId(std::shared_ptr<const std::string> movieName, const uint64_t holeNumber,
               std::pair<uint64_t, uint64_t> queryInterval)
    : MovieName{std::move(movieName)}, HoleNumber{holeNumber}, QueryInterval{queryInterval}
{}

std::string ReadId::ToString() const
{
    // A null movie name gives an empty prefix, so the text starts with '/', e.g. "/42".
    std::string out = MovieName ? *MovieName : std::string{};
    out += '/';
    out += std::to_string(HoleNumber);
    if (QueryInterval) {
        out += '/';
        out += std::to_string(QueryInterval->first);
        out += '_';
        out += std::to_string(QueryInterval->second);
    }
    return out;
}

std::ostream& operator<<(std::ostream& os, const ReadId& id) { return os << id.ToString(); }

}  // namespace Data
}  // namespace Quorin
