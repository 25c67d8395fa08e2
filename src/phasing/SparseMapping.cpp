/*
 * Places reads on a template by exact 10-base seed matches. TargetSeedIndex hashes every window of
 * a target and sorts them by code and position, and Seeds finds each query window's matches by
 * binary search. BestChain chains those seeds and traces one end back. MapBySparseChains runs this
 * against both strands, keeps the strand whose chain has more seeds, checks the read span and
 * turns reverse-strand positions into forward coordinates. SubRead and MapReadWithSparse then cut
 * a read set's row down to the mapped span.
 */
#include "SparseMapping.h"

#include <algorithm>

#include <quorin/align/ChainSeeds.h>
#include <quorin/align/QGramIndex.h>
#include <quorin/data/Sequence.h>

#include "readsets/AbstractDataSet.h"
#include "common/LogAs.h"

namespace Quorin {
namespace Tarsel {

namespace {

constexpr uint64_t kQ = 10;

const Consensus::ChainSeedsParams& MappingChainParams()
{
    static const Consensus::ChainSeedsParams params{10, 18, 5, 0, -4, -8, 200};
    return params;
}

// The best chain of a seed set: the chain left on the heap when every
// weaker end has been taken off, traced back through its links.
Consensus::SeedChain BestChain(const Consensus::SeedSet& seeds)
{
    std::vector<Consensus::ChainRecord> records;
    std::vector<Consensus::ChainLink> links;
    std::vector<int64_t> scores;
    std::vector<Consensus::ChainEnd> ends;
    Consensus::PrepareChainRecords(seeds, records, links, scores);
    Consensus::ChainSeeds(ends, links, records, scores, MappingChainParams());
    // With no chain ends there is nothing to trace, and callers see an empty chain as a failed
    // mapping.
    if (ends.empty()) return {};
    // Keep only the last end; ChainsFromEnds traces just that one.
    std::vector<Consensus::ChainEnd> last = ends;
    // Each pop_heap under this comparator moves the front end, the lowest score in that ordering,
    // to the back, where it is dropped. Working on a copy leaves `ends` itself unchanged.
    while (last.size() > 1) {
        std::pop_heap(last.begin(), last.end(),
                      [](const Consensus::ChainEnd& a, const Consensus::ChainEnd& b) {
                          return a.Score > b.Score;
                      });
        last.pop_back();
    }
    auto chains = Consensus::ChainsFromEnds(last, links, records);
    // ChainsFromEnds was given exactly one end, so its first chain is the only one.
    return std::move(chains.front());
}

}  // namespace

TargetSeedIndex::TargetSeedIndex(const std::string& target)
{
    // A target shorter than kQ has no windows, so every lookup against it yields no seeds.
    if (target.size() < kQ) return;
    Consensus::QGramHasher hasher{kQ, target};
    // A target of 25 bases gives 25 - 10 + 1 = 16 windows, at positions 0 to 15.
    const size_t n = target.size() - kQ + 1;
    windows_.reserve(n);
    for (size_t j = 0; j < n; ++j)
        windows_.emplace_back(static_cast<uint32_t>(hasher.Next()), static_cast<uint32_t>(j));
    // Sorting pairs by code and then by position groups every position of a code together in
    // ascending order, which Seeds relies on.
    std::sort(windows_.begin(), windows_.end());
}

Consensus::SeedSet TargetSeedIndex::Seeds(const std::string& query) const
{
    Consensus::SeedSet seeds;
    if (windows_.empty() || query.size() < kQ) return seeds;
    Consensus::QGramHasher hasher{kQ, query};
    const size_t n = query.size() - kQ + 1;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t code = static_cast<uint32_t>(hasher.Next());
        // (code, 0) sorts before every other pair with that code, so the search lands on the first
        // of them.
        auto it = std::lower_bound(windows_.begin(), windows_.end(), std::make_pair(code, 0u));
        for (; it != windows_.end() && it->first == code; ++it)
            seeds.insert(Consensus::SeedFromHit(i, it->second, kQ));
    }
    return seeds;
}

Consensus::SeedChain SparseAlignBestChain(const std::string& query, const TargetSeedIndex& target)
{
    return BestChain(target.Seeds(query));
}

Consensus::SeedChain SparseAlignBestChain(const std::string& query, const std::string& target)
{
    return SparseAlignBestChain(query, TargetSeedIndex{target});
}

std::optional<SparseMapping> MapBySparseChains(const std::string& read,
                                               const TargetSeedIndex& forward,
                                               const TargetSeedIndex& reverse,
                                               size_t templateLength, size_t minSpan,
                                               SparseMappingFailure& failure, size_t& span)
{
    Consensus::SeedChain fwd = SparseAlignBestChain(read, forward);
    Consensus::SeedChain rev = SparseAlignBestChain(read, reverse);
    // The comparison is strict, so a tie goes to the reverse strand. When both chains are empty,
    // the reverse one is picked and reported as NO_CHAIN.
    const bool isForward = fwd.size() > rev.size();
    const Consensus::SeedChain& chain = isForward ? fwd : rev;
    if (chain.empty()) {
        failure = SparseMappingFailure::NO_CHAIN;
        return std::nullopt;
    }
    SparseMapping mapping;
    mapping.Strand = isForward ? Data::StrandType::FORWARD : Data::StrandType::REVERSE;
    mapping.ReadStart = chain.front().Begin1;
    // The span runs from the first seed's read start to the last seed's read end.
    mapping.ReadSpan = chain.back().End1 - mapping.ReadStart;
    if (mapping.ReadSpan < minSpan) {
        failure = SparseMappingFailure::TOO_SHORT;
        span = mapping.ReadSpan;
        return std::nullopt;
    }
    size_t start = chain.front().Begin2;
    size_t end = chain.back().End2;
    // Reverse-strand positions lie on the reverse complement and are flipped onto the forward
    // template. With length 100, a chain over 10..40 becomes 60..90.
    if (!isForward) {
        const size_t oldStart = start;
        start = templateLength - end;
        end = templateLength - oldStart;
    }
    mapping.TemplateStart = start;
    mapping.TemplateEnd = end;
    // A mapping is anchored where its chain reaches the template's first or last base.
    mapping.AnchoredStart = (start == 0);
    mapping.AnchoredEnd = (end == templateLength);
    return mapping;
}

Data::Read SubRead(const std::string& name, const std::string& sequence,
                   const std::vector<uint8_t>& ipd, const std::vector<uint8_t>& pulseWidth,
                   const Data::SNR& snr, const std::string& chemistry, const SparseMapping& mapping)
{
    // The pulse vectors must hold at least ReadStart + ReadSpan codes. MapReadWithSparse checks
    // this before calling.
    const auto first = static_cast<std::ptrdiff_t>(mapping.ReadStart);
    const auto last = static_cast<std::ptrdiff_t>(mapping.ReadStart + mapping.ReadSpan);
    return Data::Read{name,
                      sequence.substr(mapping.ReadStart, mapping.ReadSpan),
                      std::vector<uint8_t>(ipd.begin() + first, ipd.begin() + last),
                      std::vector<uint8_t>(pulseWidth.begin() + first, pulseWidth.begin() + last),
                      snr,
                      chemistry};
}

std::optional<Data::MappedRead> MapReadWithSparse(const AbstractDataSet& reads, size_t index,
                                                  const std::string& consensus, size_t minSpan)
{
    const ConstReadView row = reads.GetRead(index);
    // Both strand indexes are built anew for each row mapped.
    const TargetSeedIndex forward{consensus};
    const TargetSeedIndex reverse{Data::ReverseComplement(consensus)};
    SparseMappingFailure failure;
    size_t span = 0;
    const auto mapping = MapBySparseChains(row.Sequence, forward, reverse, consensus.size(),
                                           minSpan, failure, span);
    if (!mapping) {
        TARSEL_LOG_AS("MapReadWithSparse", DEBUG)
            << "skipping subread '" << row.Id << "', "
            << (failure == SparseMappingFailure::NO_CHAIN ? "sparse alignment failed"
                                                          : "alignment too short");
        return std::nullopt;
    }
    // Pulse data shorter than the bases cannot be cut to the read's span.
    const size_t end = mapping->ReadStart + mapping->ReadSpan;
    // The sequence alone was mapped, so the pulse vectors' lengths are checked only here, before
    // cutting.
    if (row.IpdCodes.size() < end || row.PulseWidthCodes.size() < end) {
        TARSEL_LOG_AS("MapReadWithSparse", DEBUG)
            << "skipping subread '" << row.Id << "', pulse data shorter than the read";
        return std::nullopt;
    }
    const Data::Read read = SubRead(row.Id.ToString(), row.Sequence, row.IpdCodes,
                                    row.PulseWidthCodes, row.Snr, row.Chemistry, *mapping);
    return Data::MappedRead{read,
                            mapping->Strand,
                            mapping->TemplateStart,
                            mapping->TemplateEnd,
                            mapping->AnchoredStart,
                            mapping->AnchoredEnd};
}

}  // namespace Tarsel
}  // namespace Quorin
