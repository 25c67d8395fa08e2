/*
 * Checks Mutation and ScoredMutation: the factories and their text forms, equality, the order
 * MutationOrder defines, applying a list of mutations to a template string, and cutting a mutation
 * down to a window of the template. Text prints an optional mutation, or "none" when it is empty,
 * so window results compare as strings. Each window case runs through Window, which returns a new
 * optional, and through WindowInto, which rewrites an existing Mutation in place. The test checks
 * that the two agree. It also checks that InsideWindow is true exactly when WindowInto only shifts
 * the mutation.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quorin/consensus/Mutation.h>

#include "TestUtils.h"

using namespace Quorin::Consensus;
using TestUtils::ErrorOf;

namespace {

std::string Text(const std::optional<Mutation>& m) { return m ? m->ToString() : "none"; }

}  // namespace

TEST(Mutation, FactoriesAndPrinters)
{
    // Deletion(3, 2) covers positions 3 and 4, so End is 3 + 2 = 5, and it has no bases.
    const Mutation d = Mutation::Deletion(3, 2);
    EXPECT_EQ(d.Type(), MutationType::DELETION);
    EXPECT_EQ(d.End(), 5u);
    EXPECT_EQ(d.Bases(), "");
    EXPECT_EQ(d.ToString(), "Mutation::Deletion(3, 2)");

    // An insertion has length 0, so End equals its start.
    const Mutation i = Mutation::Insertion(4, "AC");
    EXPECT_EQ(i.Length(), 0u);
    EXPECT_EQ(i.End(), 4u);
    EXPECT_EQ(i.ToString(), "Mutation::Insertion(4, \"AC\")");
    EXPECT_EQ(Mutation::Insertion(4, 'G').Bases(), "G");

    // A substitution's length is its number of bases: "TTG" gives 3, one char gives 1.
    const Mutation s = Mutation::Substitution(7, "TTG");
    EXPECT_EQ(s.Length(), 3u);
    EXPECT_EQ(s.ToString(), "Mutation::Substitution(7, \"TTG\")");
    EXPECT_EQ(Mutation::Substitution(7, 'T').Length(), 1u);
    EXPECT_FALSE(s.IsScored());

    std::ostringstream os;
    // The score prints in single quotes after the mutation; ToString of the scored mutation leaves
    // the score out.
    os << s.ToScored(-1.5);
    EXPECT_EQ(os.str(), "ScoredMutation(Mutation::Substitution(7, \"TTG\"), '-1.5')");
    EXPECT_EQ(s.ToScored(-1.5).ToString(), s.ToString());

    std::ostringstream ts;
    ts << MutationType::INSERTION;
    EXPECT_EQ(ts.str(), "MutationType::INSERTION");
    // Casting 3 to MutationType makes the stream operator throw.
    EXPECT_EQ(ErrorOf([] {
                  std::ostringstream o;
                  o << static_cast<MutationType>(3);
              }),
              "invalid MutationType");
}

TEST(Mutation, Equality)
{
    EXPECT_TRUE(Mutation::Deletion(2, 3).Equals(Mutation::Deletion(2, 3)));
    EXPECT_FALSE(Mutation::Deletion(2, 3).Equals(Mutation::Deletion(2, 4)));
    // Same start and bases but a different type are unequal, as are the same type and start with
    // different bases.
    EXPECT_FALSE(Mutation::Insertion(2, 'A').Equals(Mutation::Substitution(2, 'A')));
    EXPECT_FALSE(Mutation::Insertion(2, "A").Equals(Mutation::Insertion(2, "AA")));
    EXPECT_TRUE(Mutation::Substitution(2, "AC").Equals(Mutation::Substitution(2, "AC")));

    const ScoredMutation a = Mutation::Insertion(1, 'T').ToScored(2.0);
    const ScoredMutation b(Mutation::Insertion(1, 'T'), 2.0);
    EXPECT_TRUE(a.IsScored());
    EXPECT_TRUE(a.EqualsScored(b));
    EXPECT_FALSE(a.EqualsScored(Mutation::Insertion(1, 'T').ToScored(3.0)));
    EXPECT_FALSE(a.Equals(b));  // never equal through the plain interface
    const Mutation& base = a;
    // Through a plain Mutation reference, a scored mutation still does not equal an unscored one
    // with the same fields.
    EXPECT_FALSE(base.Equals(Mutation::Insertion(1, 'T')));
    // NaN never equals NaN, so two mutations scored NaN are not EqualsScored.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(Mutation::Deletion(0, 1).ToScored(nan).EqualsScored(
        Mutation::Deletion(0, 1).ToScored(nan)));
}

TEST(Mutation, OrderPutsDeletionsFirstAtEqualPlace)
{
    // At the same start a deletion sorts before an insertion, even a zero-length deletion. With
    // different starts the smaller start comes first: 1 before 2, 0 before 1.
    EXPECT_TRUE(MutationOrder(Mutation::Deletion(2, 0), Mutation::Insertion(2, 'A')));
    EXPECT_FALSE(MutationOrder(Mutation::Insertion(2, 'A'), Mutation::Deletion(2, 0)));
    EXPECT_TRUE(MutationOrder(Mutation::Insertion(1, 'T'), Mutation::Deletion(2, 1)));
    EXPECT_TRUE(MutationOrder(Mutation::Deletion(0, 3), Mutation::Substitution(1, "AC")));
    EXPECT_TRUE(MutationOrder(Mutation::Deletion(0, 3), Mutation::Deletion(1, 2)));
}

TEST(ApplyMutationsToString, Cases)
{
    struct Case
    {
        std::string tpl;
        std::vector<Mutation> muts;
        std::string expected;
    };
    // Traces. "ACGT" with the deletion at 2 removing G and a T inserted before position 1 gives
    // ATCT. In "A", the insertion at 0 goes before the substituted G, giving TG. In "AAAA",
    // position 0 is deleted, positions 1–2 become CG, and position 3 stays A, giving CGA. An
    // insertion at 4 on a four-base template appends.
    const std::vector<Case> cases = {
        {"ACGT", {Mutation::Deletion(2, 1), Mutation::Insertion(1, 'T')}, "ATCT"},
        {"A", {Mutation::Substitution(0, 'G'), Mutation::Insertion(0, 'T')}, "TG"},
        {"ACGT", {Mutation::Insertion(4, "GG")}, "ACGTGG"},
        {"ACGT", {}, "ACGT"},
        {"", {Mutation::Insertion(0, 'A')}, ""},
        {"ACGT", {Mutation::Deletion(3, 5)}, "ACG"},  // a run beyond the end stops there
        {"AAAA", {Mutation::Substitution(1, "CG"), Mutation::Deletion(0, 1)}, "CGA"},
    };
    for (const auto& c : cases) {
        std::vector<Mutation> muts = c.muts;
        EXPECT_EQ(ApplyMutationsToString(c.tpl, muts), c.expected) << c.tpl;
        // The non-const overload sorts the caller's list by MutationOrder, and the list stays
        // sorted after the call.
        EXPECT_TRUE(std::is_sorted(muts.begin(), muts.end(), MutationOrder));
    }
    // The const overload leaves the caller's list as it was.
    const std::vector<Mutation> fixed = {Mutation::Deletion(2, 1), Mutation::Insertion(1, 'T')};
    EXPECT_EQ(ApplyMutationsToString("ACGT", fixed), "ATCT");
    EXPECT_EQ(fixed[0].Type(), MutationType::DELETION);

    std::vector<Mutation> beyond = {Mutation::Insertion(5, 'A')};
    // Position 5 is past the end of a four-base template. Position 4, which appends, is allowed,
    // as in the third case.
    EXPECT_THROW(ApplyMutationsToString("ACGT", beyond), std::out_of_range);
    std::vector<Mutation> del = {Mutation::Deletion(5, 1)};
    // A deletion that starts past the end throws, unlike one that starts inside and runs past it.
    EXPECT_THROW(ApplyMutationsToString("ACGT", del), std::out_of_range);
}

TEST(Mutation, Window)
{
    struct Case
    {
        Mutation mut;
        size_t start;
        size_t length;
        std::string expected;
    };
    // The window starts at 10 with length 5, covering positions 10–14. Deletion(8, 4) covers 8–11
    // and keeps 10–11, giving Deletion(0, 2). Deletion(12, 10) keeps 12–14, giving Deletion(2, 3).
    // Substitution(8, "ACGT") keeps the bases at 10–11, giving (0, "GT"). Insertions at 9 and 15
    // map to 0 and 5, while those at 8 and 16 are dropped.
    const std::vector<Case> cases = {
        {Mutation::Insertion(9, 'A'), 10, 5, "Mutation::Insertion(0, \"A\")"},
        {Mutation::Insertion(10, 'A'), 10, 5, "Mutation::Insertion(0, \"A\")"},
        {Mutation::Insertion(15, 'A'), 10, 5, "Mutation::Insertion(5, \"A\")"},
        {Mutation::Insertion(16, 'A'), 10, 5, "none"},
        {Mutation::Insertion(8, 'A'), 10, 5, "none"},
        {Mutation::Deletion(8, 4), 10, 5, "Mutation::Deletion(0, 2)"},
        {Mutation::Deletion(12, 10), 10, 5, "Mutation::Deletion(2, 3)"},
        {Mutation::Deletion(5, 5), 10, 5, "none"},
        {Mutation::Deletion(15, 1), 10, 5, "none"},
        {Mutation::Substitution(13, "ACGT"), 10, 5, "Mutation::Substitution(3, \"AC\")"},
        {Mutation::Substitution(8, "ACGT"), 10, 5, "Mutation::Substitution(0, \"GT\")"},
        {Mutation::Substitution(11, "A"), 10, 5, "Mutation::Substitution(1, \"A\")"},
    };
    // One mutation written over and over, as scoring does, keeps nothing of
    // the part before: long bases, a deletion's length, another type.
    Mutation reused = Mutation::Insertion(3, "ACGTACGTACGTACGTACGTACGT");
    for (const auto& c : cases) {
        EXPECT_EQ(Text(Mutation::Window(c.mut, c.start, c.length)), c.expected) << c.mut;
        // Keeps reused's current value so a dropped case can check that WindowInto left it
        // untouched.
        const Mutation before = reused;
        const bool made = Mutation::WindowInto(c.mut, c.start, c.length, reused);
        EXPECT_EQ(made, c.expected != "none") << c.mut;
        const Mutation& expect = made ? *Mutation::Window(c.mut, c.start, c.length) : before;
        EXPECT_EQ(reused.ToString(), expect.ToString()) << c.mut;
        EXPECT_EQ(reused.Length(), expect.Length()) << c.mut;
        EXPECT_EQ(reused.Bases(), expect.Bases()) << c.mut;
    }

    // A mutation said to lie inside a window comes out of WindowInto only
    // moved by the window's start; every other one is cut, moved
    // otherwise, or not there.
    const std::vector<Mutation> muts = {Mutation::Insertion(10, 'A'),      Mutation::Insertion(15, "AC"),
                                        Mutation::Insertion(9, 'A'),       Mutation::Insertion(16, 'A'),
                                        Mutation::Deletion(10, 5),         Mutation::Deletion(13, 3),
                                        Mutation::Deletion(9, 2),          Mutation::Deletion(15, 1),
                                        Mutation::Deletion(12, 0),         Mutation::Substitution(14, 'G'),
                                        Mutation::Substitution(13, "GTA"), Mutation::Substitution(8, "GTA"),
                                        Mutation::Substitution(15, 'T'),   Mutation::Substitution(11, "")};
    for (const size_t start : {size_t{0}, size_t{10}}) {
        for (const auto& mut : muts) {
            const bool inside = Mutation::InsideWindow(mut, start, 5);
            // A fresh long insertion each time, so nothing from an earlier mutation can make moved
            // true.
            Mutation out = Mutation::Insertion(3, "ACGTACGTACGTACGTACGTACGT");
            const bool made = Mutation::WindowInto(mut, start, 5, out);
            // Insertion(9, 'A') at start 10 comes out as Insertion(0, "A"). Since 0 + 10 ≠ 9, it
            // does not count as moved, and InsideWindow must then be false.
            const bool moved = made && out.Type() == mut.Type() && out.Start() + start == mut.Start() &&
                               out.Length() == mut.Length() && out.Bases() == mut.Bases();
            EXPECT_EQ(inside, moved) << mut << " from " << start;
        }
    }
}
