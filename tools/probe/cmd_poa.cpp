/*
 * Registers three probe commands that read one sequence per line from standard input. "poa" builds
 * a partial-order consensus. "seeded-poa" orients and adds each read, then reports where each
 * accepted read lies on the consensus. "sparse-align" seeds a query against the input through a
 * q-gram index in both orientations and prints the chained hits. Shared helpers parse counts and
 * floats strictly and fetch an option's value by advancing the caller's loop index; errors throw
 * std::invalid_argument.
 */
#include "Probe.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/align/QGramIndex.h>
#include <quorin/align/SparseAligner.h>
#include <quorin/data/Sequence.h>
#include <quorin/poa/PoaConsensus.h>
#include <quorin/poa/SeededPoa.h>

namespace {

using Quorin::Poa::AlignKind;

// One sequence per non-empty line (a trailing carriage return is dropped).
std::vector<std::string> ReadLines(std::istream& in)
{
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Dropping the carriage return first means a line holding only "\r" is skipped as empty.
        // Input indices elsewhere therefore count only non-empty lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

uint64_t ParseCount(const std::string& text, const std::string& what)
{
    // Only digits are accepted, so "-1" and "+3" fail. Allowing at most 18 digits keeps
    // std::stoull from overflowing.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument("not a count for " + what + ": '" + text + "'");
    return std::stoull(text);
}

float ParseFloat(const std::string& text, const std::string& what)
{
    size_t used = 0;
    float value = 0;
    try {
        value = std::stof(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The whole text must parse: "0.5x" stops after 3 of 4 characters and is rejected. For "" and
    // "abc", std::stof throws, and they are rejected the same way.
    if (used == 0 || used != text.size())
        throw std::invalid_argument("not a number for " + what + ": '" + text + "'");
    return value;
}

const std::string& ValueOf(const Probe::Args& args, size_t& i)
{
    // Advances i onto the value, so the caller's loop skips past it on its next increment. Throws
    // when the flag is the last argument.
    if (i + 1 >= args.size()) throw std::invalid_argument("missing value after " + args[i]);
    return args[++i];
}

}  // namespace

PROBE_COMMAND("poa", "[--global|--semiglobal|--local] [--csv] < sequences (one per line)",
              [](const Probe::Args& args) {
                  // Global alignment is the default, and when several kind flags are given the
                  // last one wins.
                  AlignKind kind = AlignKind::GLOBAL;
                  bool csv = false;
                  for (const auto& a : args) {
                      if (a == "--global")
                          kind = AlignKind::GLOBAL;
                      else if (a == "--semiglobal")
                          kind = AlignKind::SEMIGLOBAL;
                      else if (a == "--local")
                          kind = AlignKind::LOCAL;
                      else if (a == "--csv")
                          csv = true;
                      else
                          throw std::invalid_argument("unknown argument '" + a + "'");
                  }
                  // The unique_ptr takes ownership of the consensus that FindConsensus returns.
                  std::unique_ptr<const Quorin::Poa::PoaConsensus> consensus{
                      Quorin::Poa::PoaConsensus::FindConsensus(ReadLines(std::cin), kind,
                                                               Quorin::Poa::NoMinCoverage)};
                  std::cout << consensus->Sequence << '\n';
                  // With --csv, the graph is written after the consensus line.
                  if (csv) consensus->Graph.WriteGraphCsv(std::cout);
                  return 0;
              });

// Prints the consensus, then one line per accepted read: its input index,
// 1 when it was added reverse-complemented, and the consensus positions
// [begin, end) it covers.
PROBE_COMMAND("seeded-poa", "[--min-score X] [--min-coverage N] < sequences (one per line)",
              [](const Probe::Args& args) {
                  // By default, minScore is 0 and no minimum coverage is applied.
                  float minScore = 0.0f;
                  int32_t minCoverage = Quorin::Poa::NoMinCoverage;
                  for (size_t i = 0; i < args.size(); ++i) {
                      if (args[i] == "--min-score")
                          minScore = ParseFloat(ValueOf(args, i), "--min-score");
                      else if (args[i] == "--min-coverage")
                          minCoverage = static_cast<int32_t>(
                              ParseCount(ValueOf(args, i), "--min-coverage"));
                      else
                          throw std::invalid_argument("unknown argument '" + args[i] + "'");
                  }
                  Quorin::Poa::SeededPoa poa;
                  std::vector<size_t> inputIndex;
                  const auto reads = ReadLines(std::cin);
                  for (size_t i = 0; i < reads.size(); ++i)
                      if (poa.OrientAndAddRead(reads[i], minScore) >= 0) inputIndex.push_back(i);
                  std::vector<Quorin::Poa::PoaReadExtent> extents;
                  // FindConsensus fills extents, one per accepted read in the order they were
                  // added.
                  const auto consensus = poa.FindConsensus(minCoverage, &extents);
                  std::cout << consensus->Sequence << '\n';
                  for (size_t r = 0; r < extents.size(); ++r)
                      std::cout << inputIndex[r] << ' ' << (extents[r].ReverseComplemented ? 1 : 0)
                                << ' ' << extents[r].ConsensusBegin << ' '
                                << extents[r].ConsensusEnd << '\n';
                  return 0;
              });

// Prints one line per result, in result-heap order: the target's index, the
// number of seeds in its chain and, for a non-empty chain, the span
// begin1 end1 begin2 end2 from its first to its last seed (1: the query).
PROBE_COMMAND("sparse-align",
              "[--q N] [--min-seeds N] [--max-results N] [--skip-rate X] [--chain-factor X] "
              "QUERY < targets (one per line)",
              [](const Probe::Args& args) {
                  // The q-gram length defaults to 10 and also sets the seed length passed to
                  // AddSeedsFromHits.
                  uint64_t q = 10;
                  Quorin::Consensus::SparseAligner aligner;
                  std::string query;
                  bool haveQuery = false;
                  for (size_t i = 0; i < args.size(); ++i) {
                      const auto& a = args[i];
                      if (a == "--q")
                          q = ParseCount(ValueOf(args, i), a);
                      else if (a == "--min-seeds")
                          aligner.MinSeeds = ParseCount(ValueOf(args, i), a);
                      else if (a == "--max-results")
                          aligner.MaxResults = ParseCount(ValueOf(args, i), a);
                      else if (a == "--skip-rate")
                          aligner.SkipRate = ParseFloat(ValueOf(args, i), a);
                      else if (a == "--chain-factor")
                          aligner.ChainFactor = ParseFloat(ValueOf(args, i), a);
                      else if (!haveQuery && !a.empty() && a[0] != '-') {
                          query = a;
                          haveQuery = true;
                      } else
                          throw std::invalid_argument("unknown argument '" + a + "'");
                  }
                  if (!haveQuery) throw std::invalid_argument("missing QUERY");
                  // A MaxResults of 0 is rejected, so at least one result can be kept.
                  if (aligner.MaxResults == 0)
                      throw std::invalid_argument("--max-results must be at least 1");

                  using namespace Quorin::Consensus;
                  const QGramIndex index(q, ReadLines(std::cin));
                  SeedsBySequence forward;
                  SeedsBySequence reverse;
                  // Hits of the query and of its reverse complement go into separate maps, so
                  // Align can chain seeds for each orientation of every target.
                  AddSeedsFromHits(forward, index.Hits(query), q);
                  AddSeedsFromHits(reverse, index.Hits(Quorin::Data::ReverseComplement(query)), q);
                  aligner.Align(forward, reverse, index.Sequences, query);
                  for (const auto& r : aligner.Results) {
                      std::cout << r.Index << ' ' << r.Chain.size();
                      // Span coordinates are printed only for a non-empty chain, because front()
                      // and back() need at least one seed.
                      if (!r.Chain.empty())
                          std::cout << ' ' << r.Chain.front().Begin1 << ' ' << r.Chain.back().End1
                                    << ' ' << r.Chain.front().Begin2 << ' '
                                    << r.Chain.back().End2;
                      std::cout << '\n';
                  }
                  return 0;
              });
