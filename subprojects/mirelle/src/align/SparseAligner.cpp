#include <quorin/align/SparseAligner.h>

#include <algorithm>
#include <limits>
#include <random>

#include <quorin/align/ChainSeeds.h>

namespace Quorin {
namespace Consensus {
namespace {

float KmerCount(size_t length) { return length < 9 ? 0.0f : static_cast<float>(length - 9); }

struct Candidate
{
    uint64_t Index;
    const SeedSet* Seeds;
    float Expected;
    float Score;
};

struct CandidateGreater
{
    bool operator()(const Candidate& a, const Candidate& b) const { return a.Score > b.Score; }
};

struct ResultGreater
{
    bool operator()(const SparseAlignResult& a, const SparseAlignResult& b) const
    {
        return a.Chain.size() > b.Chain.size();
    }
};

SeedChain BestChain(const SeedSet& seeds)
{
    auto chains = ChainSeeds(seeds, DefaultChainSeedsParams());
    if (chains.empty()) return {};
    return std::move(chains.front());
}

}  // namespace

void SparseAligner::Align(const SeedsBySequence& forward, const SeedsBySequence& reverseComplement,
                          const std::vector<std::string>& sequences, const std::string& query)
{
    const size_t maxCandidates = 2 * MaxResults;
    const float kq = KmerCount(query.size());
    std::mt19937 generator(42);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);

    std::vector<Candidate> candidates;
    candidates.reserve(maxCandidates);
    const auto rank = [&](const SeedsBySequence& map) {
        for (const auto& [index, seeds] : map) {
            const float u = uniform(generator);
            if (u < SkipRate) continue;
            const float kc = KmerCount(sequences.at(index).size());
            const float expected = kq * kc / 1048576.0f;
            const float smaller = std::min(kq, kc);
            const float score = smaller == 0.0f
                                    ? std::numeric_limits<float>::infinity()
                                    : (static_cast<float>(seeds.size()) - expected) / smaller;
            const Candidate c{index, &seeds, expected, score};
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

    std::sort_heap(candidates.begin(), candidates.end(), CandidateGreater{});

    for (const auto& c : candidates) {
        if (c.Seeds->size() < MinSeeds) continue;
        if (Results.size() < MaxResults) {
            Results.push_back(SparseAlignResult{c.Index, BestChain(*c.Seeds)});
            std::push_heap(Results.begin(), Results.end(), ResultGreater{});
            continue;
        }
        if (Results.empty()) continue;
        const size_t weakest = Results.front().Chain.size();
        if (static_cast<float>(c.Seeds->size()) - c.Expected <
            ChainFactor * static_cast<float>(weakest))
            continue;
        SeedChain chain = BestChain(*c.Seeds);
        if (chain.size() > weakest) {
            std::pop_heap(Results.begin(), Results.end(), ResultGreater{});
            Results.back() = SparseAlignResult{c.Index, std::move(chain)};
            std::push_heap(Results.begin(), Results.end(), ResultGreater{});
        }
    }
}

}  // namespace Consensus
}  // namespace Quorin
