/*
 * Computes global and semiglobal pairwise alignments. Align fills a full score matrix with query
 * bases on the rows and target bases on the columns, then traces back to build gapped texts.
 * AlignInLinearSpace runs LinearAligner, which splits the query in half, finds the best target
 * split point and recurses, handing small ranges to Align. The resulting M/R/I/D transcript is
 * turned back into gapped texts and checked by AlignmentFromTranscript. The linear path always
 * scores with LinearSpaceSetup and ignores the setup it is given.
 */
#include <quorin/consensus/Align.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Quorin {
namespace Consensus {
namespace {

// Lengths are handled as signed 32-bit values throughout.
int32_t Len(const std::string& s)
{
    // Larger texts are rejected because every index and score below is an int32_t.
    if (s.size() > static_cast<size_t>(INT32_MAX))
        throw std::invalid_argument("alignment text too long: " + std::to_string(s.size()));
    return static_cast<int32_t>(s.size());
}

// Transcript and score of one aligned pair of sub-ranges.
struct LinearResult
{
    std::string Transcript;
    int32_t Score;
};

// Hirschberg's divide and conquer over one-based inclusive ranges of the
// target [ts, te] and the query [qs, qe], with two reusable work rows.
class LinearAligner
{
public:
    // The work rows have n+1 slots so that slot ts-1 can stand for "no target bases yet". The
    // aligner holds references, so both strings must outlive it.
    LinearAligner(const std::string& target, const std::string& query)
        : t_{target}, q_{query}, fwd_(target.size() + 1), rev_(target.size() + 1)
    {}

    LinearResult Run(const int32_t ts, const int32_t te, const int32_t qs, const int32_t qe)
    {
        const AlignScores& sc = LinearSpaceSetup().Scores;
        // Base case: when either range holds at most one base, or none, the full-matrix Align is
        // used. Example: ts = te = 3 gives te - ts = 0.
        if (te - ts < 1 || qe - qs < 1) {
            const std::string tp = Piece(t_, ts, te);
            const std::string qp = Piece(q_, qs, qe);
            int32_t score = 0;
            const auto pair = Align(tp, qp, &score, LinearSpaceSetup());
            return {pair->Transcript(), score};
        }

        // The query is split at mid; bases qs..mid go to the left half and the rest go right.
        const int32_t mid = (qs + qe) / 2;
        auto subst = [&](const int32_t j, const int32_t i) {
            return t_[j - 1] == q_[i - 1] ? sc.Match : sc.Mismatch;
        };

        // fwd_[j]: best score of target ts..j against query qs..mid.
        fwd_[ts - 1] = 0;
        // The first row charges one deletion for each target base.
        for (int32_t j = ts; j <= te; ++j)
            fwd_[j] = fwd_[j - 1] + sc.Delete;
        for (int32_t i = qs; i <= mid; ++i) {
            // diag keeps the previous row's value at j-1 before it is overwritten, and the
            // boundary cell gains one insertion per query base.
            int32_t diag = fwd_[ts - 1];
            fwd_[ts - 1] += sc.Insert;
            for (int32_t j = ts; j <= te; ++j) {
                const int32_t up = fwd_[j];
                fwd_[j] = std::max({diag + subst(j, i), up + sc.Insert, fwd_[j - 1] + sc.Delete});
                diag = up;
            }
        }

        // rev_[j]: best score of target j+1..te against query mid+1..qe.
        rev_[te] = 0;
        // The reverse pass mirrors the forward one from the bottom-right corner, so rev_[j]
        // describes the boundary after target base j.
        for (int32_t j = te - 1; j >= ts - 1; --j)
            rev_[j] = rev_[j + 1] + sc.Delete;
        for (int32_t i = qe; i > mid; --i) {
            int32_t diag = rev_[te];
            rev_[te] += sc.Insert;
            for (int32_t j = te - 1; j >= ts - 1; --j) {
                const int32_t up = rev_[j];
                rev_[j] =
                    std::max({diag + subst(j + 1, i), up + sc.Insert, rev_[j + 1] + sc.Delete});
                diag = up;
            }
        }

        // The split is the target boundary that maximises fwd_ + rev_. Because the comparison is
        // strict, ties keep the smallest j; split = ts-1 gives the left half no target bases.
        int32_t split = ts - 1;
        int32_t best = fwd_[ts - 1] + rev_[ts - 1];
        for (int32_t j = ts; j <= te; ++j) {
            const int32_t sum = fwd_[j] + rev_[j];
            if (sum > best) {
                best = sum;
                split = j;
            }
        }

        // The halves are aligned separately and their transcripts are joined in order, which gives
        // the path through the chosen split.
        LinearResult left = Run(ts, split, qs, mid);
        LinearResult right = Run(split + 1, te, mid + 1, qe);
        left.Transcript += right.Transcript;
        // The score reported is best from this level, not a sum of the two recursive scores.
        return {std::move(left.Transcript), best};
    }

private:
    // Bases from..to (one-based, inclusive) of s; empty when to < from.
    static std::string Piece(const std::string& s, const int32_t from, const int32_t to)
    {
        // Out-of-range starts also give an empty piece. Example: Piece("ACGT", 2, 3) is "CG".
        if (to < from || from < 1 || static_cast<size_t>(from) > s.size()) return std::string{};
        return s.substr(from - 1, to - from + 1);
    }

    const std::string& t_;
    const std::string& q_;
    std::vector<int32_t> fwd_;
    std::vector<int32_t> rev_;
};

}  // namespace

AlignScores::AlignScores(const int32_t match, const int32_t mismatch, const int32_t insert,
                         const int32_t del)
    : Match{match}, Mismatch{mismatch}, Insert{insert}, Delete{del}
{}

// A match scores 0 and every other column scores -1, so the score is the negated edit count.
AlignScores AlignScores::Default() { return AlignScores(0, -1, -1, -1); }

AlignSetup::AlignSetup(const AlignScores& scores, const AlignKind kind)
    : Scores{scores}, Kind{kind}
{}

AlignSetup AlignSetup::Default() { return AlignSetup(AlignScores::Default(), GLOBAL); }

const AlignSetup& LinearSpaceSetup()
{
    // A function-local static is built once, on first use.
    static const AlignSetup setup(AlignScores(2, -1, -2, -2), GLOBAL);
    return setup;
}

std::unique_ptr<AlignedPair> Align(const std::string& target, const std::string& query,
                                   int32_t* score, const AlignSetup& setup)
{
    if (setup.Kind != GLOBAL && setup.Kind != SEMIGLOBAL)
        throw std::invalid_argument("Only GLOBAL and SEMIGLOBAL alignments supported at present");

    const int32_t n = Len(target);
    const int32_t m = Len(query);
    const AlignScores& sc = setup.Scores;
    const bool global = setup.Kind == GLOBAL;
    const size_t width = static_cast<size_t>(n) + 1;

    // Row-major matrix with rows 0..m for query prefixes and columns 0..n for target prefixes.
    std::vector<int32_t> S((static_cast<size_t>(m) + 1) * width);
    auto at = [&](const int32_t i, const int32_t j) -> int32_t& { return S[i * width + j]; };

    for (int32_t j = 0; j <= n; ++j)
        at(0, j) = global ? j * sc.Delete : 0;
    for (int32_t i = 1; i <= m; ++i) {
        // Leading query bases are always charged as insertions.
        at(i, 0) = i * sc.Insert;
        const char qb = query[i - 1];
        for (int32_t j = 1; j <= n; ++j) {
            const int32_t diag = at(i - 1, j - 1) + (target[j - 1] == qb ? sc.Match : sc.Mismatch);
            at(i, j) = std::max({diag, at(i - 1, j) + sc.Insert, at(i, j - 1) + sc.Delete});
        }
    }

    int32_t endCol = n;
    // A semiglobal alignment ends at the best column of the last row. Because the test is >=, the
    // rightmost tied column wins, and column 0 is never chosen.
    if (!global && n >= 1) {
        endCol = 1;
        for (int32_t j = 2; j <= n; ++j)
            if (at(m, j) >= at(m, endCol)) endCol = j;
    }
    if (score) *score = at(m, n);

    std::string t;
    std::string q;
    int32_t i = m;
    int32_t j = endCol;
    while (true) {
        if (i > 0 && j > 0) {
            const int32_t diag =
                at(i - 1, j - 1) + (target[j - 1] == query[i - 1] ? sc.Match : sc.Mismatch);
            const int32_t up = at(i - 1, j) + sc.Insert;
            const int32_t left = at(i, j - 1) + sc.Delete;
            // On ties the diagonal step is taken first, then a deletion if it strictly beats an
            // insertion, otherwise an insertion.
            if (diag >= std::max(up, left)) {
                t.push_back(target[--j]);
                q.push_back(query[--i]);
            } else if (left > up) {
                t.push_back(target[--j]);
                q.push_back('-');
            } else {
                t.push_back('-');
                q.push_back(query[--i]);
            }
        } else if (i > 0) {
            t.push_back('-');
            q.push_back(query[--i]);
        } else {
            // A semiglobal traceback stops at the top row and leaves j at the target start; a
            // global one turns the remaining target bases into deletions.
            if (!global || j == 0) break;
            t.push_back(target[--j]);
            q.push_back('-');
        }
    }
    std::reverse(t.begin(), t.end());
    std::reverse(q.begin(), q.end());
    // The pair records the target span [j, endCol); for a global alignment this is [0, n).
    return std::make_unique<AlignedPair>(std::move(t), std::move(q), static_cast<size_t>(j),
                                         static_cast<size_t>(endCol));
}

std::unique_ptr<AlignedPair> Align(const std::string& target, const std::string& query,
                                   const AlignSetup& setup)
{
    return Align(target, query, nullptr, setup);
}

std::unique_ptr<AlignedPair> AlignInLinearSpace(const std::string& target,
                                                const std::string& query,
                                                const AlignSetup& setup)
{
    return AlignInLinearSpace(target, query, nullptr, setup);
}

// Always aligns globally with the LinearSpaceSetup scores; the setup argument is not read.
std::unique_ptr<AlignedPair> AlignInLinearSpace(const std::string& target,
                                                const std::string& query, int32_t* score,
                                                const AlignSetup& /* setup */)
{
    LinearAligner aligner(target, query);
    // The ranges are one-based and inclusive, covering both whole strings.
    LinearResult res = aligner.Run(1, Len(target), 1, Len(query));
    if (score) *score = res.Score;
    return AlignmentFromTranscript(res.Transcript, target, query);
}

std::unique_ptr<AlignedPair> AlignmentFromTranscript(const std::string& transcript,
                                                     const std::string& target,
                                                     const std::string& query)
{
    // An empty transcript is valid only when both texts are empty; otherwise null is returned.
    if (transcript.empty()) {
        if (target.empty() && query.empty()) return std::make_unique<AlignedPair>("", "");
        return nullptr;
    }

    std::string t;
    std::string q;
    t.reserve(transcript.size());
    q.reserve(transcript.size());
    size_t ti = 0;
    size_t qi = 0;
    for (const char op : transcript) {
        const bool needT = op != 'I';
        const bool needQ = op != 'D';
        if ((needT && ti >= target.size()) || (needQ && qi >= query.size())) return nullptr;
        switch (op) {
            case 'D':
                t.push_back(target[ti++]);
                q.push_back('-');
                break;
            case 'I':
                t.push_back('-');
                q.push_back(query[qi++]);
                break;
            case 'M':
            case 'R':
                // M requires equal bases and R requires different ones; any other pairing returns
                // null.
                if ((target[ti] == query[qi]) != (op == 'M')) return nullptr;
                t.push_back(target[ti++]);
                q.push_back(query[qi++]);
                break;
            default: return nullptr;
        }
    }
    // The transcript must use up both sequences exactly.
    if (ti != target.size() || qi != query.size()) return nullptr;
    // The span is recorded as 0, 0, not as a target range.
    return std::make_unique<AlignedPair>(std::move(t), std::move(q), 0, 0);
}

}  // namespace Consensus
}  // namespace Quorin
