// Text forms of a POA graph: the CSV table and the GraphViz drawing.

#include "AlignmentGraphCore.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

#include <boost/format.hpp>
#include <boost/graph/graphviz.hpp>

#include <quorin/poa/GraphVizFlags.h>
#include <quorin/poa/PoaConsensus.h>

namespace Quorin {
namespace Poa {
namespace detail {
namespace {

// Supplies the bracketed attribute list that write_graphviz prints after each vertex. The
// highlighted set is built once, at construction, rather than per vertex.
class VertexWriter
{
public:
    VertexWriter(const BoostGraph& graph, int flags, const PoaConsensus* consensus)
        : graph_{graph}, details_{(flags & GraphVizFlags::ShowDetails) != 0}
    {
        // Highlighting needs the flag, a non-null consensus and a non-empty path. The path entries
        // are compared against node Ids.
        if ((flags & GraphVizFlags::HighlightConsensus) && consensus && !consensus->Path.empty())
            highlighted_.insert(consensus->Path.begin(), consensus->Path.end());
    }

    void operator()(std::ostream& out, Vertex v) const
    {
        const PoaNode& node = graph_[v].Node;
        // The fill text is placed inside both label forms, so highlighting works with or without
        // details.
        const char* fill =
            highlighted_.count(node.Id) ? " style=\"filled\", fillcolor=\"lightblue\" ," : "";
        if (details_) {
            // The detailed record shows three rows: Id and Base, Reads and SpanningReads, and the
            // two scores to two decimals.
            out << boost::format(
                       "[shape=Mrecord,%s label=\"{ { %d | %c } | { %d | %d } | { %0.2f | %0.2f } "
                       "}\"]") %
                       fill % node.Id % node.Base % node.Reads % node.SpanningReads % node.Score %
                       node.ReachingScore;
        } else {
            out << boost::format("[shape=Mrecord,%s label=\"{ %c | %d }\"]") % fill % node.Base %
                       node.Reads;
        }
    }

private:
    const BoostGraph& graph_;
    bool details_;
    std::unordered_set<uint64_t> highlighted_;
};

struct GraphWriter
{
    // Emitted once as a graph attribute, laying the drawing out left to right.
    void operator()(std::ostream& out) const { out << "rankdir=\"LR\";" << std::endl; }
};

// Truncates any existing file. It throws runtime_error with the errno text if the file cannot be
// opened, or if the stream has failed after the flush.
void WriteTextFile(const std::string& fileName, const std::string& text)
{
    std::ofstream out(fileName, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out)
        throw std::runtime_error("could not open graph file '" + fileName +
                                 "' for writing: " + std::strerror(errno));
    out << text;
    out.flush();
    if (!out)
        throw std::runtime_error("could not write graph file '" + fileName +
                                 "': " + std::strerror(errno));
}

}  // namespace

std::string AlignmentGraphCore::ToGraphViz(int flags, const PoaConsensus* consensus) const
{
    std::ostringstream out;
    // Vertices are stored in a list, which has no built-in integer index, so the stored Index
    // property supplies the DOT vertex names.
    boost::write_graphviz(out, Graph, VertexWriter(Graph, flags, consensus),
                          boost::default_writer(), GraphWriter(),
                          boost::get(&VertexProperties::Index, Graph));
    return out.str();
}

void AlignmentGraphCore::WriteGraphCsv(std::ostream& out) const
{
    out << "Id,Base,Reads,SpanningReads,Score,ReachingScore\n";
    // Rows follow topological order. The float scores are widened to double before being streamed.
    for (const Vertex v : TopologicalOrder()) {
        const PoaNode& n = Graph[v].Node;
        out << n.Id << ',' << n.Base << ',' << n.Reads << ',' << n.SpanningReads << ','
            << static_cast<double>(n.Score) << ',' << static_cast<double>(n.ReachingScore)
            << '\n';
    }
}

}  // namespace detail

void AlignmentGraph::WriteGraphVizFile(const std::string& fileName, int flags,
                                       const PoaConsensus* consensus) const
{
    // The whole text is built before the file is opened, so an exception while rendering leaves
    // any existing file untouched.
    detail::WriteTextFile(fileName, ToGraphViz(flags, consensus));
}

void AlignmentGraph::WriteGraphCsvFile(const std::string& fileName) const
{
    std::ostringstream out;
    WriteGraphCsv(out);
    detail::WriteTextFile(fileName, out.str());
}

}  // namespace Poa
}  // namespace Quorin
