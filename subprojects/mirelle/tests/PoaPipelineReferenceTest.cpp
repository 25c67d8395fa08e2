// Reads threaded into the fast POA graph, and the consensus drawn from it,
// against the plain version of tests/PoaReference.h: after every read the
// same vertices (base, read and spanning counts), the same edges and the
// same read path; at the end the same consensus and bit-identical vertex
// scores. Covers every alignment mode and the seeded POA with its bands.

#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <quorin/data/Sequence.h>
#include <quorin/poa/AlignmentGraph.h>
#include <quorin/poa/PoaConsensus.h>
#include <quorin/poa/SdpRangeFinder.h>
#include <quorin/poa/SeededPoa.h>

#include "../src/poa/AlignmentGraphCore.h"
#include "PoaReference.h"
#include "PoaTestUtils.h"

using namespace Quorin::Poa;

namespace {

// Vertex Ids equal vertex indices in both graphs (nothing is pruned here).
void ExpectSameGraph(const AlignmentGraph& g, const PoaReference::Graph& ref,
                     const std::string& what, bool scores)
{
    // VertexOf maps an Id to the internal vertex, and NodeOf reads that vertex's counts and
    // scores.
    const detail::AlignmentGraphCore& core = g.Core();
    ASSERT_EQ(g.NumReads(), ref.ReadCount) << what;
    for (uint64_t id = 0; id < ref.Nodes.size(); ++id) {
        const detail::PoaNode& n = core.NodeOf(core.VertexOf(id));
        const PoaReference::Node& r = ref.Nodes[id];
        ASSERT_EQ(n.Base, r.Base) << what << " vertex " << id;
        ASSERT_EQ(n.Reads, r.Reads) << what << " vertex " << id;
        ASSERT_EQ(n.SpanningReads, r.Spanning) << what << " vertex " << id;
        // Sentinels carry no scores, and scores exist only after a consensus search, hence the
        // flag. The check is exact float equality.
        if (id >= 2 && scores) {
            ASSERT_EQ(n.Score, r.Score) << what << " vertex " << id;
            ASSERT_EQ(n.ReachingScore, r.Reaching) << what << " vertex " << id;
        }
    }
    // The Id just past the reference's last node must be unknown, which proves the fast graph has
    // no extra vertex.
    ASSERT_THROW(core.VertexOf(ref.Nodes.size()), std::out_of_range) << what;

    const auto edges = PoaTestUtils::Edges(g);
    const std::set<std::pair<uint64_t, uint64_t>> got(edges.begin(), edges.end());
    // Equal set and list sizes mean no edge was listed twice.
    ASSERT_EQ(got.size(), edges.size()) << what;
    std::set<std::pair<uint64_t, uint64_t>> want;
    for (size_t u = 0; u < ref.Out.size(); ++u)
        for (const size_t v : ref.Out[u])
            want.emplace(u, v);
    ASSERT_EQ(got, want) << what;
}

// Converts the reference's size_t indices into the fast graph's uint64_t ids for comparison.
std::vector<uint64_t> Ids(const std::vector<size_t>& path)
{
    return std::vector<uint64_t>(path.begin(), path.end());
}

}  // namespace

// Runs nine trials, three per mode. The error rate rises 0.01, 0.03, 0.05 every three trials, and
// the read count grows from 4 to 12.
TEST(PoaPipeline, MatchesPlainVersionInEveryMode)
{
    std::mt19937 rng(41);
    const AlignKind kinds[] = {AlignKind::GLOBAL, AlignKind::SEMIGLOBAL, AlignKind::LOCAL};
    for (int trial = 0; trial < 9; ++trial) {
        const AlignKind kind = kinds[trial % 3];
        const AlignSetup setup = DefaultPoaSetup(kind);
        const double rate = 0.01 + 0.02 * (trial / 3);
        const std::string tpl = PoaTestUtils::RandomDna(rng, 60 + rng() % 120);
        AlignmentGraph g;
        PoaReference::Graph ref;
        const int reads = 4 + trial;
        for (int r = 0; r < reads; ++r) {
            std::string read = PoaTestUtils::Mutate(rng, tpl, rate, rate, rate);
            // Some reads cover only part of the template.
            if (r % 4 == 3) read = read.substr(read.size() / 4, read.size() / 2);
            const std::string what = "trial " + std::to_string(trial) + " read " + std::to_string(r);
            ReadPath path;
            std::vector<uint64_t> refPath;
            g.AddRead(read, setup, nullptr, &path);
            // AddRead on an empty graph lays out the first read, which the reference does with
            // AddFirstRead.
            if (r == 0)
                ref.AddFirstRead(read, &refPath);
            else
                ref.Commit(ref.Align(read, kind, setup.Scores, nullptr), &refPath);
            ASSERT_EQ(path, refPath) << what;
            // Scores are unset until a consensus is drawn, so only structure is compared here.
            ExpectSameGraph(g, ref, what, false);
        }
        std::unique_ptr<PoaConsensus> c{g.FindConsensus(setup)};
        // ConsensusPath also rewrites the reference's vertex scores, and the following graph
        // comparison depends on that; the min-coverage call further down rewrites them again
        // before they are compared.
        const auto refPath = ref.ConsensusPath(kind, NoMinCoverage);
        EXPECT_EQ(c->Path, Ids(refPath)) << "trial " << trial;
        EXPECT_EQ(c->Sequence, ref.Sequence(refPath)) << "trial " << trial;
        ExpectSameGraph(c->Graph, ref, "consensus of trial " + std::to_string(trial), true);

        // A minimum coverage changes the scores outside GLOBAL mode.
        std::unique_ptr<PoaConsensus> m{g.FindConsensus(setup, reads / 2)};
        EXPECT_EQ(m->Path, Ids(ref.ConsensusPath(kind, reads / 2))) << "trial " << trial;
        ExpectSameGraph(m->Graph, ref, "min coverage, trial " + std::to_string(trial), true);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// The reference repeats the seeded orientation rule. It aligns the read and its reverse complement
// LOCAL within bands built from SDP anchors on the current consensus, keeps the better one
// (forward on ties), and commits it only if it scores at least half the read length.
TEST(PoaPipeline, SeededPoaMatchesPlainVersion)
{
    std::mt19937 rng(43);
    const AlignScores scores = DefaultPoaSetup(AlignKind::LOCAL).Scores;
    SdpRangeFinder anchors;
    int rejected = 0, reversed = 0;
    for (int trial = 0; trial < 3; ++trial) {
        const std::string tpl = PoaTestUtils::RandomDna(rng, 250 + rng() % 150);
        SeededPoa poa;
        PoaReference::Graph ref;
        std::vector<bool> flipped;
        for (int r = 0; r < 12; ++r) {
            const std::string what = "trial " + std::to_string(trial) + " read " + std::to_string(r);
            std::string read = PoaTestUtils::Mutate(rng, tpl, 0.04, 0.04, 0.04);
            // Unrelated reads make sure some are rejected.
            if (r % 5 == 4) read = PoaTestUtils::RandomDna(rng, 120);  // a stranger
            if (r % 2 == 1) read = Quorin::Data::ReverseComplement(read);
            const float minScore = 0.5f * read.size();
            const SeededPoa::ReadHandle handle = poa.OrientAndAddRead(read, minScore);

            // A rejected read keeps -1; accepted reads get consecutive handles from 0, and the
            // first read is always accepted.
            SeededPoa::ReadHandle refHandle = -1;
            if (ref.ReadCount == 0) {
                ref.AddFirstRead(read, nullptr);
                flipped.push_back(false);
                refHandle = 0;
            } else {
                const std::string rc = Quorin::Data::ReverseComplement(read);
                const auto cons = ref.ConsensusPath(AlignKind::LOCAL, NoMinCoverage);
                const std::string seq = ref.Sequence(cons);
                // Each orientation gets its own bands, because anchors depend on the read.
                const auto bandF = ref.Intervals(cons, anchors.CollectAnchors(seq, read),
                                                 static_cast<int32_t>(read.size()));
                const auto bandR = ref.Intervals(cons, anchors.CollectAnchors(seq, rc),
                                                 static_cast<int32_t>(rc.size()));
                const auto fwd = ref.Align(read, AlignKind::LOCAL, scores, &bandF);
                const auto rev = ref.Align(rc, AlignKind::LOCAL, scores, &bandR);
                const bool useForward = fwd.FinalScore >= rev.FinalScore;
                const auto& chosen = useForward ? fwd : rev;
                if (chosen.FinalScore >= minScore) {
                    ref.Commit(chosen, nullptr);
                    flipped.push_back(!useForward);
                    refHandle = static_cast<SeededPoa::ReadHandle>(ref.ReadCount - 1);
                }
            }
            ASSERT_EQ(handle, refHandle) << what;
            rejected += handle < 0;
        }
        std::vector<PoaReadExtent> extents;
        // Extents come back one per accepted read, in handle order, each with the orientation that
        // was chosen.
        const auto c = poa.FindConsensus(NoMinCoverage, &extents);
        const auto refPath = ref.ConsensusPath(AlignKind::LOCAL, NoMinCoverage);
        EXPECT_EQ(c->Path, Ids(refPath)) << "trial " << trial;
        ExpectSameGraph(c->Graph, ref, "seeded trial " + std::to_string(trial), true);
        ASSERT_EQ(extents.size(), flipped.size());
        for (size_t i = 0; i < flipped.size(); ++i) {
            EXPECT_EQ(extents[i].ReverseComplemented, flipped[i]) << "trial " << trial << " read " << i;
            reversed += flipped[i];
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
    // Both orientations and both outcomes were exercised.
    EXPECT_GT(rejected, 0);
    EXPECT_GT(reversed, 0);
}
