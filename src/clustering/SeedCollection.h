#pragma once

// The seeds one query shares with every sequence of a q-gram index, as the
// sparse aligner takes them.

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <quorin/align/QGramIndex.h>
#include <quorin/align/Seed.h>
#include <quorin/align/SparseAligner.h>

namespace Quorin {
namespace Tarsel {

constexpr uint64_t kNoExcludedSequence = std::numeric_limits<uint64_t>::max();

struct SeedScratch;

// One q-gram hit of a query on an indexed sequence, kept with the hits on
// the same sequence. The index keeps its positions in 32 bits, and a query
// longer than that is refused.
struct SeedHit
{
    uint32_t QueryPosition;
    uint32_t IndexedPosition;
};

// The seeds of one query against every sequence of an index, kept as hits
// grouped by sequence: counting them costs nothing, and a sequence's seed set
// is built only when the aligner asks for it (it chains a few of the hundreds
// of sequences a query meets).
class CollectedSeeds : public Consensus::SeedSource
{
public:
    const std::vector<std::pair<uint64_t, size_t>>& Counts() const override { return counts_; }
    // Exactly the set that inserting the sequence's hits one by one in query
    // order would make (equal diagonals in hit order).
    const Consensus::SeedSet& Seeds(uint64_t index) override;
    // The same set, handed over.
    Consensus::SeedSet TakeSeeds(uint64_t index);
    // The records of that set, made from the hits without it.
    void ChainRecords(uint64_t index, std::vector<Consensus::ChainRecord>& records,
                      std::vector<Consensus::ChainLink>& links,
                      std::vector<int64_t>& scores) override;

private:
    // The sequence's hits in the set's order: by diagonal, equal diagonals in
    // hit order.
    std::pair<std::vector<SeedHit>::const_iterator, std::vector<SeedHit>::const_iterator>
    OrderedHits(uint64_t index);
    void BuildSet(uint64_t index);

    friend void CollectSeeds(const Consensus::QGramIndex& index, const std::string& query,
                             bool skipHomopolymers, uint64_t excluded, CollectedSeeds& seeds,
                             SeedScratch& scratch);

    uint64_t q_ = 0;
    std::vector<SeedHit> grouped_;  // by sequence, query order within each
    std::vector<size_t> starts_;    // sequence s: grouped_[starts_[s], starts_[s + 1])
    std::vector<std::pair<uint64_t, size_t>> counts_;
    Consensus::SeedSet current_;
};

// Working space of CollectSeeds that a caller reuses from query to query, so
// that the hits of a query against many sequences are not allocated anew.
struct SeedScratch
{
    std::vector<size_t> Fill;
    CollectedSeeds Collected;   // for the seed map form
};

// Fills `seeds` with the query's seeds on every sequence of the index but
// `excluded`, one seed per q-gram hit. Throws std::invalid_argument for a
// query longer than 2^32 - 1 bases.
void CollectSeeds(const Consensus::QGramIndex& index, const std::string& query,
                  bool skipHomopolymers, uint64_t excluded, CollectedSeeds& seeds,
                  SeedScratch& scratch);

// The same as a map (emptied first) of every sequence's seed set.
void CollectSeeds(const Consensus::QGramIndex& index, const std::string& query,
                  bool skipHomopolymers, uint64_t excluded, Consensus::SeedsBySequence& seeds,
                  SeedScratch& scratch);

}  // namespace Tarsel
}  // namespace Quorin
