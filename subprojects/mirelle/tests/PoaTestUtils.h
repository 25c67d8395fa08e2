/*
 * Test helpers that read an alignment graph back out of its own text output. Vertices parses the
 * CSV from WriteGraphCsv into rows keyed by vertex id. Edges scans the GraphViz text for lines
 * holding "->" to recover source and target indices. RandomDna and Mutate draw from a std::mt19937
 * the caller owns, so a fixed seed gives the same template and the same noisy copies on every run.
 */
#pragma once

// Helpers of the POA tests: read a graph back through its CSV and dot text.

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <quorin/poa/AlignmentGraph.h>

namespace PoaTestUtils {

// One parsed CSV row. Score and ReachingScore stay as text, so a comparison sees exactly what the
// writer printed.
struct VertexRow
{
    char Base;
    int Reads;
    int SpanningReads;
    std::string Score;
    std::string ReachingScore;
};

inline std::string Csv(const Quorin::Poa::AlignmentGraph& g)
{
    std::ostringstream out;
    g.WriteGraphCsv(out);
    return out.str();
}

// Id -> vertex row.
inline std::map<uint64_t, VertexRow> Vertices(const Quorin::Poa::AlignmentGraph& g)
{
    std::map<uint64_t, VertexRow> rows;
    std::istringstream in(Csv(g));
    std::string line;
    // Skips the first line, which is taken as the column header.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string id, base, reads, spanning, score, reaching;
        std::getline(f, id, ',');
        std::getline(f, base, ',');
        std::getline(f, reads, ',');
        std::getline(f, spanning, ',');
        std::getline(f, score, ',');
        std::getline(f, reaching, ',');
        // Only the first character of the base field is kept. std::stoull and std::stoi throw on a
        // field that is not numeric, and a repeated id overwrites the earlier row.
        rows[std::stoull(id)] = VertexRow{base[0], std::stoi(reads), std::stoi(spanning), score, reaching};
    }
    return rows;
}

// Edges as (source index, target index), in creation order.
inline std::vector<std::pair<uint64_t, uint64_t>> Edges(const Quorin::Poa::AlignmentGraph& g)
{
    std::vector<std::pair<uint64_t, uint64_t>> edges;
    std::istringstream in(g.ToGraphViz());
    std::string line;
    while (std::getline(in, line)) {
        const auto arrow = line.find("->");
        if (arrow == std::string::npos) continue;
        // stoull skips leading spaces and stops at the first non-digit. A line such as "3 -> 7
        // [label]" therefore yields (3, 7), and lines without an arrow are ignored.
        edges.emplace_back(std::stoull(line.substr(0, arrow)), std::stoull(line.substr(arrow + 2)));
    }
    return edges;
}

inline std::string RandomDna(std::mt19937& rng, size_t n)
{
    static const char bases[] = "ACGT";
    std::string s(n, 'A');
    for (auto& c : s)
        c = bases[rng() % 4];
    return s;
}

// A copy of the template with substitutions, insertions and deletions, each
// at the given rate per base.
inline std::string Mutate(std::mt19937& rng, const std::string& tpl, double sub, double ins,
                          double del)
{
    static const char bases[] = "ACGT";
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::string out;
    // Each base adds at most two characters, an insertion plus itself, so twice the length is the
    // most the output can need.
    out.reserve(tpl.size() * 2);
    for (const char c : tpl) {
        // The insertion draw comes before each template base and is independent of that base's own
        // edit, so one base can get both.
        if (u(rng) < ins) out.push_back(bases[rng() % 4]);
        const double x = u(rng);
        if (x < del) continue;
        // A single draw x splits the unit interval: [0, del) deletes, [del, del + sub) substitutes
        // and the rest copies. For example, del 0.1 and sub 0.05 make x = 0.12 a substitution.
        if (x < del + sub) {
            char b = c;
            // Redraws until the letter differs, so every substitution changes the base.
            while (b == c)
                b = bases[rng() % 4];
            out.push_back(b);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace PoaTestUtils
