/*
 * Represents a template edit as a type, start, length and bases, with factories that set the
 * length each type needs. WindowInto clips a mutation to a window of template positions and
 * re-bases it to the window's start, and InsideWindow checks that one lies in a window and is well
 * formed. ApplyMutationsToString sorts mutations with MutationOrder and applies them from the last
 * to the first, so each edit leaves the positions of those still to come unchanged. ScoredMutation
 * pairs a mutation with a score, and the stream operators print constructor-like text.
 */
#include <quorin/consensus/Mutation.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace Quorin {
namespace Consensus {

Mutation::Mutation(const MutationType type, const size_t start, const size_t length,
                   std::string bases)
    : bases_{std::move(bases)}, type_{type}, start_{start}, length_{length}
{}

Mutation Mutation::Deletion(const size_t start, const size_t length)
{
    // A deletion carries no bases; its length is the number of template positions it removes.
    return Mutation(MutationType::DELETION, start, length, std::string{});
}

Mutation Mutation::Insertion(const size_t start, const char base)
{
    // Length 0: an insertion adds bases before start and consumes no template position.
    return Mutation(MutationType::INSERTION, start, 0, std::string(1, base));
}

Mutation Mutation::Insertion(const size_t start, std::string bases)
{
    return Mutation(MutationType::INSERTION, start, 0, std::move(bases));
}

Mutation Mutation::Substitution(const size_t start, const char base)
{
    return Mutation(MutationType::SUBSTITUTION, start, 1, std::string(1, base));
}

Mutation Mutation::Substitution(const size_t start, std::string bases)
{
    // Length is the number of bases, so a substitution replaces as many positions as it writes.
    const size_t length = bases.size();
    return Mutation(MutationType::SUBSTITUTION, start, length, std::move(bases));
}

std::optional<Mutation> Mutation::Window(const Mutation& mut, const size_t start,
                                         const size_t length)
{
    // A placeholder: WindowInto overwrites every field whenever it returns true.
    Mutation local = Mutation::Deletion(0, 0);
    if (!WindowInto(mut, start, length, local)) return std::nullopt;
    return local;
}

namespace {

// to = from.substr(offset, n) (n within from), written in place where `to`
// already has n characters: the scans window one mutation after another
// into the same `out`, nearly all of one base, and the string's own
// assignment is a call that costs more than the copy.
void AssignBases(std::string& to, const std::string& from, size_t offset, size_t n)
{
    // With equal sizes the characters are copied in place; otherwise assign resizes the string and
    // may reallocate.
    if (to.size() == n)
        std::copy(from.begin() + static_cast<std::ptrdiff_t>(offset),
                  from.begin() + static_cast<std::ptrdiff_t>(offset + n), to.begin());
    else
        to.assign(from, offset, n);
}

}  // namespace

bool Mutation::WindowInto(const Mutation& mut, const size_t start, const size_t length, Mutation& out)
{
    const size_t p = mut.Start();
    const size_t q = mut.End();
    const size_t e = start + length;
    const size_t i = mut.IsInsertion() ? 1 : 0;
    // An insertion gets one position of slack at each end. With a window starting at 10 of length
    // 5 (e is 15), an insertion at 15 is kept with start 5, while a deletion starting at 15 is
    // dropped.
    if (q + i < start || p >= e + i) return false;

    const size_t ws = std::max(p, start);
    if (mut.IsInsertion()) {
        out.type_ = MutationType::INSERTION;
        out.start_ = ws - start;
        out.length_ = 0;
        AssignBases(out.bases_, mut.Bases(), 0, mut.Bases().size());
        return true;
    }

    // The kept part is [ws, we); a mutation that ends exactly where the window starts leaves
    // nothing. A deletion with Start 8 and End 12 in that window becomes Deletion(0, 2).
    const size_t we = std::min(q, e);
    if (we == ws) return false;
    out.start_ = ws - start;
    if (mut.IsDeletion()) {
        out.type_ = MutationType::DELETION;
        out.length_ = we - ws;
        out.bases_.clear();
        return true;
    }

    // The factories do not insist that a substitution's bases cover its
    // length, so never read beyond them; the part's length is that of the
    // bases it keeps, as Substitution gives it.
    const size_t offset = std::min(ws - p, mut.Bases().size());
    out.type_ = MutationType::SUBSTITUTION;
    AssignBases(out.bases_, mut.Bases(), offset, std::min(we - ws, mut.Bases().size() - offset));
    out.length_ = out.bases_.size();
    return true;
}

bool Mutation::InsideWindow(const Mutation& mut, const size_t start, const size_t length)
{
    const size_t p = mut.Start();
    const size_t q = mut.End();
    // Requires the mutation to lie within [start, start + length], then checks that its fields
    // agree with its type.
    if (p < start || q - start > length) return false;
    switch (mut.Type()) {
        case MutationType::INSERTION: return mut.Length() == 0;
        case MutationType::DELETION: return p < q && mut.Bases().empty();
        case MutationType::SUBSTITUTION: return p < q && mut.Bases().size() == mut.Length();
        default: return false;
    }
}

bool Mutation::Equals(const Mutation& other) const
{
    if (type_ != other.type_ || start_ != other.start_) return false;
    // Deletions compare by length alone, since they hold no bases; the other types compare bases,
    // not length.
    if (IsDeletion()) return length_ == other.length_;
    return bases_ == other.bases_;
}

std::string Mutation::ToString() const
{
    std::ostringstream os;
    os << *this;
    return os.str();
}

ScoredMutation Mutation::ToScored(const double score) const { return ScoredMutation(*this, score); }

ScoredMutation::ScoredMutation(const Mutation& mut, const double score)
    : Mutation(mut.type_, mut.start_, mut.length_, mut.bases_), Score{score}
{}

bool ScoredMutation::EqualsScored(const ScoredMutation& other) const
{
    // The scores must be exactly equal as doubles.
    return Score == other.Score && Mutation::Equals(other);
}

bool MutationOrder(const Mutation& lhs, const Mutation& rhs)
{
    // Orders by end, then by start, with a deletion before any other type on a tie;
    // ApplyMutationsToString then walks this order in reverse.
    if (lhs.End() != rhs.End()) return lhs.End() < rhs.End();
    if (lhs.Start() != rhs.Start()) return lhs.Start() < rhs.Start();
    return lhs.IsDeletion() && !rhs.IsDeletion();
}

std::string ApplyMutationsToString(const std::string& tpl, std::vector<Mutation>& muts)
{
    // The non-const overload sorts the caller's vector in place, even when the template is empty
    // and the result is empty.
    if (muts.empty()) return tpl;
    std::sort(muts.begin(), muts.end(), MutationOrder);
    if (tpl.empty()) return std::string{};

    std::string result = tpl;
    for (auto it = muts.crbegin(); it != muts.crend(); ++it) {
        const Mutation& m = *it;
        // A start equal to the current length is allowed and appends at the end; a start past it
        // throws out_of_range.
        if (m.Start() > result.size())
            throw std::out_of_range("ApplyMutationsToString: mutation start " +
                                    std::to_string(m.Start()) + " beyond template length " +
                                    std::to_string(result.size()));
        if (m.IsInsertion())
            result.insert(m.Start(), m.Bases());
        else
            result.replace(m.Start(), std::min(m.Length(), result.size() - m.Start()), m.Bases());
    }
    return result;
}

std::string ApplyMutationsToString(const std::string& tpl, const std::vector<Mutation>& muts)
{
    // Sorts a copy, so the caller's order is unchanged.
    std::vector<Mutation> copy = muts;
    return ApplyMutationsToString(tpl, copy);
}

std::ostream& operator<<(std::ostream& os, const MutationType type)
{
    switch (type) {
        case MutationType::DELETION: return os << "MutationType::DELETION";
        case MutationType::INSERTION: return os << "MutationType::INSERTION";
        case MutationType::SUBSTITUTION: return os << "MutationType::SUBSTITUTION";
    }
    // Reached only for a value outside the enumerators.
    throw std::invalid_argument("invalid MutationType");
}

std::ostream& operator<<(std::ostream& os, const Mutation& mut)
{
    if (mut.IsDeletion())
        return os << "Mutation::Deletion(" << mut.Start() << ", " << mut.Length() << ")";
    os << (mut.IsInsertion() ? "Mutation::Insertion(" : "Mutation::Substitution(");
    // Insertions and substitutions print start and bases; their length is not printed.
    return os << mut.Start() << ", \"" << mut.Bases() << "\")";
}

std::ostream& operator<<(std::ostream& os, const ScoredMutation& mut)
{
    return os << "ScoredMutation(" << static_cast<const Mutation&>(mut) << ", '" << mut.Score
              << "')";
}

}  // namespace Consensus
}  // namespace Quorin
