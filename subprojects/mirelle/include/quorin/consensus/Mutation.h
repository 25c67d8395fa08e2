#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Quorin {
namespace Consensus {

enum struct MutationType : uint8_t
{
    DELETION = 0,
    INSERTION = 1,
    SUBSTITUTION = 2
};

// "MutationType::DELETION" and so on; any other value throws
// std::invalid_argument "invalid MutationType".
std::ostream& operator<<(std::ostream& os, MutationType type);

class ScoredMutation;

// One edit of a template text: a deletion of a run of bases, an insertion of
// bases before a position (a start equal to the template length appends), or
// a substitution of a run of bases. Held and copied by value; the destructor
// is virtual all the same, as in any class with virtual functions, so that
// destroying one is sound whatever it is (the copies and moves stay those
// the compiler writes).
class Mutation
{
public:
    virtual ~Mutation() = default;
    Mutation(const Mutation&) = default;
    Mutation(Mutation&&) = default;
    Mutation& operator=(const Mutation&) = default;
    Mutation& operator=(Mutation&&) = default;

    static Mutation Deletion(size_t start, size_t length);
    static Mutation Insertion(size_t start, char base);
    static Mutation Insertion(size_t start, std::string bases);
    static Mutation Substitution(size_t start, char base);
    static Mutation Substitution(size_t start, std::string bases);

    // The part of `mut` inside the template window [start, start + length),
    // in window coordinates, or nothing. An insertion just before the window
    // lands at 0, one at the window's end is appended.
    static std::optional<Mutation> Window(const Mutation& mut, size_t start, size_t length);
    // The same part written into `out`, whose bases keep their storage;
    // false, and `out` unchanged, when there is none. Scoring asks for one
    // per candidate, and moving a short string through optionals copies it
    // each time.
    static bool WindowInto(const Mutation& mut, size_t start, size_t length, Mutation& out);
    // Whether the part of `mut` in the window [start, start + length) is
    // all of `mut` (as the factories make it), only moved by -start: then
    // nothing need be copied.
    static bool InsideWindow(const Mutation& mut, size_t start, size_t length);

    virtual bool IsScored() const { return false; }
    virtual bool Equals(const Mutation& other) const;
    virtual std::string ToString() const;

    ScoredMutation ToScored(double score) const;

    MutationType Type() const { return type_; }
    bool IsDeletion() const { return type_ == MutationType::DELETION; }
    bool IsInsertion() const { return type_ == MutationType::INSERTION; }
    bool IsSubstitution() const { return type_ == MutationType::SUBSTITUTION; }
    size_t Start() const { return start_; }
    size_t End() const { return start_ + length_; }
    size_t Length() const { return length_; }
    const std::string& Bases() const { return bases_; }
    // Change of the template's length when this mutation is applied.
    int64_t LengthDiff() const
    {
        return static_cast<int64_t>(bases_.size()) - static_cast<int64_t>(length_);
    }

protected:
    Mutation(MutationType type, size_t start, size_t length, std::string bases);

private:
    std::string bases_;
    MutationType type_;
    size_t start_;
    size_t length_;

    friend class ScoredMutation;
};

// A mutation with the score that testing it gave.
class ScoredMutation : public Mutation
{
public:
    ScoredMutation(const Mutation& mut, double score);

    bool IsScored() const override { return true; }
    // A scored mutation never equals anything through the plain interface.
    bool Equals(const Mutation&) const override { return false; }
    std::string ToString() const override { return Mutation::ToString(); }
    // Same edit and the same score (a NaN score equals nothing).
    bool EqualsScored(const ScoredMutation& other) const;

    double Score;
};

// The order in which mutations are applied: by end, then by start, and a
// deletion before anything else at the same place.
bool MutationOrder(const Mutation& lhs, const Mutation& rhs);

// The template with every mutation applied, from the highest end down, so
// that all starts refer to the unmutated template. `muts` is sorted in place
// by MutationOrder. A start beyond the text being built throws
// std::out_of_range. Overlapping mutations are applied in turn as they fall.
std::string ApplyMutationsToString(const std::string& tpl, std::vector<Mutation>& muts);
// The same on a private copy of the list.
std::string ApplyMutationsToString(const std::string& tpl, const std::vector<Mutation>& muts);

std::ostream& operator<<(std::ostream& os, const Mutation& mut);
std::ostream& operator<<(std::ostream& os, const ScoredMutation& mut);

}  // namespace Consensus
}  // namespace Quorin
