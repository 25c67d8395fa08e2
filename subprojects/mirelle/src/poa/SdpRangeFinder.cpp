/*
 * Finds seed anchors between a consensus and a read by indexing the read's 6-mers, looking up the
 * consensus's hits, and chaining them. The seeds of the first chain returned become anchors of a
 * consensus position and a read position. The result is empty when the read is shorter than 6,
 * there are no hits or no chain forms.
 */
#include <quorin/poa/SdpRangeFinder.h>

#include <quorin/align/ChainSeeds.h>
#include <quorin/align/QGramIndex.h>

namespace Quorin {
namespace Poa {
namespace {

constexpr uint64_t AnchorQ = 6;

}  // namespace

SdpRangeFinder::~SdpRangeFinder() = default;

std::vector<SeedAnchor> SdpRangeFinder::CollectAnchors(const std::string& consensus,
                                                       const std::string& read)
{
    using namespace Consensus;
    std::vector<SeedAnchor> anchors;
    // A read shorter than the q-gram length has no q-grams to index.
    if (read.size() < AnchorQ) return anchors;

    const QGramIndex index(AnchorQ, {read});
    std::vector<ChainRecord> records;
    std::vector<ChainLink> links;
    std::vector<int64_t> scores;
    std::vector<ChainEnd> ends;
    PrepareChainRecords(index.Hits(consensus, true), AnchorQ, records, links, scores);
    if (records.empty()) return anchors;
    ChainSeeds(ends, links, records, scores, DefaultChainSeedsParams());
    const auto chains = ChainsFromEnds(ends, links, records);
    if (chains.empty()) return anchors;

    // Only the first chain ChainsFromEnds returns is turned into anchors.
    anchors.reserve(chains.front().size());
    for (const Seed& s : chains.front())
        anchors.push_back(SeedAnchor{s.Begin1, s.Begin2});
    return anchors;
}

}  // namespace Poa
}  // namespace Quorin
