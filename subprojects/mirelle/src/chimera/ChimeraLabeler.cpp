#include <quorin/chimera/ChimeraLabeler.h>

#include <quorin/align/LocalAlignment.h>
#include <quorin/bam/record/Cigar.h>
#include <quorin/data/Sequence.h>
#include <quorin/logging/Logging.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace Quorin {
namespace Consensus {
namespace {

using BAM::CigarOpKind;

// A mismatch costs more here than in the chunk search, so a parent's local
// alignment to the whole sequence stops at a weakly matching end.
const LocalAlignScoring ParentScoring{2, 5, 3, 3};

// Pseudocount added to the votes against a split, and the weight of those
// votes in the score's denominators.
constexpr uint64_t VotePseudocount = 2;
constexpr double OpposingWeight = 4.0;

constexpr char Gap = '-';

// Insertion lengths by sequence position (the position the inserted letters
// come before).
using InsertionMap = std::map<size_t, size_t>;

// Prints a decision's lines when asked to, and then logs them at DEBUG under
// the labelling entry point's name.
void Report(const bool verbose, const std::vector<std::string>& printed,
            const std::vector<std::string>& logged)
{
    if (verbose)
        for (const std::string& line : printed)
            std::cout << line << std::endl;
    for (const std::string& line : logged)
        Logging::LogLine(__FILE__, "LabelChimera", __LINE__, Logging::LogSeverity::DEBUG,
                         Logging::Logger::Current())
            << line;
}

void Report(const bool verbose, const std::string& printed, const std::string& logged)
{
    Report(verbose, std::vector<std::string>{printed}, std::vector<std::string>{logged});
}

void Report(const bool verbose, const std::string& text) { Report(verbose, text, text); }

// Every chunk proposes the slot that aligns best to it (the first one on a
// tie, slot 0 when nothing aligns); the proposals come back sorted and
// distinct.
std::vector<size_t> ProposeParents(const std::vector<std::string>& slots,
                                   const std::string& sequence, const uint64_t chunkCount)
{
    if (chunkCount == 0)
        throw std::invalid_argument{"chimera labeller: the chunk count must be at least 1"};
    const size_t chunkLength = sequence.size() / chunkCount;
    // Empty chunks align to nothing, so each would propose slot 0.
    if (chunkLength == 0) return {0};

    std::set<size_t> proposed;
    for (uint64_t i = 0; i < chunkCount; ++i) {
        const std::string chunk = sequence.substr(i * chunkLength, chunkLength);
        size_t bestSlot = 0;
        uint16_t bestScore = 0;
        for (size_t s = 0; s < slots.size(); ++s) {
            const std::string& text = slots[s];
            const LocalAlignScoring scoring = LocalAlignScoring::Default();
            const LocalAlignHit hit = text.size() < chunk.size()
                                          ? AlignLocally(chunk, text, scoring)
                                          : AlignLocally(text, chunk, scoring);
            if (hit.Score > bestScore) {
                bestScore = hit.Score;
                bestSlot = s;
            }
        }
        proposed.insert(bestSlot);
    }
    return {proposed.begin(), proposed.end()};
}

[[noreturn]] void CigarOverrun()
{
    throw std::runtime_error{"chimera labeller: local alignment CIGAR runs past its sequences"};
}

// Lays the parent text out along the sequence as the hit's CIGAR says: one
// letter or gap per sequence position, with the parent's inserted and clipped
// letters between, recorded in `own` (by position) and in `widest`.
std::string ParentRow(const LocalAlignHit& hit, const std::string& text, const size_t targetLength,
                      InsertionMap& own, InsertionMap& widest)
{
    size_t t = static_cast<size_t>(hit.TargetBegin);
    size_t q = 0;
    if (t > targetLength) CigarOverrun();
    std::string row(t, Gap);
    for (const BAM::CigarOperation& op : BAM::Cigar::Parse(hit.CigarText)) {
        const size_t n = op.Length();
        switch (op.Kind()) {
            case CigarOpKind::INS:
            case CigarOpKind::SOFT_CLIP: {
                if (n > text.size() - q) CigarOverrun();
                // Added up rather than replaced, so that two insertions at one
                // position cannot leave this row longer than the others.
                size_t& mine = own[t];
                mine += n;
                size_t& widestHere = widest[t];
                widestHere = std::max(widestHere, mine);
                row.append(text, q, n);
                q += n;
                break;
            }
            case CigarOpKind::EQUAL:
            case CigarOpKind::DIFF:
            case CigarOpKind::MATCH:
                if (n > text.size() - q || n > targetLength - t) CigarOverrun();
                row.append(text, q, n);
                q += n;
                t += n;
                break;
            case CigarOpKind::DEL:
                if (n > targetLength - t) CigarOverrun();
                row.append(n, Gap);
                t += n;
                break;
            default:
                throw std::runtime_error{"encountered unsupported CIGAR operation"};
        }
    }
    row.append(targetLength - t, Gap);
    return row;
}

// Pads every insertion block of a row to its widest width, gaps first, so
// that the row's own inserted letters end each block.
std::string PadInsertions(const std::string& row, const InsertionMap& own,
                          const InsertionMap& widest, const size_t width)
{
    std::string merged;
    merged.reserve(width);
    size_t copied = 0;     // letters of `row` already moved over
    size_t ownBefore = 0;  // the row's inserted letters before the current block
    for (const auto& [position, blockWidth] : widest) {
        const auto found = own.find(position);
        const size_t mine = found == own.end() ? 0 : found->second;
        const size_t blockStart = position + ownBefore;
        merged.append(row, copied, blockStart - copied);
        merged.append(blockWidth - mine, Gap);
        copied = blockStart;
        ownBefore += mine;
    }
    merged.append(row, copied, std::string::npos);
    return merged;
}

enum class Column : uint8_t
{
    Uninformative,  // a gap in one of the three rows, or all letters equal
    VotesP,
    VotesR,
    NoVote,  // P and R agree against the sequence
    AllDiffer
};

Column Classify(const char q, const char p, const char r)
{
    if (q == Gap || p == Gap || r == Gap) return Column::Uninformative;
    if (q == p) return q == r ? Column::Uninformative : Column::VotesP;
    if (q == r) return Column::VotesR;
    if (p == r) return Column::NoVote;
    return Column::AllDiffer;
}

struct Votes
{
    uint64_t P = 0;
    uint64_t R = 0;
    uint64_t None = 0;
};

// The weight of the votes against one side of a split: the opposing votes
// with their pseudocount, plus the columns where both parents disagree with
// the sequence.
double Opposition(const uint64_t opposing, const uint64_t none)
{
    return OpposingWeight * static_cast<double>(opposing + VotePseudocount) +
           static_cast<double>(none);
}

struct Split
{
    double Score = 0.0;
    bool PLeft = false;
    size_t Crossover = 0;
};

// The best cross-over between P (proposal j) and R (proposal k) for Q.
Split BestSplit(const std::string& q, const std::string& p, const std::string& r)
{
    Votes right;
    for (size_t col = 0; col < q.size(); ++col) {
        switch (Classify(q[col], p[col], r[col])) {
            case Column::VotesP: ++right.P; break;
            case Column::VotesR: ++right.R; break;
            case Column::NoVote: ++right.None; break;
            default: break;
        }
    }

    Votes left;
    Split best;
    size_t letters = 0;
    for (size_t col = 0; col < q.size(); ++col) {
        if (q[col] != Gap) ++letters;
        const Column column = Classify(q[col], p[col], r[col]);
        if (column == Column::Uninformative) continue;
        switch (column) {
            case Column::VotesP: --right.P; ++left.P; break;
            case Column::VotesR: --right.R; ++left.R; break;
            case Column::NoVote: --right.None; ++left.None; break;
            default: break;
        }
        if (right.P == 0 && right.R == 0) break;
        if (left.P == 0 && left.R == 0) continue;

        // left agrees with P and right with R, or the other way round
        const double pLeft = static_cast<double>(left.P) / Opposition(left.R, left.None) *
                             static_cast<double>(right.R) / Opposition(right.P, right.None);
        const double rLeft = static_cast<double>(left.R) / Opposition(left.P, left.None) *
                             static_cast<double>(right.P) / Opposition(right.R, right.None);
        const bool takeP = pLeft > rLeft;
        const double score = takeP ? pLeft : rLeft;
        if (score > best.Score) best = Split{score, takeP, letters};
    }
    return best;
}

}  // namespace

ChimeraLabel ChimeraLabeler::LabelChimera(const std::string& id, const std::string& sequence,
                                          const uint64_t abundance)
{
    if (LastAbundance < abundance) throw std::runtime_error{"Sequences analyzed out of order!"};

    const std::string consensus = "consensus '" + id + "' ";
    if (ParentIds.size() < 2 || abundance > AbundanceLimit) {
        Report(Verbose, consensus + "is abundant, assumed real");
        AddParent(id, sequence, abundance);
        return ChimeraLabel{id};
    }

    const std::vector<size_t> proposed = ProposeParents(ParentSequences, sequence, ChunkCount);
    if (proposed.size() == 1) {
        Report(Verbose, consensus + "has only one proposed parent, assumed real");
        AddParent(id, sequence, abundance);
        return ChimeraLabel{id};
    }

    ChimeraLabel label = ScoreChimera(id, sequence, proposed);
    if (label.ChimeraScore > 0) {
        std::ostringstream found;
        found << consensus << "has a possible cross-over at " << label.CrossoverPosition
              << " with a score of " << label.ChimeraScore;
        const std::vector<std::string> lines{found.str(), "possible parents are '" +
                                                              label.ParentSequenceA + "' and '" +
                                                              label.ParentSequenceB + "'"};
        Report(Verbose, lines, lines);
    } else {
        Report(Verbose, consensus + "had no possible cross-overs with positive scores, assumed real",
               consensus + "has no possible cross-overs with positive scores, assumed real");
    }

    if (label.ChimeraScore > ScoreThreshold)
        label.IsChimera = true;
    else
        AddParent(id, sequence, abundance);
    return label;
}

void ChimeraLabeler::AddParent(const std::string& id, const std::string& sequence,
                               const uint64_t abundance)
{
    // Everything that can fail comes first, so the parent lists stay in step.
    std::string reverse = Data::ReverseComplement(sequence);
    std::string forward = sequence;
    std::string name = id;
    ParentIds.reserve(ParentIds.size() + 1);
    ParentSequences.reserve(ParentSequences.size() + 2);

    ParentIds.push_back(std::move(name));
    ParentSequences.push_back(std::move(forward));
    ParentSequences.push_back(std::move(reverse));
    LastAbundance = std::min(LastAbundance, abundance);
}

std::vector<std::string> ChimeraLabeler::AlignToParents(const std::string& sequence,
                                                        const std::vector<size_t>& proposed) const
{
    std::vector<std::string> queries;
    queries.reserve(2 * proposed.size());
    for (const size_t slot : proposed) {
        if (slot >= ParentSequences.size())
            throw std::out_of_range{"chimera labeller: no parent slot " + std::to_string(slot)};
        queries.push_back(ParentSequences[slot]);
        queries.push_back(Data::ReverseComplement(ParentSequences[slot]));
    }
    const std::vector<LocalAlignHit> hits = AlignLocally(sequence, queries, ParentScoring);

    std::vector<std::string> rows{sequence};
    std::vector<InsertionMap> own(1);
    InsertionMap widest;
    for (size_t i = 0; i < proposed.size(); ++i) {
        // the better orientation; the forward one on a tie
        const size_t pick = hits[2 * i + 1].Score > hits[2 * i].Score ? 2 * i + 1 : 2 * i;
        own.emplace_back();
        rows.push_back(ParentRow(hits[pick], queries[pick], sequence.size(), own.back(), widest));
    }

    size_t width = sequence.size();
    for (const auto& block : widest)
        width += block.second;
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = PadInsertions(rows[i], own[i], widest, width);
    return rows;
}

ChimeraLabel ChimeraLabeler::ScoreChimera(const std::string& id, const std::string& sequence,
                                          const std::vector<size_t>& proposed) const
{
    ChimeraLabel label{id};
    if (proposed.size() < 2) return label;
    for (const size_t slot : proposed)
        if (slot / 2 >= ParentIds.size())
            throw std::out_of_range{"chimera labeller: no parent id for slot " +
                                    std::to_string(slot)};
    const std::vector<std::string> rows = AlignToParents(sequence, proposed);

    for (size_t j = 1; j < proposed.size(); ++j) {
        for (size_t k = 0; k < j; ++k) {
            const Split split = BestSplit(rows[0], rows[j + 1], rows[k + 1]);
            const std::string& idP = ParentIds[proposed[j] / 2];
            const std::string& idR = ParentIds[proposed[k] / 2];
            if (split.Score > 0 && split.Score > label.ChimeraScore) {
                label.ParentSequenceA = split.PLeft ? idP : idR;
                label.ParentSequenceB = split.PLeft ? idR : idP;
                label.CrossoverPosition = static_cast<int32_t>(split.Crossover);
                label.ChimeraScore = split.Score;
            }
        }
    }
    return label;
}

}  // namespace Consensus
}  // namespace Quorin
