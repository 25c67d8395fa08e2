/*
 * Picks the sequences most likely to align to a query from their seed counts, and keeps the
 * longest seed chains among them. Align scores every counted sequence of the forward and
 * reverse-complement sources by how far its seed count exceeds an expectation based on length, and
 * keeps the top 2 × MaxResults candidates in a min-heap. It then visits them best first, chaining
 * only those that could beat the shortest chain kept. Results is appended to, not cleared, and is
 * kept as a heap with the shortest chain at its front.
 */
#include <quorin/align/SparseAligner.h>

#include <algorithm>
#include <limits>
#include <random>

#include <quorin/align/ChainSeeds.h>

namespace Quorin {
namespace Consensus {
namespace {

// Zero below 9 letters, so a short query or sequence counts as having no k-mers.
float KmerCount(size_t length) { return length < 9 ? 0.0f : static_cast<float>(length - 9); }

struct Candidate
{
    uint64_t Index;
    SeedSource* Source;
    size_t Count;
    float Expected;
    float Score;
};

// The seed sets of a map, as a source.
class MapSource : public SeedSource
{
public:
    // Counts follow the map's iteration order; Seeds throws std::out_of_range for an index not in
    // the map.
    explicit MapSource(const SeedsBySequence& map) : map_{map}
    {
        counts_.reserve(map.size());
        for (const auto& [index, seeds] : map)
            counts_.emplace_back(index, seeds.size());
    }
    const std::vector<std::pair<uint64_t, size_t>>& Counts() const override { return counts_; }
    const SeedSet& Seeds(uint64_t index) override { return map_.at(index); }

private:
    const SeedsBySequence& map_;
    std::vector<std::pair<uint64_t, size_t>> counts_;
};

struct CandidateGreater
{
    // Min-heap order: the front is the lowest-scoring candidate.
    bool operator()(const Candidate& a, const Candidate& b) const { return a.Score > b.Score; }
};

struct ResultGreater
{
    bool operator()(const SparseAlignResult& a, const SparseAlignResult& b) const
    {
        // Compares chain lengths, so the heap front is the result with the shortest chain.
        return a.Chain.size() > b.Chain.size();
    }
};

// Chains one sequence's seeds with the default parameters and returns the highest-scoring chain,
// which ChainsFromEnds puts first; the result is empty when no end was kept.
SeedChain BestChain(SeedSource& source, uint64_t index)
{
    std::vector<ChainRecord> records;
    std::vector<ChainLink> links;
    std::vector<int64_t> scores;
    std::vector<ChainEnd> ends;
    source.ChainRecords(index, records, links, scores);
    ChainSeeds(ends, links, records, scores, DefaultChainSeedsParams());
    auto chains = ChainsFromEnds(ends, links, records);
    if (chains.empty()) return {};
    return std::move(chains.front());
}

}  // namespace

void SparseAligner::Align(const SeedsBySequence& forward, const SeedsBySequence& reverseComplement,
                          const std::vector<std::string>& sequences, const std::string& query)
{
    MapSource f{forward};
    MapSource r{reverseComplement};
    Align(f, r, sequences, query);
}

void SparseAligner::Align(SeedSource& forward, SeedSource& reverseComplement,
                          const std::vector<std::string>& sequences, const std::string& query)
{
    const size_t maxCandidates = 2 * MaxResults;
    const float kq = KmerCount(query.size());
    // The seed is fixed, so each call makes the same skip draws for the same counts.
    std::mt19937 generator(42);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);

    std::vector<Candidate> candidates;
    candidates.reserve(maxCandidates);
    const auto rank = [&](SeedSource& source) {
        for (const auto& [index, count] : source.Counts()) {
            // One draw per counted sequence, forward source first, both sources sharing one
            // generator.
            const float u = uniform(generator);
            if (u < SkipRate) continue;
            const float kc = KmerCount(sequences.at(index).size());
            const float expected = kq * kc / 1048576.0f;
            const float smaller = std::min(kq, kc);
            // A query or sequence with no k-mers scores infinity, so that sequence ranks first.
            const float score = smaller == 0.0f
                                    ? std::numeric_limits<float>::infinity()
                                    : (static_cast<float>(count) - expected) / smaller;
            const Candidate c{index, &source, count, expected, score};
            if (candidates.size() < maxCandidates) {
                candidates.push_back(c);
                std::push_heap(candidates.begin(), candidates.end(), CandidateGreater{});
            } else if (!candidates.empty() && c.Score > candidates.front().Score) {
                std::pop_heap(candidates.begin(), candidates.end(), CandidateGreater{});
                candidates.back() = c;
                std::push_heap(candidates.begin(), candidates.end(), CandidateGreater{});
            }
        }
    };
    rank(forward);
    rank(reverseComplement);

    // Under the greater comparator, sort_heap leaves the candidates in descending score.
    std::sort_heap(candidates.begin(), candidates.end(), CandidateGreater{});

    for (const auto& c : candidates) {
        if (c.Count < MinSeeds) continue;
        if (Results.size() < MaxResults) {
            Results.push_back(SparseAlignResult{c.Index, BestChain(*c.Source, c.Index)});
            std::push_heap(Results.begin(), Results.end(), ResultGreater{});
            continue;
        }
        // Reached only when MaxResults is 0.
        if (Results.empty()) continue;
        const size_t weakest = Results.front().Chain.size();
        // Skips chaining when the count's excess over its expectation is below ChainFactor times
        // the shortest kept chain's length.
        if (static_cast<float>(c.Count) - c.Expected < ChainFactor * static_cast<float>(weakest))
            continue;
        SeedChain chain = BestChain(*c.Source, c.Index);
        // Only a strictly longer chain replaces the shortest one.
        if (chain.size() > weakest) {
            std::pop_heap(Results.begin(), Results.end(), ResultGreater{});
            Results.back() = SparseAlignResult{c.Index, std::move(chain)};
            std::push_heap(Results.begin(), Results.end(), ResultGreater{});
        }
    }
}

}  // namespace Consensus
}  // namespace Quorin
