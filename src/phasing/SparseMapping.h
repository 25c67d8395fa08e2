#pragma once

// Placing a read on a template by its best chain of exact 10-base matches
// against the template and against the template's reverse complement.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <quorin/align/Seed.h>
#include <quorin/data/Read.h>

namespace Quorin {
namespace Tarsel {

class AbstractDataSet;

// The positions of every 10-base window of one target, for looking up many
// queries against it. Gives the same seeds, in the same order, as a q-gram
// index over the one target, without its table of 4^10 buckets.
class TargetSeedIndex
{
public:
    explicit TargetSeedIndex(const std::string& target);

    // Seeds of every query window found in the target (query position
    // ascending, then target position ascending), in one seed set.
    Consensus::SeedSet Seeds(const std::string& query) const;

private:
    std::vector<std::pair<uint32_t, uint32_t>> windows_;  // (code, position), sorted
};

// The best chain of the query against the target (empty when there is none).
Consensus::SeedChain SparseAlignBestChain(const std::string& query, const std::string& target);
// The same over a prepared index of the target.
Consensus::SeedChain SparseAlignBestChain(const std::string& query, const TargetSeedIndex& target);

// Where a read lies on a template of length TemplateLength.
struct SparseMapping
{
    Data::StrandType Strand;
    size_t ReadStart;
    size_t ReadSpan;
    size_t TemplateStart;  // forward template coordinates, half-open
    size_t TemplateEnd;
    bool AnchoredStart;
    bool AnchoredEnd;
};

// Why a read could not be placed.
enum struct SparseMappingFailure
{
    NO_CHAIN,
    TOO_SHORT
};

// The strand with more seeds in its best chain (REVERSE on a tie), or the
// failure; `span` receives the chain's read span when it is too short.
std::optional<SparseMapping> MapBySparseChains(const std::string& read,
                                               const TargetSeedIndex& forward,
                                               const TargetSeedIndex& reverse,
                                               size_t templateLength, size_t minSpan,
                                               SparseMappingFailure& failure, size_t& span);

// The read cut to the mapping's span (sequence, IPD and pulse widths).
Data::Read SubRead(const std::string& name, const std::string& sequence,
                   const std::vector<uint8_t>& ipd, const std::vector<uint8_t>& pulseWidth,
                   const Data::SNR& snr, const std::string& chemistry, const SparseMapping& mapping);

// Row `index` of a read set mapped onto `consensus`; nothing when it cannot
// be placed with at least minSpan read bases.
std::optional<Data::MappedRead> MapReadWithSparse(const AbstractDataSet& reads, size_t index,
                                                  const std::string& consensus, size_t minSpan);

}  // namespace Tarsel
}  // namespace Quorin
