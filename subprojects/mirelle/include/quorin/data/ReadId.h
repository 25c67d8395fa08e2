#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace Quorin {
namespace Data {

// The printable identity of one subread: movie, hole and, for a subread
// rather than a whole read, its query interval. All reads of one movie share
// one movie-name string.
struct ReadId
{
    std::shared_ptr<const std::string> MovieName;
    uint64_t HoleNumber;
    std::optional<std::pair<uint64_t, uint64_t>> QueryInterval;

    ReadId(std::shared_ptr<const std::string> movieName, uint64_t holeNumber);
    ReadId(std::shared_ptr<const std::string> movieName, uint64_t holeNumber,
           std::pair<uint64_t, uint64_t> queryInterval);

    // movie/hole or movie/hole/start_end
    std::string ToString() const;
};

std::ostream& operator<<(std::ostream& os, const ReadId& id);

}  // namespace Data
}  // namespace Quorin
