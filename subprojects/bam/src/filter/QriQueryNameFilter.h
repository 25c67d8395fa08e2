#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Quorin {
namespace BAM {

class QriIndexData;

namespace internal {
class QriQueryNameFilterPrivate;
}

// A whitelist of read names. Every name is turned, once, into the read-group
// ids, hole number and query range that the index holds for it:
//   movie/hole/start_end  the subread rows of the movie's read groups of
//                         types POLYMERASE, HQREGION, SUBREAD, SCRAP, UNKNOWN
//                         and ZMW with that hole and query range;
//   movie/hole/ccs        the CCS row of that hole;
//   transcript/hole       that transcript.
// Rows of any other name are refused; an empty list passes no row.
//
// Construction throws std::runtime_error for a name of none of these forms
// and the "stoi" errors for a hole number or range bound that is not a 32-bit
// decimal number.
class QriQueryNameFilter
{
public:
    explicit QriQueryNameFilter(const std::string& name);
    explicit QriQueryNameFilter(const std::vector<std::string>& names);

    QriQueryNameFilter(const QriQueryNameFilter& other);
    QriQueryNameFilter& operator=(const QriQueryNameFilter& other);
    QriQueryNameFilter(QriQueryNameFilter&& other) noexcept;
    QriQueryNameFilter& operator=(QriQueryNameFilter&& other) noexcept;
    ~QriQueryNameFilter();

    bool Accepts(const QriIndexData& index, std::size_t row) const;

private:
    std::unique_ptr<internal::QriQueryNameFilterPrivate> d_;
};

}  // namespace BAM
}  // namespace Quorin
