#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Quorin {
namespace Consensus {

// The common view of the dynamic-programming matrices, for inspection and
// bookkeeping; the recursions use the concrete classes' inline accessors.
class AbstractMatrix
{
public:
    // A new row-major array of rows x cols values (see each class for what
    // cells outside the stored band hold) and its dimensions.
    virtual void CopyToArray(std::unique_ptr<double[]>* out, int32_t* rows,
                             int32_t* cols) const = 0;
    // Entries inside the rows the recursions recorded as used.
    virtual size_t FilledEntries() const = 0;
    // FilledEntries / (rows x cols); 0 for a matrix without cells.
    virtual float FilledFraction() const = 0;
    // Entries for which storage is allocated.
    virtual size_t ReservedEntries() const = 0;
    virtual ~AbstractMatrix() = default;
};

}  // namespace Consensus
}  // namespace Quorin
