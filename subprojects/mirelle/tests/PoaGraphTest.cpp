/*
 * Exercises the POA graph, its alignment matrices, the consensus search, the CSV and dot writers
 * and variant proposal on small reads whose vertex numbers can be traced by hand. Ids 0 and 1 are
 * the enter (^) and exit ($) sentinels, and each new base takes the next id in creation order, so
 * a first read ACG sits on 2, 3 and 4. Tests build graphs with AddFirstRead or AddRead and inspect
 * them through PoaTestUtils::Vertices, Edges and Csv. TryAddRead only returns a matrix, and
 * CommitAdd later threads it into the graph; CommitAdd refuses a matrix from another graph or one
 * made before a later commit.
 */
#include <quorin/poa/AlignmentGraph.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <quorin/consensus/Mutation.h>
#include <quorin/poa/GraphVizFlags.h>
#include <quorin/poa/PoaAlignmentMatrix.h>
#include <quorin/poa/PoaConsensus.h>

#include "PoaTestUtils.h"
#include "TestUtils.h"

using namespace Quorin::Poa;
using PoaTestUtils::Edges;
using PoaTestUtils::Vertices;
using EdgeList = std::vector<std::pair<uint64_t, uint64_t>>;

namespace {

// GLOBAL must end in row L of a predecessor of exit, while LOCAL may start and end at any cell.
const AlignSetup Global = DefaultPoaSetup(AlignKind::GLOBAL);
const AlignSetup Local = DefaultPoaSetup(AlignKind::LOCAL);

// Two reads sharing CCCCAAAA, pruned to what both support: the C run keeps
// no in-edge.
AlignmentGraph OrphanedRunGraph()
{
    AlignmentGraph g;
    g.AddRead("TTTTCCCCAAAA", Global);
    g.AddRead("GGGGCCCCAAAA", Global);
    g.PruneGraph(2);
    return g;
}

}  // namespace

// An empty graph holds just the two sentinels, with zero counts in every CSV column and no edge in
// the dot output.
TEST(AlignmentGraph, NewGraphHasOnlySentinels)
{
    AlignmentGraph g;
    EXPECT_EQ(g.NumReads(), 0u);
    // Nothing orders the two sentinels; the depth-first search finishes the
    // enter vertex first.
    EXPECT_EQ(PoaTestUtils::Csv(g),
              "Id,Base,Reads,SpanningReads,Score,ReachingScore\n1,$,0,0,0,0\n0,^,0,0,0,0\n");
    EXPECT_EQ(g.ToGraphViz(),
              "digraph G {\nrankdir=\"LR\";\n0[shape=Mrecord, label=\"{ ^ | 0 }\"];\n"
              "1[shape=Mrecord, label=\"{ $ | 0 }\"];\n}\n");
    std::unique_ptr<PoaConsensus> c{g.FindConsensus(Global)};
    EXPECT_EQ(c->Sequence, "");
    EXPECT_TRUE(c->Path.empty());
}

// After each read the test checks the path, which is the vertex id of every read base, along with
// the counts and edges; the mismatched T is the fifth vertex created, so it becomes id 5.
TEST(AlignmentGraph, ThreadingReads)
{
    AlignmentGraph g;
    ReadPath path;
    g.AddFirstRead("ACG", &path);
    EXPECT_EQ(path, (ReadPath{2, 3, 4}));
    EXPECT_EQ(Edges(g), (EdgeList{{0, 2}, {2, 3}, {3, 4}, {4, 1}}));
    for (uint64_t id : {2, 3, 4}) {
        EXPECT_EQ(Vertices(g)[id].Reads, 1);
        EXPECT_EQ(Vertices(g)[id].SpanningReads, 1);
    }

    // The same read again: every base matched, nothing new.
    g.AddRead("ACG", Global, nullptr, &path);
    EXPECT_EQ(path, (ReadPath{2, 3, 4}));
    EXPECT_EQ(Edges(g).size(), 4u);
    for (uint64_t id : {2, 3, 4}) {
        EXPECT_EQ(Vertices(g)[id].Reads, 2);
        EXPECT_EQ(Vertices(g)[id].SpanningReads, 2);
    }
    EXPECT_EQ(g.NumReads(), 2u);

    // A middle mismatch: one new vertex beside the old one.
    g.AddRead("ATG", Global, nullptr, &path);
    EXPECT_EQ(path, (ReadPath{2, 5, 4}));
    auto v = Vertices(g);
    EXPECT_EQ(v[5].Base, 'T');
    EXPECT_EQ(v[5].Reads, 1);
    EXPECT_EQ(v[5].SpanningReads, 3);  // 2 inherited from G, 1 from the marking
    EXPECT_THAT(Edges(g), testing::IsSupersetOf(EdgeList{{2, 5}, {5, 4}}));

    // A missing middle base: one bypass edge, no vertex.
    const size_t edges = Edges(g).size();
    g.AddRead("AG", Global, nullptr, &path);
    EXPECT_EQ(path, (ReadPath{2, 4}));
    // Six vertices remain: the two sentinels, A, C, G and the T from the previous read.
    EXPECT_EQ(Vertices(g).size(), 6u);
    EXPECT_EQ(Edges(g).size(), edges + 1);
    EXPECT_EQ(Edges(g).back(), (std::pair<uint64_t, uint64_t>{2, 4}));
}

// A LOCAL read that matches only in its middle keeps its unaligned ends as new chains, so each of
// its 13 bases still lands on a vertex of the same base.
TEST(AlignmentGraph, LocalReadEndsBecomeChains)
{
    AlignmentGraph g;
    g.AddFirstRead("ACGTACGTAC");
    ReadPath path;
    g.AddRead("TTTTACGTATTTT", Local, nullptr, &path);
    ASSERT_EQ(path.size(), 13u);
    const auto v = Vertices(g);
    const std::string read = "TTTTACGTATTTT";
    for (size_t i = 0; i < path.size(); ++i) {
        ASSERT_NE(path[i], ~uint64_t{0});
        EXPECT_EQ(v.at(path[i]).Base, read[i]);
    }
    // The unaligned prefix hangs from the enter vertex, the suffix runs into
    // the exit vertex.
    const auto edges = Edges(g);
    EXPECT_THAT(edges, testing::Contains(std::pair<uint64_t, uint64_t>{0, path[0]}));
    EXPECT_THAT(edges, testing::Contains(std::pair<uint64_t, uint64_t>{path[12], 1}));
    // The matched stretch ACGTA reuses the first read's vertices.
    EXPECT_EQ(path[4], 6u);
    EXPECT_EQ(path[8], 6u + 4);
    // The suffix lies after the alignment's last vertex and is not marked.
    EXPECT_EQ(v.at(path[12]).SpanningReads, 0);
}

// The final mismatch lies in the T column, so the alignment ends there. Spanning marking therefore
// runs up to the old T, which reaches 2, while the new A hangs off that span and stays at 0.
TEST(AlignmentGraph, TrailingMismatchMarksTheOldVertex)
{
    AlignmentGraph g;
    g.AddFirstRead("ACGT");
    ReadPath path;
    g.AddRead("ACGA", Global, nullptr, &path);
    const auto v = Vertices(g);
    ASSERT_EQ(path, (ReadPath{2, 3, 4, 6}));
    EXPECT_EQ(v.at(5).SpanningReads, 2);  // the mismatched T
    EXPECT_EQ(v.at(6).SpanningReads, 0);  // the new A
}

// Pruning renumbers vertices but keeps their ids. ShowDetails labels begin with the id, so the new
// A has index 6 but id 7, one past the id 6 of the pruned T.
TEST(AlignmentGraph, PruneKeepsSentinelsAndRenumbers)
{
    AlignmentGraph g;
    g.AddFirstRead("ACGT");
    g.AddRead("ACGT", Global);
    g.AddRead("ACTT", Global);
    g.PruneGraph(2);
    auto v = Vertices(g);
    EXPECT_EQ(v.size(), 6u);
    EXPECT_TRUE(v.count(0) && v.count(1));
    EXPECT_FALSE(v.count(6));  // the single-read T
    // Dot node names are the new indices 0 .. 5; a new vertex gets index 6.
    g.AddRead("ACGTA", Global);
    const std::string dot = g.ToGraphViz(GraphVizFlags::ShowDetails);
    EXPECT_NE(dot.find("\n6[shape=Mrecord, label=\"{ { 7 | A }"), std::string::npos) << dot;
    // A threshold above every read count leaves only the sentinels, yet NumReads still counts all
    // four reads.
    g.PruneGraph(100);
    EXPECT_EQ(Vertices(g).size(), 2u);
    EXPECT_EQ(g.NumReads(), 4u);
}

// AddRead, AddFirstRead and TryAddRead all refuse an empty read with invalid_argument, whether or
// not the graph is empty. The refusals leave the read count and the six vertices of ACGT as they
// were.
TEST(AlignmentGraph, EmptyReadsAreRefused)
{
    AlignmentGraph g;
    EXPECT_THROW(g.AddRead("", Global), std::invalid_argument);
    EXPECT_THROW(g.AddFirstRead(""), std::invalid_argument);
    g.AddFirstRead("ACGT");
    EXPECT_THROW(g.AddRead("", Local), std::invalid_argument);
    // The delete frees a matrix if one were returned, so nothing leaks either way.
    EXPECT_THROW(delete g.TryAddRead("", Global), std::invalid_argument);
    EXPECT_EQ(g.NumReads(), 1u);
    EXPECT_EQ(Vertices(g).size(), 6u);
}

// Matrix b was made before a was committed, and c belongs to another graph; both are refused, so
// only a is counted.
TEST(AlignmentGraph, StaleMatricesAreRefused)
{
    AlignmentGraph g;
    g.AddFirstRead("ACGT");
    std::unique_ptr<PoaAlignmentMatrix> a{g.TryAddRead("AGGT", Global)};
    std::unique_ptr<PoaAlignmentMatrix> b{g.TryAddRead("ACCT", Global)};
    g.CommitAdd(a.get());
    EXPECT_THROW(g.CommitAdd(b.get()), std::invalid_argument);
    AlignmentGraph other;
    other.AddFirstRead("ACGT");
    std::unique_ptr<PoaAlignmentMatrix> c{other.TryAddRead("ACGT", Global)};
    EXPECT_THROW(g.CommitAdd(c.get()), std::invalid_argument);
    EXPECT_EQ(g.NumReads(), 2u);
}

// A copied graph takes later reads without touching its source: ACCT adds a mismatch vertex to the
// copy only.
TEST(AlignmentGraph, CopiesAreIndependent)
{
    AlignmentGraph g;
    g.AddFirstRead("ACGT");
    AlignmentGraph copy(g);
    copy.AddRead("ACCT", Global);
    EXPECT_EQ(g.NumReads(), 1u);
    EXPECT_EQ(Vertices(g).size(), 6u);
    EXPECT_EQ(Vertices(copy).size(), 7u);
    EXPECT_EQ(Edges(AlignmentGraph(g)), Edges(g));
}

// The printout shows a match scoring 3 and an insertion or deletion costing 4 each, so three
// matches give 9. The exit column holds -inf except in its last row, which carries the best end.
TEST(PoaAlignmentMatrix, ScoresAndPrint)
{
    AlignmentGraph g;
    g.AddFirstRead("ACG");
    std::unique_ptr<PoaAlignmentMatrix> m{g.TryAddRead("ACG", Global)};
    EXPECT_EQ(m->Score(), 9.0f);
    EXPECT_EQ(m->NumRows(), 4u);
    EXPECT_EQ(m->NumCols(), 5u);

    testing::internal::CaptureStdout();
    m->Print();
    const std::string text = testing::internal::GetCapturedStdout();
    // Columns in topological order: ^ A C G $.
    EXPECT_EQ(text,
              "           0     2     3     4     1\n"
              "           ^     A     C     G     $\n"
              "\n"
              "     -    0Z   -4D   -8D  -12D -infZ\n"
              "\n"
              "     A   -4I    3=   -1D   -5D -infZ\n"
              "\n"
              "     C   -8I   -1I    6=    2D -infZ\n"
              "\n"
              "     G  -12I   -5I    2I    9=    9E\n");

    std::unique_ptr<PoaAlignmentMatrix> local{g.TryAddRead("ACG", Local)};
    EXPECT_EQ(local->Score(), 9.0f);
    // TTT shares no base with ACG. LOCAL never scores below zero, while GLOBAL still has to align
    // the whole read.
    std::unique_ptr<PoaAlignmentMatrix> l2{g.TryAddRead("TTT", Local)};
    EXPECT_EQ(l2->Score(), 0.0f);
    std::unique_ptr<PoaAlignmentMatrix> g2{g.TryAddRead("TTT", Global)};
    EXPECT_LT(g2->Score(), 0.0f);

    // In LOCAL mode every row of the enter column after row 0 is a free start.
    testing::internal::CaptureStdout();
    local->Print();
    const std::string localText = testing::internal::GetCapturedStdout();
    EXPECT_NE(localText.find("     A    0S    3="), std::string::npos) << localText;
}

// In GLOBAL mode a vertex scores 2 × Reads − NumReads − 0.0001. The shared G at id 4 gets 4 − 3 −
// 0.0001 = 0.9999, and the lone C at id 6 gets 2 − 3 − 0.0001 = -1.0001.
TEST(PoaConsensus, WorkedExamples)
{
    std::unique_ptr<const PoaConsensus> c{PoaConsensus::FindConsensus({"ACGT", "ACGT", "ACCT"})};
    EXPECT_EQ(c->Sequence, "ACGT");
    EXPECT_EQ(c->Path, (std::vector<uint64_t>{2, 3, 4, 5}));
    const auto v = Vertices(c->Graph);
    EXPECT_EQ(v.at(4).Score, "0.9999");
    EXPECT_EQ(v.at(6).Score, "-1.0001");

    // Equal alternatives: the lower vertex index wins.
    c.reset(PoaConsensus::FindConsensus({"ACGT", "ACCT"}));
    // G (id 4) and C (id 6) both score 2 − 2 − 0.0001, so G is taken.
    EXPECT_EQ(c->Sequence, "ACGT");

    EXPECT_EQ(TestUtils::ErrorOf([] { delete PoaConsensus::FindConsensus({"ACGT", ""}); }),
              "input sequences must have nonzero length.");
    // Passing no sequences is not an error; the result is an empty consensus.
    c.reset(PoaConsensus::FindConsensus({}));
    EXPECT_EQ(c->Sequence, "");
}

// Outside GLOBAL mode the subtracted count is the larger of the vertex's spanning reads and the
// minimum coverage. C has 2 reads and 2 spanning, so a minimum of 3 gives 4 − 3 − 0.0001 = 0.9999,
// and no minimum gives 4 − 2 − 0.0001 = 1.9999.
TEST(PoaConsensus, MinimumCoverageOutsideGlobalMode)
{
    for (const auto& [minCoverage, expected] :
         {std::pair<int32_t, std::string>{3, "0.9999"}, {NoMinCoverage, "1.9999"}}) {
        AlignmentGraph g;
        // The first AddRead on an empty graph lays out the starting chain, even in LOCAL mode.
        g.AddRead("ACGT", Local);
        g.AddRead("ACGT", Local);
        std::unique_ptr<PoaConsensus> c{g.FindConsensus(Local, minCoverage)};
        EXPECT_EQ(Vertices(g).at(3).Score, expected);
        EXPECT_EQ(c->Sequence, "ACGT");
    }
}

TEST(PoaConsensus, PathSurvivesPruning)
{
    // The prune leaves the C run without in-edges, so the topological order
    // begins with it and ends with the enter vertex; the sentinels must
    // still stay off the consensus.
    AlignmentGraph g = OrphanedRunGraph();
    const std::string csv = PoaTestUtils::Csv(g);
    // The C run starts at id 6 because TTTT took ids 2 to 5.
    EXPECT_EQ(csv.substr(csv.find('\n') + 1, 2), "6,");    // the first C
    EXPECT_EQ(csv.substr(csv.size() - 12), "0,^,0,0,0,0\n");  // enter last
    std::unique_ptr<PoaConsensus> c{g.FindConsensus(Global)};
    EXPECT_EQ(c->Sequence, "CCCCAAAA");
    c.reset(g.FindConsensus(Local));
    EXPECT_EQ(c->Sequence, "CCCCAAAA");
}

TEST(AlignmentGraph, TracebackIntoAnOrphanIsRefused)
{
    // A GLOBAL alignment may start in a vertex that lost its in-edges; its
    // row 0 has no move, and threading stops there.
    AlignmentGraph g = OrphanedRunGraph();
    std::unique_ptr<PoaAlignmentMatrix> m{g.TryAddRead("CCCCAAAA", Global)};
    EXPECT_EQ(TestUtils::ErrorOf([&] { g.CommitAdd(m.get()); }), "unreachable");
    EXPECT_EQ(g.NumReads(), 2u);
}

// CSV rows come in topological order. After FindConsensus each base scores 2 − 1 − 0.0001 =
// 0.9999, and C reaches 0.9999 + 0.9999 = 1.9998.
TEST(GraphOutput, CsvAndDotOfOneRead)
{
    AlignmentGraph g;
    g.AddFirstRead("AC");
    EXPECT_EQ(PoaTestUtils::Csv(g),
              "Id,Base,Reads,SpanningReads,Score,ReachingScore\n"
              "0,^,0,0,0,0\n2,A,1,1,0,0\n3,C,1,1,0,0\n1,$,0,0,0,0\n");
    EXPECT_EQ(g.ToGraphViz(),
              "digraph G {\nrankdir=\"LR\";\n"
              "0[shape=Mrecord, label=\"{ ^ | 0 }\"];\n"
              "1[shape=Mrecord, label=\"{ $ | 0 }\"];\n"
              "2[shape=Mrecord, label=\"{ A | 1 }\"];\n"
              "3[shape=Mrecord, label=\"{ C | 1 }\"];\n"
              "0->2 ;\n2->3 ;\n3->1 ;\n}\n");

    std::unique_ptr<PoaConsensus> c{g.FindConsensus(Global)};
    EXPECT_EQ(PoaTestUtils::Csv(g),
              "Id,Base,Reads,SpanningReads,Score,ReachingScore\n"
              "0,^,0,0,0,0\n2,A,1,1,0.9999,0.9999\n3,C,1,1,0.9999,1.9998\n1,$,0,0,0,0\n");
    // ShowDetails labels hold id and base, then reads and spanning, then score and reaching to two
    // decimals, so 0.9999 prints as 1.00 and 1.9998 as 2.00.
    const std::string dot = c->ToGraphViz(GraphVizFlags::HighlightConsensus | GraphVizFlags::ShowDetails);
    EXPECT_NE(dot.find("2[shape=Mrecord, style=\"filled\", fillcolor=\"lightblue\" , label=\"{ { 2 | "
                       "A } | { 1 | 1 } | { 1.00 | 1.00 } }\"];\n"),
              std::string::npos)
        << dot;
    EXPECT_NE(dot.find("{ 1.00 | 2.00 }"), std::string::npos);
    EXPECT_NE(dot.find("0[shape=Mrecord, label=\"{ { 0 | ^ }"), std::string::npos);
    // Without a consensus nothing is highlighted.
    EXPECT_EQ(g.ToGraphViz(GraphVizFlags::HighlightConsensus).find("lightblue"), std::string::npos);
}

// The file on disk must equal the in-memory CSV, and a path that cannot be opened raises
// runtime_error.
TEST(GraphOutput, FilesAreWrittenOrTheFailureReported)
{
    AlignmentGraph g;
    g.AddFirstRead("AC");
    const std::string dir = testing::TempDir();
    g.WriteGraphCsvFile(dir + "/poa-graph.csv");
    g.WriteGraphVizFile(dir + "/poa-graph.dot");
    std::ifstream csv(dir + "/poa-graph.csv");
    std::stringstream text;
    text << csv.rdbuf();
    EXPECT_EQ(text.str(), PoaTestUtils::Csv(g));
    EXPECT_THROW(g.WriteGraphCsvFile(dir + "/no/such/dir/g.csv"), std::runtime_error);
    EXPECT_THROW(g.WriteGraphVizFile(dir + "/no/such/dir/g.dot"), std::runtime_error);
}

// The deleted G and the T → C change hang branches off the consensus AAACGTTT. They are reported
// by consensus position: the deletion at 4 and the substitution at 5.
TEST(ProposeVariants, BranchesAroundTheConsensus)
{
    AlignmentGraph g;
    g.AddFirstRead("AAACGTTT");
    g.AddRead("AAACGTTT", Global);
    g.AddRead("AAACTTT", Global);   // deletion of G
    g.AddRead("AAACGCTT", Global);  // substitution T -> C at 5
    std::unique_ptr<PoaConsensus> c{g.FindConsensus(Global)};
    ASSERT_EQ(c->Sequence, "AAACGTTT");
    std::unique_ptr<std::vector<Quorin::Consensus::ScoredMutation>> v{g.ProposeVariants(c->Path)};
    std::vector<std::string> texts;
    for (const auto& m : *v)
        texts.push_back(m.ToString());
    EXPECT_THAT(texts, testing::ElementsAre(testing::HasSubstr("Deletion(4, 1)"),
                                            testing::HasSubstr("Substitution(5")));

    // The path 2, 3, 4, 5, the leading AAAC, yields no variants, and an id the graph lacks raises
    // out_of_range.
    std::unique_ptr<std::vector<Quorin::Consensus::ScoredMutation>> none{
        g.ProposeVariants({2, 3, 4, 5})};
    EXPECT_TRUE(none->empty());
    EXPECT_THROW(delete g.ProposeVariants({2, 3, 4, 5, 999}), std::out_of_range);
}
