// The flat, banded alignment matrix against a plain row-by-row version of the
// same recursion, on random graphs and reads, in every mode, with and without
// bands.

#include <map>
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
#include "PoaTestUtils.h"

using namespace Quorin::Poa;
using detail::GraphSnapshot;
using detail::PoaAlignmentMatrixImpl;

namespace {

constexpr float Lowest = PoaAlignmentMatrixImpl::LowestScore;
constexpr uint32_t None = GraphSnapshot::NoVertex;

struct Column
{
    int64_t Begin = 0;
    int64_t End = 0;
    std::vector<float> Score;
    std::vector<PoaMove> Move;
    std::vector<uint32_t> Prev;
    bool Holds(int64_t r) const { return r >= Begin && r < End; }
};

// Anchors drawn at random, in ascending consensus position.
class RandomAnchors : public detail::SdpRangeFinder
{
public:
    explicit RandomAnchors(uint32_t seed) : rng_(seed) {}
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

// The recursion cell by cell, predecessors in ascending index per row.
std::map<uint32_t, Column> Reference(const GraphSnapshot& g, const std::string& read,
                                     const AlignSetup& setup, const detail::SdpRangeFinder* finder)
{
    const int64_t L = read.size();
    const auto& sc = setup.Scores;
    const AlignKind kind = setup.Kind;
    std::map<uint32_t, Column> cols;
    for (const uint32_t v : g.TopologicalOrder) {
        if (v == g.ExitIndex) continue;
        Column c;
        int64_t b = 0, e = L + 1;
        if (finder) {
            const ReadInterval iv = finder->LookupRange(g.Ids[v]);
            b = iv.Left;
            e = iv.Right == -ReadInterval::Infinity ? iv.Right : iv.Right + 1;
        }
        if (b > e) {
            c.Begin = 0;
            c.End = 1;
            c.Score = {0};
            c.Move = {PoaMove::Start};
            c.Prev = {g.EnterIndex};
            cols[v] = c;
            continue;
        }
        c.Begin = b;
        c.End = std::max(b, e);
        const std::vector<uint32_t> preds(g.PredBegin(v), g.PredEnd(v));
        for (int64_t i = b; i < e; ++i) {
            float best = kind == AlignKind::LOCAL ? 0 : Lowest;
            PoaMove move = kind == AlignKind::LOCAL ? PoaMove::Start : PoaMove::None;
            uint32_t prev = kind == AlignKind::LOCAL ? g.EnterIndex : None;
            if (i == 0) {
                if (preds.empty()) {
                    best = 0, move = PoaMove::None, prev = None;
                } else if (kind == AlignKind::SEMIGLOBAL || kind == AlignKind::LOCAL) {
                    best = 0, move = PoaMove::Start, prev = g.EnterIndex;
                } else {
                    for (const uint32_t p : preds) {
                        const Column& pc = cols.at(p);
                        if (!pc.Holds(0)) continue;
                        const float cand = pc.Score[0 - pc.Begin] + sc.Delete;
                        if (cand > best) best = cand, move = PoaMove::Delete, prev = p;
                    }
                }
            } else {
                for (const uint32_t p : preds) {
                    const Column& pc = cols.at(p);
                    if (pc.Holds(i - 1)) {
                        const bool same = read[i - 1] == g.Bases[v];
                        const float cand = pc.Score[i - 1 - pc.Begin] + (same ? sc.Match : sc.Mismatch);
                        if (cand > best)
                            best = cand, move = same ? PoaMove::Match : PoaMove::Mismatch, prev = p;
                    }
                    if (pc.Holds(i)) {
                        const float cand = sc.Delete + pc.Score[i - pc.Begin];
                        if (cand > best) best = cand, move = PoaMove::Delete, prev = p;
                    }
                }
                if (i - 1 >= b) {
                    const float cand = sc.Insert + c.Score[i - 1 - b];
                    if (cand > best) best = cand, move = PoaMove::Insert, prev = v;
                }
            }
            c.Score.push_back(best);
            c.Move.push_back(move);
            c.Prev.push_back(prev);
        }
        cols[v] = c;
    }
    // The exit column: only row L is set.
    Column x;
    x.Begin = 0;
    x.End = L + 1;
    x.Score.assign(L + 1, Lowest);
    x.Move.assign(L + 1, PoaMove::None);
    x.Prev.assign(L + 1, None);
    float best = Lowest;
    uint32_t prev = None;
    if (kind == AlignKind::GLOBAL) {
        for (auto p = g.PredBegin(g.ExitIndex); p != g.PredEnd(g.ExitIndex); ++p) {
            const Column& pc = cols.at(*p);
            if (pc.Holds(L) && pc.Score[L - pc.Begin] > best) best = pc.Score[L - pc.Begin], prev = *p;
        }
    } else {
        for (uint32_t v = 0; v < g.NumVertices; ++v) {
            if (v == g.ExitIndex) continue;
            const Column& pc = cols.at(v);
            int64_t row = L;
            if (kind == AlignKind::LOCAL) {
                if (pc.Score.empty()) continue;
                row = pc.Begin + (std::max_element(pc.Score.begin(), pc.Score.end()) - pc.Score.begin());
            } else if (!pc.Holds(L)) {
                continue;
            }
            if (pc.Score[row - pc.Begin] > best) best = pc.Score[row - pc.Begin], prev = v;
        }
    }
    x.Score[L] = best;
    x.Move[L] = PoaMove::End;
    x.Prev[L] = prev;
    cols[g.ExitIndex] = x;
    return cols;
}

void ExpectSame(const PoaAlignmentMatrixImpl& m, const std::map<uint32_t, Column>& ref,
                const std::string& what)
{
    for (const auto& [v, c] : ref) {
        ASSERT_EQ(m.Begin(v), c.Begin == c.End ? m.Begin(v) : c.Begin) << what << " vertex " << v;
        ASSERT_EQ(m.End(v) - m.Begin(v), c.End - c.Begin) << what << " vertex " << v;
        for (int64_t r = c.Begin; r < c.End; ++r) {
            const uint32_t row = static_cast<uint32_t>(r);
            ASSERT_EQ(m.CellScore(v, row), c.Score[r - c.Begin]) << what << " v " << v << " r " << r;
            ASSERT_EQ(m.CellMove(v, row), c.Move[r - c.Begin]) << what << " v " << v << " r " << r;
            ASSERT_EQ(m.CellPrevious(v, row), c.Prev[r - c.Begin]) << what << " v " << v << " r " << r;
        }
    }
}

}  // namespace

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
