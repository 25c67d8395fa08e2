#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <quorin/bam/filter/Compare.h>
#include <quorin/bam/filter/QriFilter.h>

namespace Quorin {
namespace BAM {

class QriIndexData;

// Passes the rows on (EQUAL) or not on (NOT_EQUAL, unmapped rows included) a
// named reference, or on any of a list of references. The names are turned
// into reference ids at the first test, from the @SQ lines of the BAM file
// whose index is tested (the index file name without ".qri"); a copy made
// before that sets itself up on its own. Not to be tested from two threads
// before its first test.
class QriReferenceNameFilter
{
public:
    // Throws std::runtime_error "Compare type: <name> not supported for
    // QriReferenceNameFilter (use one of Compare::EQUAL or
    // Compare::NOT_EQUAL)." for any other type.
    QriReferenceNameFilter(std::string name, Compare::Type type);
    explicit QriReferenceNameFilter(std::vector<std::string> names);

    // At the first test: the errors of opening the BAM file and "sequence not
    // found" for a name its header does not list; the filter then stays not
    // set up and tries again at its next test.
    bool Accepts(const QriIndexData& index, std::size_t row) const;

    void Initialize(const QriIndexData& index) const;

private:
    mutable bool initialized_ = false;
    mutable QriFilter subFilter_;
    std::string name_;
    std::optional<std::vector<std::string>> names_;
    Compare::Type type_;
};

}  // namespace BAM
}  // namespace Quorin
