/*
 * Keeps a partial-order alignment graph of reads, whose vertices hold a base, a read count and a
 * spanning-read count between fixed enter and exit sentinels. The first read becomes a plain
 * chain. Later reads are added in two steps: TryAddRead or TryAddReads aligns the read against an
 * immutable snapshot stamped with StructureVersion, and CommitAdd traces that matrix back, reusing
 * matched vertices and creating vertices for the other read bases. Each vertex creation, new edge
 * and prune bumps StructureVersion, which retires the cached snapshot and every matrix made before
 * it. FindConsensusPath scores vertices by coverage and follows the heaviest path, and
 * AlignmentGraph forwards each call to a core it owns.
 */
#include "AlignmentGraphCore.h"

#include <algorithm>
#include <stdexcept>

#include <boost/graph/exception.hpp>

#include <quorin/consensus/Mutation.h>
#include <quorin/poa/PoaConsensus.h>
#include <quorin/poa/RangeFinder.h>

#include "PoaAlignmentMatrixImpl.h"

namespace Quorin {
namespace Poa {

AlignSetup DefaultPoaSetup(AlignKind kind) { return AlignSetup(AlignScores(3, -5, -4, -4), kind); }

namespace detail {
namespace {

// Path entries for read positions that the traceback never assigns keep this value.
constexpr uint64_t NoPathEntry = ~uint64_t{0};
constexpr uint32_t NoVertex = GraphSnapshot::NoVertex;

// Reads are aligned with signed 32-bit positions.
constexpr size_t MaxReadLength = 1073741822;

}  // namespace

// Binary search, so Ids must be ascending; an id that is absent gives NoVertex rather than a
// nearby index.
uint32_t GraphSnapshot::IndexOfId(uint64_t id) const
{
    const auto it = std::lower_bound(Ids.begin(), Ids.end(), id);
    if (it == Ids.end() || *it != id) return NoVertex;
    return static_cast<uint32_t>(it - Ids.begin());
}

std::shared_ptr<const GraphSnapshot> SnapshotOf(const AlignmentGraphCore& graph)
{
    return graph.Snapshot();
}

// The sentinels are created first, so the enter vertex takes id 0 and index 0, and the exit vertex
// takes id 1 and index 1.
AlignmentGraphCore::AlignmentGraphCore()
    : ReadCount{0}, NextVertexId{0}, NextVertexIndex{0}
{
    EnterVertex = CreateVertex('^', 0, 0);
    ExitVertex = CreateVertex('$', 0, 0);
}

AlignmentGraphCore::AlignmentGraphCore(const AlignmentGraphCore& other)
    : ReadCount{other.ReadCount},
      NextVertexId{other.NextVertexId},
      NextVertexIndex{other.NextVertexIndex}
{
    // Rebuilt vertex by vertex and edge by edge so that both lists keep
    // their order.
    std::vector<Vertex> map(other.ByIndex.size());
    // map[i] is the new descriptor for other's index i, so the edge loop below can translate
    // endpoints through their stored Index; that holds only while each Index equals its position
    // in ByIndex.
    ByIndex.reserve(other.ByIndex.size());
    for (size_t i = 0; i < other.ByIndex.size(); ++i) {
        const Vertex v = boost::add_vertex(other.Graph[other.ByIndex[i]], Graph);
        map[i] = v;
        ByIndex.push_back(v);
        VertexById.emplace(Graph[v].Node.Id, v);
    }
    for (auto [e, eEnd] = boost::edges(other.Graph); e != eEnd; ++e) {
        const auto s = other.Graph[boost::source(*e, other.Graph)].Index;
        const auto t = other.Graph[boost::target(*e, other.Graph)].Index;
        boost::add_edge(map[s], map[t], Graph);
    }
    EnterVertex = map[other.Graph[other.EnterVertex].Index];
    ExitVertex = map[other.Graph[other.ExitVertex].Index];
    StructureVersion = 1;
}

// Ids only grow and are never reused, while the index equals the vertex's position in ByIndex
// until PruneGraph renumbers.
Vertex AlignmentGraphCore::CreateVertex(char base, int32_t reads, int32_t spanningReads)
{
    VertexProperties props{PoaNode{NextVertexId, base, reads, spanningReads, 0.0f, 0.0f},
                           NextVertexIndex};
    const Vertex v = boost::add_vertex(props, Graph);
    VertexById.emplace(NextVertexId, v);
    ByIndex.push_back(v);
    ++NextVertexId;
    ++NextVertexIndex;
    ++StructureVersion;
    return v;
}

void AlignmentGraphCore::AddEdge(Vertex u, Vertex v)
{
    // The version moves only when boost reports that the edge was really inserted, so re-adding an
    // existing edge does not invalidate pending matrices.
    if (boost::add_edge(u, v, Graph).second) ++StructureVersion;
}

void AlignmentGraphCore::CheckNotEmpty(const std::string& read) const
{
    // Both checks throw invalid_argument before any state changes.
    if (read.empty()) throw std::invalid_argument("cannot add an empty read to a POA graph");
    if (read.size() > MaxReadLength)
        throw std::invalid_argument("read of " + std::to_string(read.size()) +
                                    " bases is too long for a POA graph");
}

void AlignmentGraphCore::AddRead(const std::string& read, const AlignSetup& setup,
                                 SdpRangeFinder* rangeFinder, ReadPath* path)
{
    // The first read skips alignment, so setup and rangeFinder go unused; later reads take the
    // two-step path, and unique_ptr frees the matrix even when CommitAdd throws.
    if (ReadCount == 0) {
        AddFirstRead(read, path);
        return;
    }
    std::unique_ptr<PoaAlignmentMatrix> matrix{TryAddRead(read, setup, rangeFinder)};
    CommitAdd(matrix.get(), path);
}

// Example: "ACG" yields enter→A→C→G→exit, each new vertex with Reads 1, and MarkSpannedVertices
// then raises SpanningReads of A, C and G to 1.
void AlignmentGraphCore::AddFirstRead(const std::string& read, ReadPath* path)
{
    CheckNotEmpty(read);
    if (path) path->clear();
    Vertex previous = EnterVertex;
    Vertex first = EnterVertex;
    for (size_t i = 0; i < read.size(); ++i) {
        const Vertex v = CreateVertex(read[i], 1, 0);
        if (path) path->push_back(Graph[v].Node.Id);
        AddEdge(previous, v);
        if (i == 0) first = v;
        previous = v;
    }
    AddEdge(previous, ExitVertex);
    MarkSpannedVertices(first, previous);
    ++ReadCount;
}

std::vector<std::unique_ptr<PoaAlignmentMatrix>> AlignmentGraphCore::TryAddReads(
    const std::vector<std::string>& reads, const AlignSetup& setup,
    const std::vector<SdpRangeFinder*>& finders,
    std::vector<std::unique_ptr<MatrixCellBuffers>>& buffers, const TaskRunner& run)
{
    // Sizes are checked and every read is validated before any alignment starts, so a bad read
    // leaves the graph and the finders untouched.
    if (finders.size() != reads.size() || buffers.size() != reads.size())
        throw std::invalid_argument("one range finder and one cell buffer per read needed");
    for (const std::string& read : reads)
        CheckNotEmpty(read);
    // The consensus path is the same for every read, and making it writes the
    // vertices' scores: it is made once here, and with the snapshot already
    // current the alignments only read the graph.
    const auto path = FindConsensusPath(setup.Kind, NoMinCoverage);
    const std::vector<uint64_t> ids = PathIds(path);
    const std::string consensus = PathSequence(path);
    const auto snapshot = Snapshot();
    std::vector<std::unique_ptr<PoaAlignmentMatrix>> matrices(reads.size());
    // Task k writes only finders[k], matrices[k] and buffers[k], which lets run execute tasks
    // concurrently. Every matrix is stamped with the current version, so once committing one of
    // them changes the structure, CommitAdd rejects the rest.
    run(reads.size(), [&](size_t k) {
        finders[k]->PrepareRangeFinder(*this, ids, consensus, reads[k]);
        matrices[k] = std::make_unique<PoaAlignmentMatrixImpl>(
            this, StructureVersion, snapshot, reads[k], setup, &finders[k]->Intervals(), &buffers[k]);
    });
    return matrices;
}

PoaAlignmentMatrix* AlignmentGraphCore::TryAddRead(const std::string& read, const AlignSetup& setup,
                                                   SdpRangeFinder* rangeFinder)
{
    CheckNotEmpty(read);
    // Without a range finder, intervals stays null and the matrix gets no read intervals.
    const std::vector<ReadInterval>* intervals = nullptr;
    if (rangeFinder) {
        const auto path = FindConsensusPath(setup.Kind, NoMinCoverage);
        rangeFinder->PrepareRangeFinder(*this, PathIds(path), PathSequence(path), read);
        intervals = &rangeFinder->Intervals();
    }
    // The caller owns the returned matrix, and CommitAdd does not free it.
    return new PoaAlignmentMatrixImpl(this, StructureVersion, Snapshot(), read, setup, intervals);
}

void AlignmentGraphCore::CommitAdd(PoaAlignmentMatrix* matrix, ReadPath* path)
{
    auto* mat = dynamic_cast<PoaAlignmentMatrixImpl*>(matrix);
    if (!mat) throw std::invalid_argument("no POA alignment matrix to commit");
    // A matrix from another graph, or one made before any later structural change, would point at
    // stale indices, so both cases are refused.
    if (mat->Graph != this || mat->StructureVersion != StructureVersion)
        throw std::invalid_argument(
            "the POA alignment matrix was not made from this graph as it stands");

    const std::string& read = mat->ReadSequence;
    const uint32_t L = static_cast<uint32_t>(read.size());
    const bool local = mat->Kind == AlignKind::LOCAL;
    const GraphSnapshot& snap = *mat->Snapshot;
    const uint32_t enterIdx = static_cast<uint32_t>(Graph[EnterVertex].Index);
    const uint32_t exitIdx = static_cast<uint32_t>(Graph[ExitVertex].Index);
    const Vertex none = boost::graph_traits<BoostGraph>::null_vertex();

    // pending is the vertex that the next vertex met in the traceback must link forward to,
    // lastVisited is the graph vertex handled in the previous step, and inherit hands that
    // vertex's SpanningReads to each new vertex.
    if (path) path->assign(L, NoPathEntry);
    const auto setPath = [&](uint32_t pos, Vertex v) {
        if (path) (*path)[pos] = Graph[v].Node.Id;
    };

    // The cell before exit at the last row gives the read's final graph vertex, which
    // MarkSpannedVertices uses as its end.
    const uint32_t endIdx = mat->CellPrevious(exitIdx, L);
    uint32_t v = exitIdx;
    uint32_t i = L;
    Vertex pending = none;
    Vertex lastVisited = none;
    int32_t inherit = 0;

    // The traceback runs from (exit, L) back to (enter, 0), with each step consuming zero or one
    // read base.
    while (i > 0 || v != enterIdx) {
        if (v >= snap.NumVertices || !mat->HoldsRow(v, i))
            throw std::out_of_range("Unable to find key in unordered_map.");
        const PoaMove move = mat->CellMove(v, i);
        const uint32_t p = mat->CellPrevious(v, i);
        const Vertex vd = ByIndex[v];
        switch (move) {
            case PoaMove::End: {
                pending = ExitVertex;
                // In local mode, read bases after the best row of p become a chain into exit.
                // Example: i=10 and r=7 create read[7]→read[8]→read[9]→exit, leave pending at the
                // read[7] vertex and set i to 7.
                if (local && p < snap.NumVertices) {
                    const int64_t r = mat->FirstMaxRow(p);
                    if (r >= 0 && r < static_cast<int64_t>(i)) {
                        for (int64_t q = static_cast<int64_t>(i) - 1; q >= r; --q) {
                            const Vertex nv = CreateVertex(read[q], 1, inherit);
                            AddEdge(nv, pending);
                            setPath(static_cast<uint32_t>(q), nv);
                            pending = nv;
                        }
                        i = static_cast<uint32_t>(r);
                    }
                }
                break;
            }
            // A match reuses vd, linking it to any pending new vertex, and adds one to its read
            // count without creating a vertex.
            case PoaMove::Match:
                --i;
                setPath(i, vd);
                if (pending != none) {
                    AddEdge(vd, pending);
                    pending = none;
                }
                ++Graph[vd].Node.Reads;
                break;
            // A mismatch is not merged into vd: it creates a vertex for the read base, exactly as
            // an insertion does, and links it forward to the following vertex.
            case PoaMove::Mismatch:
            case PoaMove::Insert: {
                --i;
                const Vertex nv = CreateVertex(read[i], 1, inherit);
                AddEdge(nv, pending != none ? pending : lastVisited);
                setPath(i, nv);
                pending = nv;
                break;
            }
            case PoaMove::Delete:
                // vd is skipped without a read base, so the next vertex links straight past it to
                // lastVisited.
                if (pending == none) pending = lastVisited;
                break;
            case PoaMove::Start: {
                // Every read base still unconsumed becomes a chain feeding the vertex after this
                // one, which exhausts the read.
                Vertex target = pending != none ? pending : lastVisited;
                for (int64_t q = static_cast<int64_t>(i) - 1; q >= 0; --q) {
                    const Vertex nv = CreateVertex(read[q], 1, inherit);
                    AddEdge(nv, target);
                    setPath(static_cast<uint32_t>(q), nv);
                    target = nv;
                }
                pending = target;
                i = 0;
                break;
            }
            default:
                throw std::runtime_error("unreachable");
        }
        // This runs for every move, so inherit always reflects the vertex that the traceback just
        // left.
        inherit = Graph[vd].Node.SpanningReads;
        lastVisited = vd;
        v = p;
    }

    Vertex first = lastVisited;
    // Read-only vertices at the front still need an edge from enter, and the first of them becomes
    // the start of the spanned range.
    if (pending != none) {
        AddEdge(EnterVertex, pending);
        first = pending;
    }
    if (first != ExitVertex && endIdx < snap.NumVertices) MarkSpannedVertices(first, ByIndex[endIdx]);
    ++ReadCount;
}

void AlignmentGraphCore::MarkSpannedVertices(Vertex first, Vertex last)
{
    // The forward search marks everything reachable from first. The backward search from last
    // keeps only marked vertices, so the result is every vertex on some path from first to last,
    // and taken counts each of them once.
    const size_t n = ByIndex.size();
    std::vector<char> forward(n, 0);
    std::vector<char> taken(n, 0);
    std::vector<Vertex> stack{first};
    while (!stack.empty()) {
        const Vertex v = stack.back();
        stack.pop_back();
        const auto idx = Graph[v].Index;
        if (forward[idx]) continue;
        forward[idx] = 1;
        for (auto [e, eEnd] = boost::out_edges(v, Graph); e != eEnd; ++e)
            stack.push_back(boost::target(*e, Graph));
    }
    std::vector<Vertex> spanned;
    stack.push_back(last);
    while (!stack.empty()) {
        const Vertex v = stack.back();
        stack.pop_back();
        const auto idx = Graph[v].Index;
        if (!forward[idx] || taken[idx]) continue;
        taken[idx] = 1;
        spanned.push_back(v);
        for (auto [e, eEnd] = boost::in_edges(v, Graph); e != eEnd; ++e)
            stack.push_back(boost::source(*e, Graph));
    }
    for (const Vertex v : spanned)
        ++Graph[v].Node.SpanningReads;
}

void AlignmentGraphCore::PruneGraph(int32_t minCoverage)
{
    // Sentinels are never removed; the Ids of the remaining vertices do not change, so VertexById
    // keys stay valid.
    std::vector<Vertex> victims;
    for (const Vertex v : ByIndex)
        if (v != EnterVertex && v != ExitVertex && Graph[v].Node.Reads < minCoverage)
            victims.push_back(v);
    for (const Vertex v : victims) {
        boost::clear_vertex(v, Graph);
        VertexById.erase(Graph[v].Node.Id);
        boost::remove_vertex(v, Graph);
    }
    // Indices are renumbered densely in boost's vertex order, which restores the rule that Index
    // equals position in ByIndex.
    ByIndex.clear();
    uint64_t index = 0;
    for (auto [vi, viEnd] = boost::vertices(Graph); vi != viEnd; ++vi) {
        Graph[*vi].Index = index++;
        ByIndex.push_back(*vi);
    }
    NextVertexIndex = index;
    ++StructureVersion;
}

std::shared_ptr<const GraphSnapshot> AlignmentGraphCore::Snapshot() const
{
    // The snapshot is rebuilt only after a structural change; read-count updates alone do not bump
    // the version.
    if (CachedSnapshot && CachedVersion == StructureVersion) return CachedSnapshot;

    auto snap = std::make_shared<GraphSnapshot>();
    const uint32_t n = static_cast<uint32_t>(ByIndex.size());
    snap->NumVertices = n;
    snap->EnterIndex = static_cast<uint32_t>(Graph[EnterVertex].Index);
    snap->ExitIndex = static_cast<uint32_t>(Graph[ExitVertex].Index);
    snap->Ids.resize(n);
    snap->Bases.resize(n);
    // Compressed adjacency: the predecessors of v are Preds[PredOffsets[v]] to
    // Preds[PredOffsets[v+1]] in ascending index order, so predecessors 5 and 0 are stored as 0
    // and 5.
    snap->PredOffsets.assign(n + 1, 0);
    snap->SuccOffsets.assign(n + 1, 0);
    const size_t numEdges = boost::num_edges(Graph);
    snap->Preds.reserve(numEdges);
    snap->Succs.reserve(numEdges);
    for (uint32_t v = 0; v < n; ++v) {
        const Vertex vd = ByIndex[v];
        snap->Ids[v] = Graph[vd].Node.Id;
        snap->Bases[v] = Graph[vd].Node.Base;
        const size_t predStart = snap->Preds.size();
        for (auto [e, eEnd] = boost::in_edges(vd, Graph); e != eEnd; ++e)
            snap->Preds.push_back(static_cast<uint32_t>(Graph[boost::source(*e, Graph)].Index));
        std::sort(snap->Preds.begin() + predStart, snap->Preds.end());
        snap->PredOffsets[v + 1] = static_cast<uint32_t>(snap->Preds.size());
        const size_t succStart = snap->Succs.size();
        for (auto [e, eEnd] = boost::out_edges(vd, Graph); e != eEnd; ++e)
            snap->Succs.push_back(static_cast<uint32_t>(Graph[boost::target(*e, Graph)].Index));
        std::sort(snap->Succs.begin() + succStart, snap->Succs.end());
        snap->SuccOffsets[v + 1] = static_cast<uint32_t>(snap->Succs.size());
    }

    // Depth-first topological sort: roots in vertex-list order, out-edges in
    // ascending target index; the reverse of the finishing order.
    enum : uint8_t { White, Grey, Black };
    std::vector<uint8_t> colour(n, White);
    std::vector<uint32_t> finished;
    finished.reserve(n);
    std::vector<std::pair<uint32_t, uint32_t>> stack;  // vertex, next successor slot
    for (uint32_t root = 0; root < n; ++root) {
        if (colour[root] != White) continue;
        colour[root] = Grey;
        stack.emplace_back(root, snap->SuccOffsets[root]);
        while (!stack.empty()) {
            // v and next refer into stack, so they are not used after emplace_back, which can
            // reallocate it.
            auto& [v, next] = stack.back();
            if (next < snap->SuccOffsets[v + 1]) {
                const uint32_t w = snap->Succs[next++];
                // A grey successor is still on the stack, which means a back edge and therefore a
                // cycle.
                if (colour[w] == Grey) throw boost::not_a_dag();
                if (colour[w] == White) {
                    colour[w] = Grey;
                    stack.emplace_back(w, snap->SuccOffsets[w]);
                }
            } else {
                colour[v] = Black;
                finished.push_back(v);
                stack.pop_back();
            }
        }
    }
    // The sorted successors and the fixed root order make the order depend only on the structure.
    snap->TopologicalOrder.assign(finished.rbegin(), finished.rend());

    CachedSnapshot = std::move(snap);
    CachedVersion = StructureVersion;
    return CachedSnapshot;
}

std::vector<Vertex> AlignmentGraphCore::TopologicalOrder() const
{
    const auto snap = Snapshot();
    std::vector<Vertex> order;
    order.reserve(snap->TopologicalOrder.size());
    for (const uint32_t v : snap->TopologicalOrder)
        order.push_back(ByIndex[v]);
    return order;
}

std::vector<uint32_t> AlignmentGraphCore::FindConsensusPath(AlignKind kind, int32_t minCoverage)
{
    const auto snap = Snapshot();
    const uint32_t enterIdx = snap->EnterIndex;
    const uint32_t exitIdx = snap->ExitIndex;
    // The enter vertex has reaching score 0, so a vertex right after it gets r equal to s, never
    // above s, and the enter vertex never joins the path.
    Graph[EnterVertex].Node.ReachingScore = 0.0f;

    float best = PoaAlignmentMatrixImpl::LowestScore;
    uint32_t bestVertex = NoVertex;
    std::vector<uint32_t> bestPrev(snap->NumVertices, NoVertex);
    // Only SEMIGLOBAL and LOCAL are treated as non-global.
    const bool global = !(kind == AlignKind::SEMIGLOBAL || kind == AlignKind::LOCAL);
    const int32_t readCount = static_cast<int32_t>(ReadCount);

    // The sentinels are left out by identity: after a prune the topological
    // order need not begin with the enter vertex.
    for (const uint32_t v : snap->TopologicalOrder) {
        if (v == enterIdx || v == exitIdx) continue;
        PoaNode& node = Graph[ByIndex[v]].Node;
        // Example: with 10 reads in global mode, a vertex with 7 reads scores 2·7−10−0.0001 =
        // 3.9999, and one with 5 reads scores −0.0001, so a half-covered vertex slightly lowers
        // any path through it.
        const int32_t k = global ? readCount : std::max(node.SpanningReads, minCoverage);
        const int32_t raw = static_cast<int32_t>(2 * int64_t{node.Reads} - k);
        const float s = static_cast<float>(raw) - 0.0001f;
        node.Score = s;
        node.ReachingScore = s;
        // A vertex extends its best predecessor's path only when that raises its own score;
        // otherwise its path starts at itself and bestPrev stays NoVertex.
        for (const uint32_t* u = snap->PredBegin(v); u != snap->PredEnd(v); ++u) {
            const float r = s + Graph[ByIndex[*u]].Node.ReachingScore;
            if (r > node.ReachingScore) {
                node.ReachingScore = r;
                bestPrev[v] = *u;
            }
            // Only vertices with a predecessor can become the end, and ties go to the lower index.
            // With no candidate, bestVertex stays NoVertex and the path is empty.
            if (r > best) {
                best = r;
                bestVertex = v;
            } else if (r == best && v < bestVertex) {
                bestVertex = v;
            }
        }
    }

    std::vector<uint32_t> path;
    for (uint32_t v = bestVertex; v != NoVertex; v = bestPrev[v])
        path.push_back(v);
    std::reverse(path.begin(), path.end());
    return path;
}

std::string AlignmentGraphCore::PathSequence(const std::vector<uint32_t>& path) const
{
    std::string seq;
    seq.reserve(path.size());
    for (const uint32_t v : path)
        seq.push_back(Graph[ByIndex[v]].Node.Base);
    return seq;
}

std::vector<uint64_t> AlignmentGraphCore::PathIds(const std::vector<uint32_t>& path) const
{
    std::vector<uint64_t> ids;
    ids.reserve(path.size());
    for (const uint32_t v : path)
        ids.push_back(Graph[ByIndex[v]].Node.Id);
    return ids;
}

PoaConsensus* AlignmentGraphCore::FindConsensus(const AlignSetup& setup, int32_t minCoverage)
{
    const auto path = FindConsensusPath(setup.Kind, minCoverage);
    return new PoaConsensus(PathSequence(path), *this, PathIds(path));
}

std::vector<Consensus::ScoredMutation>* AlignmentGraphCore::ProposeVariants(
    const std::vector<uint64_t>& path) const
{
    using Consensus::Mutation;
    // VertexById.at throws out_of_range for an id that is not in the graph.
    std::vector<Vertex> vertices;
    vertices.reserve(path.size());
    for (const uint64_t id : path)
        vertices.push_back(VertexById.at(id));

    auto* result = new std::vector<Consensus::ScoredMutation>();
    const size_t n = vertices.size();
    // The caller owns the returned vector, and paths shorter than five vertices get no proposals.
    if (n < 5) return result;
    const auto byIndex = [&](Vertex a, Vertex b) { return Graph[a].Index < Graph[b].Index; };
    const auto hasEdge = [&](Vertex a, Vertex b) { return boost::edge(a, b, Graph).second; };

    // Positions 0 to 2 and the last position are never given variants.
    for (size_t i = 3; i <= n - 2; ++i) {
        const Vertex prev = vertices[i - 1];
        const Vertex cur = vertices[i];
        const Vertex next = vertices[i + 1];
        std::vector<Vertex> s1;
        for (auto [e, eEnd] = boost::out_edges(prev, Graph); e != eEnd; ++e)
            s1.push_back(boost::target(*e, Graph));
        std::sort(s1.begin(), s1.end(), byIndex);

        // A direct edge from prev to next yields a deletion, scored as the negative of cur's
        // score.
        if (std::find(s1.begin(), s1.end(), next) != s1.end())
            result->push_back(
                Mutation::Deletion(i, 1).ToScored(-static_cast<double>(Graph[cur].Node.Score)));

        // Candidates are successors of prev in ascending index order, and the strict comparison
        // keeps the lowest index on ties.
        const auto bestOf = [&](auto&& accept) {
            Vertex best = boost::graph_traits<BoostGraph>::null_vertex();
            for (const Vertex u : s1) {
                if (!accept(u)) continue;
                if (best == boost::graph_traits<BoostGraph>::null_vertex() ||
                    Graph[u].Node.Score > Graph[best].Node.Score)
                    best = u;
            }
            return best;
        };
        // A successor of prev that also leads into cur is proposed as a base inserted at i.
        const Vertex ins = bestOf([&](Vertex u) { return hasEdge(u, cur); });
        if (ins != boost::graph_traits<BoostGraph>::null_vertex())
            result->push_back(Mutation::Insertion(i, Graph[ins].Node.Base)
                                  .ToScored(static_cast<double>(Graph[ins].Node.Score)));
        // A successor of prev other than cur that leads into next is proposed as a substitution at
        // i.
        const Vertex sub = bestOf([&](Vertex u) { return u != cur && hasEdge(u, next); });
        if (sub != boost::graph_traits<BoostGraph>::null_vertex())
            result->push_back(Mutation::Substitution(i, Graph[sub].Node.Base)
                                  .ToScored(static_cast<double>(Graph[sub].Node.Score)));
    }
    return result;
}

}  // namespace detail

// Sequential TaskRunner: it calls the task for 0 to n−1 in order on the calling thread.
void RunInTurn(size_t n, const std::function<void(size_t)>& task)
{
    for (size_t k = 0; k < n; ++k)
        task(k);
}

// The core is held by raw pointer, deleted in the destructor and deep-copied by the copy
// constructor.
AlignmentGraph::AlignmentGraph() : impl_{new detail::AlignmentGraphCore()} {}

// The wrapper gets its own copy of the given core rather than sharing it.
AlignmentGraph::AlignmentGraph(const detail::AlignmentGraphCore& core)
    : impl_{new detail::AlignmentGraphCore(core)}
{}

AlignmentGraph::AlignmentGraph(const AlignmentGraph& other)
    : impl_{new detail::AlignmentGraphCore(*other.impl_)}
{}

AlignmentGraph::~AlignmentGraph() { delete impl_; }

void AlignmentGraph::AddRead(const std::string& read, const AlignSetup& setup,
                             detail::SdpRangeFinder* rangeFinder, ReadPath* path)
{
    impl_->AddRead(read, setup, rangeFinder, path);
}

void AlignmentGraph::AddFirstRead(const std::string& read, ReadPath* path)
{
    impl_->AddFirstRead(read, path);
}

PoaAlignmentMatrix* AlignmentGraph::TryAddRead(const std::string& read, const AlignSetup& setup,
                                               detail::SdpRangeFinder* rangeFinder)
{
    return impl_->TryAddRead(read, setup, rangeFinder);
}

void AlignmentGraph::CommitAdd(PoaAlignmentMatrix* matrix, ReadPath* path)
{
    impl_->CommitAdd(matrix, path);
}

std::vector<std::unique_ptr<PoaAlignmentMatrix>> AlignmentGraph::TryAddReads(
    const std::vector<std::string>& reads, const AlignSetup& setup,
    const std::vector<detail::SdpRangeFinder*>& finders,
    std::vector<std::unique_ptr<detail::MatrixCellBuffers>>& buffers, const TaskRunner& run)
{
    return impl_->TryAddReads(reads, setup, finders, buffers, run);
}

void AlignmentGraph::PruneGraph(int32_t minCoverage) { impl_->PruneGraph(minCoverage); }

uint64_t AlignmentGraph::NumReads() const { return impl_->NumReads(); }

PoaConsensus* AlignmentGraph::FindConsensus(const AlignSetup& setup, int32_t minCoverage)
{
    return impl_->FindConsensus(setup, minCoverage);
}

std::vector<Consensus::ScoredMutation>* AlignmentGraph::ProposeVariants(
    const std::vector<uint64_t>& path) const
{
    return impl_->ProposeVariants(path);
}

std::string AlignmentGraph::ToGraphViz(int flags, const PoaConsensus* consensus) const
{
    return impl_->ToGraphViz(flags, consensus);
}

void AlignmentGraph::WriteGraphCsv(std::ostream& out) const { impl_->WriteGraphCsv(out); }

}  // namespace Poa
}  // namespace Quorin
