/*
 * Graph keeps nodes and edge sets indexed by vertex. Align fills one Column per vertex in
 * topological order and puts the best end in the exit column. Commit walks that traceback from
 * exit back to enter and threads the read into the graph. ConsensusPath scores each vertex from
 * its counts and returns the best path, and Intervals turns anchors on that path into per-vertex
 * bands for Align. Align is const, so many matrices can come from one state, but Commit and
 * ConsensusPath change the graph.
 */
#pragma once

// A plain, slow POA written straight from the rules, for checking the fast
// graph, matrix, threading and consensus search against: vertices in a
// vector (index = Id, no pruning), edges in ordered sets, every cell of a
// column's band computed one by one, no snapshots and no shortcuts.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include <quorin/poa/PoaAlignmentMatrix.h>
#include <quorin/poa/PoaSetup.h>
#include <quorin/poa/RangeFinder.h>

namespace PoaReference {

using Quorin::Poa::AlignKind;
using Quorin::Poa::PoaMove;

// Scores unreachable cells and starts the best-candidate search outside LOCAL.
constexpr float Lowest = std::numeric_limits<float>::lowest();
constexpr size_t NoVertex = static_cast<size_t>(-1);
constexpr int32_t Inf = Quorin::Poa::ReadInterval::Infinity;

// Score and Reaching are written only by ConsensusPath.
struct Node
{
    char Base;
    int32_t Reads;
    int32_t Spanning;
    float Score;
    float Reaching;
};

// Rows [Begin, End) of one vertex; an empty interval gives the one-row start
// column.
struct Column
{
    int64_t Begin = 0;
    int64_t End = 0;
    // Score, Move and Prev are indexed by row − Begin; Prev names the predecessor column, or the
    // vertex itself after an insertion.
    std::vector<float> Score;
    std::vector<PoaMove> Move;
    std::vector<size_t> Prev;
    bool Holds(int64_t r) const { return r >= Begin && r < End; }
    float S(int64_t r) const { return Score[r - Begin]; }
};

struct Matrix
{
    std::string Read;
    AlignKind Kind;
    std::vector<Column> Cols;  // by vertex
    // Equals row L of the exit column, which holds the best end.
    float FinalScore;
};

struct Interval
{
    // The default is the empty interval, so Hull with it returns the other interval unchanged.
    int32_t Left = Inf;
    int32_t Right = -Inf;
    bool Empty() const { return Left == Inf && Right == -Inf; }
    Interval Hull(const Interval& o) const
    {
        return {std::min(Left, o.Left), std::max(Right, o.Right)};
    }
};

class Graph
{
public:
    static constexpr size_t Enter = 0;
    static constexpr size_t Exit = 1;

    Graph()
    {
        Add('^', 0, 0);
        Add('$', 0, 0);
    }

    std::vector<Node> Nodes;
    // Ordered sets drop duplicate edges and visit predecessors in ascending index, which settles
    // ties in Align.
    std::vector<std::set<size_t>> Out, In;
    uint64_t ReadCount = 0;

    size_t Add(char base, int32_t reads, int32_t spanning)
    {
        Nodes.push_back({base, reads, spanning, 0.0f, 0.0f});
        Out.emplace_back();
        In.emplace_back();
        return Nodes.size() - 1;
    }
    void Edge(size_t u, size_t v)
    {
        Out[u].insert(v);
        In[v].insert(u);
    }

    // Any topological order: sources first, lowest index first.
    std::vector<size_t> Topo() const
    {
        // A vertex becomes ready once its last predecessor has been emitted.
        std::vector<size_t> indeg(Nodes.size());
        for (size_t v = 0; v < Nodes.size(); ++v)
            indeg[v] = In[v].size();
        std::set<size_t> ready;
        for (size_t v = 0; v < Nodes.size(); ++v)
            if (indeg[v] == 0) ready.insert(v);
        std::vector<size_t> order;
        while (!ready.empty()) {
            const size_t v = *ready.begin();
            ready.erase(ready.begin());
            order.push_back(v);
            for (const size_t w : Out[v])
                if (--indeg[w] == 0) ready.insert(w);
        }
        return order;
    }

    // Adds one spanning read to every vertex on some path from first to last. A forward search
    // marks what first reaches, then a backward search from last enters only those marked
    // vertices.
    void MarkSpanned(size_t first, size_t last)
    {
        std::vector<char> fwd(Nodes.size(), 0), taken(Nodes.size(), 0);
        std::vector<size_t> stack{first};
        while (!stack.empty()) {
            const size_t v = stack.back();
            stack.pop_back();
            if (fwd[v]) continue;
            fwd[v] = 1;
            for (const size_t w : Out[v])
                stack.push_back(w);
        }
        stack.push_back(last);
        while (!stack.empty()) {
            const size_t v = stack.back();
            stack.pop_back();
            if (!fwd[v] || taken[v]) continue;
            taken[v] = 1;
            for (const size_t u : In[v])
                stack.push_back(u);
        }
        for (size_t v = 0; v < Nodes.size(); ++v)
            if (taken[v]) ++Nodes[v].Spanning;
    }

    // Reads start at 1 and spanning at 0; marking the whole chain then raises spanning to 1.
    void AddFirstRead(const std::string& read, std::vector<uint64_t>* path)
    {
        if (path) path->clear();
        size_t prev = Enter, first = NoVertex;
        for (const char c : read) {
            const size_t v = Add(c, 1, 0);
            if (path) path->push_back(v);
            Edge(prev, v);
            if (first == NoVertex) first = v;
            prev = v;
        }
        Edge(prev, Exit);
        MarkSpanned(first, prev);
        ++ReadCount;
    }

    // intervals: per vertex, or null for full columns.
    Matrix Align(const std::string& read, AlignKind kind, const Quorin::Poa::AlignScores& sc,
                 const std::vector<Interval>* intervals) const
    {
        // Columns are filled in topological order so each predecessor column exists before it is
        // read, and the exit column is built last from all the others.
        const int64_t L = static_cast<int64_t>(read.size());
        const bool local = kind == AlignKind::LOCAL;
        const bool semi = kind == AlignKind::SEMIGLOBAL;
        Matrix m{read, kind, std::vector<Column>(Nodes.size()), Lowest};
        for (const size_t v : Topo()) {
            if (v == Exit) continue;
            Column& c = m.Cols[v];
            int64_t b = 0, e = L + 1;
            if (intervals) {
                const Interval& iv = (*intervals)[v];
                b = iv.Left;
                // Right is inclusive, so the end row is Right + 1. The empty interval (Left = Inf,
                // Right = -Inf) gives b > e.
                e = iv.Right == -Inf ? iv.Right : int64_t{iv.Right} + 1;
            }
            // A vertex outside every band still needs a cell to trace from: a single row 0 scoring
            // 0 that starts from enter.
            if (b > e) {
                c.Begin = 0;
                c.End = 1;
                c.Score = {0.0f};
                c.Move = {PoaMove::Start};
                c.Prev = {Enter};
                continue;
            }
            c.Begin = b;
            c.End = e;
            for (int64_t i = b; i < e; ++i) {
                // In LOCAL mode each cell may start fresh at 0 from enter, so no cell scores below
                // 0.
                float best = local ? 0.0f : Lowest;
                PoaMove move = local ? PoaMove::Start : PoaMove::None;
                size_t prev = local ? Enter : NoVertex;
                if (i == 0) {
                    // Row 0 of a vertex with no in-edges, such as enter or a pruned orphan, scores
                    // 0 with no move, so a traceback stops there. SEMIGLOBAL and LOCAL start free
                    // at row 0, and GLOBAL reaches row 0 only through deletions from predecessors.
                    if (In[v].empty()) {
                        best = 0.0f, move = PoaMove::None, prev = NoVertex;
                    } else if (local || semi) {
                        best = 0.0f, move = PoaMove::Start, prev = Enter;
                    } else {
                        for (const size_t u : In[v]) {
                            const Column& pc = m.Cols[u];
                            if (!pc.Holds(0)) continue;
                            const float cand = pc.S(0) + static_cast<float>(sc.Delete);
                            if (cand > best) best = cand, move = PoaMove::Delete, prev = u;
                        }
                    }
                } else {
                    // Strict > keeps the first best candidate: the lower predecessor index wins, a
                    // diagonal move beats a deletion from the same predecessor, and an insertion
                    // wins only when strictly better.
                    for (const size_t u : In[v]) {
                        const Column& pc = m.Cols[u];
                        if (pc.Holds(i - 1)) {
                            const bool same = read[i - 1] == Nodes[v].Base;
                            const float cand =
                                pc.S(i - 1) + static_cast<float>(same ? sc.Match : sc.Mismatch);
                            if (cand > best)
                                best = cand, move = same ? PoaMove::Match : PoaMove::Mismatch,
                                prev = u;
                        }
                        if (pc.Holds(i)) {
                            const float cand = static_cast<float>(sc.Delete) + pc.S(i);
                            if (cand > best) best = cand, move = PoaMove::Delete, prev = u;
                        }
                    }
                    if (c.Holds(i - 1)) {
                        const float cand = static_cast<float>(sc.Insert) + c.S(i - 1);
                        if (cand > best) best = cand, move = PoaMove::Insert, prev = v;
                    }
                }
                c.Score.push_back(best);
                c.Move.push_back(move);
                c.Prev.push_back(prev);
            }
        }
        // Only row L of the exit column holds a real end; every other row stays Lowest with no
        // move.
        Column& x = m.Cols[Exit];
        x.Begin = 0;
        x.End = L + 1;
        x.Score.assign(L + 1, Lowest);
        x.Move.assign(L + 1, PoaMove::None);
        x.Prev.assign(L + 1, NoVertex);
        float best = Lowest;
        size_t prev = NoVertex;
        // LOCAL may end at the first maximal row of any column, SEMIGLOBAL at row L of any column,
        // and GLOBAL at row L of exit's predecessors. On a tie the lowest vertex is kept.
        if (local || semi) {
            for (size_t v = 0; v < Nodes.size(); ++v) {
                if (v == Exit) continue;
                const Column& c = m.Cols[v];
                int64_t row = L;
                if (local) {
                    if (c.Score.empty()) continue;
                    row = FirstMaxRow(c);
                } else if (!c.Holds(L)) {
                    continue;
                }
                if (c.S(row) > best) best = c.S(row), prev = v;
            }
        } else {
            for (const size_t u : In[Exit]) {
                const Column& c = m.Cols[u];
                if (c.Holds(L) && c.S(L) > best) best = c.S(L), prev = u;
            }
        }
        x.Score[L] = best;
        x.Move[L] = PoaMove::End;
        x.Prev[L] = prev;
        m.FinalScore = best;
        return m;
    }

    // max_element returns the first maximum, so the earliest row wins ties; the result is an
    // absolute row.
    static int64_t FirstMaxRow(const Column& c)
    {
        return c.Begin + (std::max_element(c.Score.begin(), c.Score.end()) - c.Score.begin());
    }

    // Walks the traceback from exit row L back to enter row 0. pending is the vertex that the next
    // threaded base, the one before it in the read, must link to, and lastVisited is the column
    // just left. inherit is that column's spanning count, which each new vertex copies.
    void Commit(const Matrix& m, std::vector<uint64_t>* path)
    {
        const std::string& R = m.Read;
        const int64_t L = static_cast<int64_t>(R.size());
        if (path) path->assign(L, ~uint64_t{0});
        // The column the best end came from; spanning marking stops there.
        const size_t endVertex = m.Cols[Exit].Prev[L];
        size_t v = Exit, pending = NoVertex, lastVisited = NoVertex;
        int64_t i = L;
        int32_t inherit = 0;
        while (i > 0 || v != Enter) {
            const Column& c = m.Cols.at(v);
            const PoaMove mv = c.Move.at(i - c.Begin);
            const size_t p = c.Prev.at(i - c.Begin);
            switch (mv) {
                case PoaMove::End:
                    pending = Exit;
                    // In LOCAL mode the bases after the end column's first maximal row are left
                    // unaligned and become a chain into exit, built last base first. For example,
                    // a 13-base read ending at row 9 chains bases 9 to 12.
                    if (m.Kind == AlignKind::LOCAL) {
                        const int64_t r = FirstMaxRow(m.Cols.at(p));
                        if (r < i) {
                            for (int64_t q = i - 1; q >= r; --q) {
                                const size_t nv = Add(R[q], 1, inherit);
                                Edge(nv, pending);
                                if (path) (*path)[q] = nv;
                                pending = nv;
                            }
                            i = r;
                        }
                    }
                    break;
                case PoaMove::Match:
                    --i;
                    // Row i stands for read base i − 1, which sits on the matched vertex; a
                    // waiting new vertex gets its incoming edge from here.
                    if (path) (*path)[i] = v;
                    if (pending != NoVertex) {
                        Edge(v, pending);
                        pending = NoVertex;
                    }
                    ++Nodes[v].Reads;
                    break;
                case PoaMove::Mismatch:
                case PoaMove::Insert: {
                    --i;
                    const size_t nv = Add(R[i], 1, inherit);
                    // A mismatch or insertion adds a new vertex in front of the waiting one, or in
                    // front of the column just left.
                    Edge(nv, pending != NoVertex ? pending : lastVisited);
                    if (path) (*path)[i] = nv;
                    pending = nv;
                    break;
                }
                case PoaMove::Delete:
                    // A deleted vertex consumes no base. Linking the next base to the column after
                    // it creates a bypass edge, as when AG is threaded over ACG.
                    if (pending == NoVertex) pending = lastVisited;
                    break;
                case PoaMove::Start: {
                    // The unaligned prefix becomes a chain that leads into the aligned part; enter
                    // is linked to the chain's head after the loop.
                    size_t target = pending != NoVertex ? pending : lastVisited;
                    for (int64_t q = i - 1; q >= 0; --q) {
                        const size_t nv = Add(R[q], 1, inherit);
                        Edge(nv, target);
                        if (path) (*path)[q] = nv;
                        target = nv;
                    }
                    pending = target;
                    i = 0;
                    break;
                }
                default:
                    throw std::runtime_error("unreachable");
            }
            // Set after each step, so a new vertex inherits the spanning count of the column that
            // follows it in the graph.
            inherit = Nodes[v].Spanning;
            lastVisited = v;
            v = p;
        }
        size_t first = lastVisited;
        // A read that begins with new vertices needs an edge from enter; otherwise marking starts
        // at the first vertex the walk reached.
        if (pending != NoVertex) {
            Edge(Enter, pending);
            first = pending;
        }
        if (first != Exit && endVertex != NoVertex) MarkSpanned(first, endVertex);
        ++ReadCount;
    }

    // Each vertex scores 2 × Reads − k − 0.0001, where k is the read count in GLOBAL mode and the
    // larger of spanning and minCoverage otherwise. Reaching adds a predecessor's reaching score
    // only when that raises it, so a path may begin at any vertex. With one read AC, A scores
    // 0.9999 and C reaches 1.9998.
    std::vector<size_t> ConsensusPath(AlignKind kind, int32_t minCoverage)
    {
        // Enter's reaching score of 0 never raises a successor, so bestPrev never points at enter
        // and the path holds no sentinel.
        Nodes[Enter].Reaching = 0.0f;
        float best = Lowest;
        size_t bestVertex = NoVertex;
        std::vector<size_t> bestPrev(Nodes.size(), NoVertex);
        for (const size_t v : Topo()) {
            if (v == Enter || v == Exit) continue;
            Node& n = Nodes[v];
            const int32_t k = kind == AlignKind::GLOBAL ? static_cast<int32_t>(ReadCount)
                                                        : std::max(n.Spanning, minCoverage);
            float s = static_cast<float>(2 * n.Reads - k);
            s = s - 0.0001f;
            n.Score = s;
            n.Reaching = s;
            for (const size_t u : In[v]) {
                const float r = s + Nodes[u].Reaching;
                if (r > n.Reaching) n.Reaching = r, bestPrev[v] = u;
                // The best end is tracked over predecessor edges, and equal scores go to the lower
                // vertex index.
                if (r > best)
                    best = r, bestVertex = v;
                else if (r == best && v < bestVertex)
                    bestVertex = v;
            }
        }
        std::vector<size_t> path;
        // If no vertex has a predecessor, bestVertex stays NoVertex and the path is empty.
        for (size_t v = bestVertex; v != NoVertex; v = bestPrev[v])
            path.push_back(v);
        std::reverse(path.begin(), path.end());
        return path;
    }

    // Bands of every vertex from anchors on the consensus path.
    std::vector<Interval> Intervals(const std::vector<size_t>& path,
                                    const std::vector<Quorin::Poa::SeedAnchor>& anchors,
                                    int32_t L) const
    {
        // Each anchored path vertex gets rows at its read position ± 30, clamped to 0 and L; read
        // position 10 with L = 100 gives [0, 40]. Other vertices take their neighbours' bands
        // shifted one row, forward from predecessors and backward from successors, and the band is
        // the hull of both. A vertex reached by neither stays empty, and Align turns it into a
        // start column.
        const size_t n = Nodes.size();
        std::vector<Interval> direct(n);
        std::vector<char> anchored(n, 0);
        for (size_t k = 0; k < path.size(); ++k) {
            // lower_bound needs anchors sorted by consensus position, and only the first anchor at
            // each position is used.
            auto it = std::lower_bound(anchors.begin(), anchors.end(), k,
                                       [](const Quorin::Poa::SeedAnchor& a, size_t pos) {
                                           return a.ConsensusPosition < pos;
                                       });
            if (it != anchors.end() && it->ConsensusPosition == k) {
                const int32_t p = static_cast<int32_t>(it->ReadPosition);
                direct[path[k]] = {std::max(0, p - 30), std::min(p + 30, L)};
                anchored[path[k]] = 1;
            }
        }
        const auto order = Topo();
        std::vector<Interval> fwd(n), bwd(n);
        for (const size_t v : order) {
            if (anchored[v]) {
                fwd[v] = direct[v];
                continue;
            }
            for (const size_t u : In[v])
                if (!fwd[u].Empty())
                    fwd[v] = fwd[v].Hull({std::min(fwd[u].Left + 1, L), std::min(fwd[u].Right + 1, L)});
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const size_t v = *it;
            if (anchored[v]) {
                bwd[v] = direct[v];
                continue;
            }
            for (const size_t w : Out[v])
                if (!bwd[w].Empty())
                    bwd[v] = bwd[v].Hull({std::max(bwd[w].Left - 1, 0), std::max(bwd[w].Right - 1, 0)});
        }
        std::vector<Interval> result(n);
        for (size_t v = 0; v < n; ++v)
            result[v] = fwd[v].Hull(bwd[v]);
        return result;
    }

    // Reads the bases along a path, such as one from ConsensusPath.
    std::string Sequence(const std::vector<size_t>& path) const
    {
        std::string s;
        for (const size_t v : path)
            s.push_back(Nodes[v].Base);
        return s;
    }
};

}  // namespace PoaReference
