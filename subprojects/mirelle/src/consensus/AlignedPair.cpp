#include <quorin/consensus/AlignedPair.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Quorin {
namespace Consensus {
namespace {

[[noreturn]] void Unreachable() { throw std::runtime_error("unreachable"); }

// One justification step over the three parallel texts; each rule returns
// whether it changed anything.
struct Justifier
{
    std::string& T;
    std::string& Q;
    std::string& Tr;

    // Moves a gap one column left past a match on the same base. Example: T "AA", Q "A-" becomes Q
    // "-A", and MD becomes DM.
    bool TwoLeft(const size_t k)
    {
        if (Q[k + 1] == '-' && T[k] == T[k + 1] && T[k + 1] == Q[k]) {  // MD -> DM
            Q[k + 1] = Q[k];
            Q[k] = '-';
        } else if (T[k + 1] == '-' && Q[k + 1] == Q[k] && Q[k] == T[k]) {  // MI -> IM
            T[k + 1] = T[k];
            T[k] = '-';
        } else {
            return false;
        }
        std::swap(Tr[k], Tr[k + 1]);
        return true;
    }

    bool ThreeLeft(const size_t k)
    {
        // Moves a two-base gap past a match when the last inserted base equals the matched base.
        // Example: T "A--" over Q "ACA" becomes T "--A", and MII becomes IIM.
        if (Q[k + 2] == T[k] && Tr.compare(k, 3, "MII") == 0)
            std::swap(T[k], T[k + 2]);
        else if (T[k + 2] == Q[k] && Tr.compare(k, 3, "MDD") == 0)
            std::swap(Q[k], Q[k + 2]);
        else
            return false;
        std::swap(Tr[k], Tr[k + 2]);
        return true;
    }

    bool TwoRight(const size_t k)
    {
        if (Q[k] == '-' && T[k] == T[k + 1] && T[k + 1] == Q[k + 1]) {  // DM -> MD
            Q[k] = Q[k + 1];
            Q[k + 1] = '-';
        } else if (T[k] == '-' && Q[k] == Q[k + 1] && Q[k + 1] == T[k + 1]) {  // IM -> MI
            T[k] = T[k + 1];
            T[k + 1] = '-';
        } else {
            return false;
        }
        std::swap(Tr[k], Tr[k + 1]);
        return true;
    }

    // Mirror of ThreeLeft. Example: T "--A" over Q "ACA" becomes T "A--", and IIM becomes MII.
    bool ThreeRight(const size_t k)
    {
        if (T[k + 2] == Q[k] && Tr.compare(k, 3, "IIM") == 0)
            std::swap(T[k], T[k + 2]);
        else if (Q[k + 2] == T[k] && Tr.compare(k, 3, "DDM") == 0)
            std::swap(Q[k], Q[k + 2]);
        else
            return false;
        std::swap(Tr[k], Tr[k + 2]);
        return true;
    }
};

}  // namespace

AlignedPair::AlignedPair(std::string target, std::string query, const size_t targetBegin,
                         const size_t targetEnd)
    : target_{std::move(target)}
    , query_{std::move(query)}
    , targetBegin_{targetBegin}
    , targetEnd_{targetEnd}
{
    if (target_.size() != query_.size())
        throw std::invalid_argument("target length must equal query length");
    transcript_.resize(target_.size());
    for (size_t k = 0; k < target_.size(); ++k) {
        const char t = target_[k];
        const char q = query_[k];
        if (t == '-' && q == '-') throw std::invalid_argument("invalid target and query transcript");
        if (t == q)
            transcript_[k] = 'M';
        else if (t == '-')
            transcript_[k] = 'I';
        else if (q == '-')
            transcript_[k] = 'D';
        else
            transcript_[k] = 'R';
    }
}

void AlignedPair::Justify(const LRType direction)
{
    const size_t len = transcript_.size();
    // With zero or one columns there is no neighbour to shift toward.
    if (len <= 1) return;
    Justifier j{target_, query_, transcript_};
    bool changed = true;
    // Passes repeat until a full pass changes nothing, because one shift can make another
    // possible.
    while (changed) {
        changed = false;
        if (direction == LRType::LEFT) {
            // The last pair is handled on its own, because the loop starts at len-3 so that
            // three-column rules stay in bounds.
            changed |= j.TwoLeft(len - 2);
            for (size_t k = len - 2; k-- > 0;) {
                changed |= j.TwoLeft(k);
                changed |= j.ThreeLeft(k);
            }
        } else {
            // Scans left to right while three columns fit, then handles the final pair.
            for (size_t k = 0; k + 3 <= len; ++k) {
                changed |= j.TwoRight(k);
                changed |= j.ThreeRight(k);
            }
            changed |= j.TwoRight(len - 2);
        }
    }
}

int32_t AlignedPair::Count(const char letter) const
{
    return static_cast<int32_t>(std::count(transcript_.begin(), transcript_.end(), letter));
}

int32_t AlignedPair::Matches() const { return Count('M'); }
int32_t AlignedPair::Mismatches() const { return Count('R'); }
int32_t AlignedPair::Insertions() const { return Count('I'); }
int32_t AlignedPair::Deletions() const { return Count('D'); }

float AlignedPair::Accuracy() const
{
    // The share of columns that are matches. Example: 8 matches in 10 columns gives 0.8.
    return static_cast<float>(Matches()) / static_cast<float>(Length());
}

// Mismatch, insertion and deletion columns all count as errors.
int32_t AlignedPair::Errors() const { return static_cast<int32_t>(Length()) - Matches(); }

AlignedPair AlignedPair::ClipToTarget(const size_t start, const size_t end) const
{
    // The clip window is cut down to the target span that this alignment covers.
    const size_t lo = std::max(start, targetBegin_);
    const size_t hi = std::min(end, targetEnd_);
    if (lo >= hi) throw std::runtime_error("Clipping query does not overlap alignment");

    std::string target;
    std::string query;
    size_t pos = targetBegin_;
    // pos is the target coordinate of the current column. Insertions do not advance it, so an
    // insertion is kept when the target position where it sits lies inside the window.
    for (size_t k = 0; k < transcript_.size(); ++k) {
        const char op = transcript_[k];
        if (op != 'M' && op != 'R' && op != 'I' && op != 'D') Unreachable();
        if (pos >= lo && pos < hi) {
            target.push_back(target_[k]);
            query.push_back(query_[k]);
        }
        if (op != 'I') ++pos;
    }
    return AlignedPair(std::move(target), std::move(query), lo, hi);
}

std::vector<int32_t> TargetToQueryPositions(const AlignedPair& pair)
{
    // Entry i is the query index aligned to target base i, a deletion maps to the next query
    // index, and a final entry gives the query length. Example: "MDIM" gives [0,1,2,3].
    const std::string transcript = pair.Transcript();
    std::vector<int32_t> result;
    result.reserve(transcript.size() + 1);
    int32_t queryPos = 0;
    for (const char op : transcript) {
        switch (op) {
            case 'D': result.push_back(queryPos); break;
            case 'I': ++queryPos; break;
            case 'M':
            case 'R': result.push_back(queryPos++); break;
            default: Unreachable();
        }
    }
    result.push_back(queryPos);
    return result;
}

}  // namespace Consensus
}  // namespace Quorin
