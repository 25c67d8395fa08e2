// The flat, banded alignment matrix against a plain row-by-row version of the
// same recursion, on random graphs and reads, in every mode, with and without
// bands.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quorin/poa/AlignmentGraph.h>
#include <quorin/poa/PoaAlignmentMatrix.h>
#include <quorin/poa/RangeFinder.h>

#include "../src/poa/GraphSnapshot.h"
#include "../src/poa/PoaAlignmentMatrixImpl.h"
#include "PoaReference.h"
#include "PoaTestUtils.h"

using namespace Quorin::Poa;
using detail::GraphSnapshot;
using detail::PoaAlignmentMatrixImpl;

namespace {

// The fast matrix stores this value where the reference stores its own NoVertex, so Prev values
// are translated before they are compared.
constexpr uint32_t None = GraphSnapshot::NoVertex;

// Anchors drawn at random, in ascending consensus position.
class RandomAnchors : public detail::SdpRangeFinder
{
public:
    explicit RandomAnchors(uint32_t seed) : rng_(seed) {}
    // Each consensus position gets an anchor with chance one in four, at a random read row.
    // Walking k upward keeps the anchors in ascending consensus order, and the read must be
    // nonempty.
    std::vector<SeedAnchor> CollectAnchors(const std::string& consensus,
                                           const std::string& read) override
    {
        std::vector<SeedAnchor> anchors;
        for (uint64_t k = 0; k < consensus.size(); ++k)
            if (rng_() % 4 == 0) anchors.push_back({k, rng_() % read.size()});
        return anchors;
    }

private:
    std::mt19937 rng_;
};

// The plain version over the same structure: vertex indices carry over, as
// the graph was never pruned.
PoaReference::Matrix Reference(const GraphSnapshot& g, const std::string& read,
                               const AlignSetup& setup, const detail::SdpRangeFinder* finder)
{
    // The reference fixes enter at 0 and exit at 1, so the snapshot has to number them the same
    // way.
    EXPECT_EQ(g.EnterIndex, PoaReference::Graph::Enter);
    EXPECT_EQ(g.ExitIndex, PoaReference::Graph::Exit);
    PoaReference::Graph ref;
    // Copying bases in index order keeps indices equal; counts stay zero because the recursion
    // never reads them.
    for (uint32_t v = 2; v < g.NumVertices; ++v)
        ref.Add(g.Bases[v], 0, 0);
    for (uint32_t v = 0; v < g.NumVertices; ++v)
        for (auto u = g.PredBegin(v); u != g.PredEnd(v); ++u)
            ref.Edge(*u, v);
    std::vector<PoaReference::Interval> bands;
    // Each vertex's band is looked up through its Id, so the reference is banded by the same
    // finder the fast matrix was given.
    if (finder)
        for (uint32_t v = 0; v < g.NumVertices; ++v) {
            const ReadInterval iv = finder->LookupRange(g.Ids[v]);
            bands.push_back({iv.Left, iv.Right});
        }
    return ref.Align(read, setup.Kind, setup.Scores, finder ? &bands : nullptr);
}

void ExpectSame(const PoaAlignmentMatrixImpl& m, const PoaReference::Matrix& ref,
                const std::string& what)
{
    for (uint32_t v = 0; v < ref.Cols.size(); ++v) {
        const PoaReference::Column& c = ref.Cols[v];
        // An empty reference column fixes no start row, so in that case only its row count, zero,
        // is compared.
        ASSERT_EQ(m.Begin(v), c.Begin == c.End ? m.Begin(v) : c.Begin) << what << " vertex " << v;
        ASSERT_EQ(m.End(v) - m.Begin(v), c.End - c.Begin) << what << " vertex " << v;
        for (int64_t r = c.Begin; r < c.End; ++r) {
            const uint32_t row = static_cast<uint32_t>(r);
            const size_t prev = c.Prev[r - c.Begin];
            ASSERT_EQ(m.CellScore(v, row), c.S(r)) << what << " v " << v << " r " << r;
            ASSERT_EQ(m.CellMove(v, row), c.Move[r - c.Begin]) << what << " v " << v << " r " << r;
            ASSERT_EQ(m.CellPrevious(v, row), prev == PoaReference::NoVertex ? None : prev)
                << what << " v " << v << " r " << r;
        }
    }
    ASSERT_EQ(m.Score(), ref.FinalScore) << what;
}

}  // namespace

// Runs 24 random templates of 20 to 79 bases, each with 1 to 6 reads added in random modes. In
// every fifth trial the query is cut to its first third plus a G, so it covers only part of the
// graph.
TEST(PoaAlignmentMatrix, MatchesPlainRecursionOnRandomGraphs)
{
    std::mt19937 rng(17);
    const AlignKind kinds[] = {AlignKind::GLOBAL, AlignKind::SEMIGLOBAL, AlignKind::LOCAL};
    for (int trial = 0; trial < 24; ++trial) {
        const std::string tpl = PoaTestUtils::RandomDna(rng, 20 + rng() % 60);
        AlignmentGraph g;
        const int reads = 1 + trial % 6;
        for (int r = 0; r < reads; ++r)
            g.AddRead(PoaTestUtils::Mutate(rng, tpl, 0.08, 0.08, 0.08) + "A",
                      DefaultPoaSetup(kinds[rng() % 3]));
        std::string read = PoaTestUtils::Mutate(rng, tpl, 0.1, 0.1, 0.1);
        if (trial % 5 == 0) read = read.substr(0, read.size() / 3) + "G";
        // One snapshot, taken before any alignment, feeds the reference for all three modes.
        const auto snap = detail::SnapshotOf(g.Core());

        for (const AlignKind kind : kinds) {
            const AlignSetup setup = DefaultPoaSetup(kind);
            const std::string what = "trial " + std::to_string(trial) + " kind " + std::to_string(kind);
            std::unique_ptr<PoaAlignmentMatrix> full{g.TryAddRead(read, setup)};
            ExpectSame(dynamic_cast<const PoaAlignmentMatrixImpl&>(*full),
                       Reference(*snap, read, setup, nullptr), what);

            RandomAnchors finder(trial);
            std::unique_ptr<PoaAlignmentMatrix> banded{g.TryAddRead(read, setup, &finder)};
            ExpectSame(dynamic_cast<const PoaAlignmentMatrixImpl&>(*banded),
                       Reference(*snap, read, setup, &finder), what + " banded");
            // Stops at the first fatal mismatch instead of repeating failures over later trials.
            if (::testing::Test::HasFatalFailure()) return;
        }

        // Committing keeps every read base on a vertex of the same base.
        std::unique_ptr<PoaAlignmentMatrix> m{g.TryAddRead(read, DefaultPoaSetup(kinds[trial % 3]))};
        ReadPath path;
        g.CommitAdd(m.get(), &path);
        const auto vertices = PoaTestUtils::Vertices(g);
        ASSERT_EQ(path.size(), read.size());
        for (size_t i = 0; i < path.size(); ++i)
            ASSERT_EQ(vertices.at(path[i]).Base, read[i]) << "trial " << trial << " position " << i;
    }
}
