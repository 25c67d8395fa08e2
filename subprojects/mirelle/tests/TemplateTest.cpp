/*
 * Checks Template, a site list built by a model over a text window [Start, End) with an optional
 * anchor at each edge, and MutatedTemplate, a view of one mutation over a master template.
 * In-place edits and views are compared with a fresh build of the mutated text, using FakeModel
 * for most tests and two registered compiled models for a bit-exact check. Random trials place
 * mutations before, inside, across and after the window to check which edits the window accepts,
 * how the window moves, and that End - Start stays equal to Length. NormalParameters is checked
 * against moments computed by hand from the first site.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quorin/consensus/BuiltinModels.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/MutatedTemplate.h>
#include <quorin/consensus/Template.h>
#include <quorin/exception/StateError.h>

#include "FakeModel.h"
#include "TestUtils.h"

using namespace Quorin::Consensus;
using TestUtils::ErrorOf;
using TestUtils::FakeModel;

namespace {

// A new FakeModel on each call, because every Template takes ownership of its own model.
std::unique_ptr<ModelConfig> Model() { return std::make_unique<FakeModel>(); }

// The four doubles are compared with EXPECT_DOUBLE_EQ, which allows a few units in the last place.
// ExpectExactSitesOf is used where bits must agree exactly.
void ExpectSite(const TemplateSite& got, const TemplateSite& want, const std::string& where)
{
    EXPECT_EQ(got.Base, want.Base) << where;
    EXPECT_EQ(got.Code, want.Code) << where;
    EXPECT_DOUBLE_EQ(got.Match, want.Match) << where;
    EXPECT_DOUBLE_EQ(got.Repeat, want.Repeat) << where;
    EXPECT_DOUBLE_EQ(got.Stray, want.Stray) << where;
    EXPECT_DOUBLE_EQ(got.Skip, want.Skip) << where;
}

// Every site of `tpl` equals the sites a fresh build of `text` gives.
void ExpectSitesOf(const AbstractTemplate& tpl, const std::string& text, const std::string& where)
{
    // The length is asserted first so that the loop never indexes past either list.
    const auto want = FakeModel().BuildPositions(text);
    ASSERT_EQ(tpl.Length(), want.size()) << where;
    for (size_t i = 0; i < want.size(); ++i)
        ExpectSite(tpl.Position(i), want[i], where + " @" + std::to_string(i));
}

// n letters drawn from `alphabet`.
std::string RandomText(std::mt19937& rng, const std::string& alphabet, const size_t n)
{
    std::string s;
    for (size_t k = 0; k < n; ++k)
        s.push_back(alphabet[rng() % alphabet.size()]);
    return s;
}

// Copies the double's bytes into an integer, so that equal bits are required and -0.0 and 0.0 do
// not compare equal.
uint64_t Bits(const double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Every position of `tpl` holds, bit for bit, the site `model` builds for it
// in `text`.
void ExpectExactSitesOf(const AbstractTemplate& tpl, const ModelConfig& model, const std::string& text,
                        const std::string& where)
{
    // ASSERT stops at the first differing site, so a long text reports one mismatch and not
    // hundreds.
    const auto want = model.BuildPositions(text);
    ASSERT_EQ(tpl.Length(), want.size()) << where;
    for (size_t i = 0; i < want.size(); ++i) {
        const TemplateSite& got = tpl.Position(i);
        const std::string at = where + " @" + std::to_string(i);
        ASSERT_EQ(got.Base, want[i].Base) << at;
        ASSERT_EQ(got.Code, want[i].Code) << at;
        ASSERT_EQ(Bits(got.Match), Bits(want[i].Match)) << at;
        ASSERT_EQ(Bits(got.Repeat), Bits(want[i].Repeat)) << at;
        ASSERT_EQ(Bits(got.Stray), Bits(want[i].Stray)) << at;
        ASSERT_EQ(Bits(got.Skip), Bits(want[i].Skip)) << at;
    }
}

}  // namespace

TEST(Template, WindowsBelowTwoPositionsAreTooSmall)
{
    // The arguments after the model are start, end, anchored start and anchored end. A two-letter
    // text is the smallest one accepted.
    EXPECT_NO_THROW(Template("AC", Model(), 10, 12, false, false));
    EXPECT_EQ(ErrorOf([] { Template("A", Model(), 10, 11, false, false); }),
              "Template too short!");
    EXPECT_THROW(Template("", Model(), 10, 10, false, false),
                 Quorin::Exception::TemplateTooSmall);
    // The two-argument form is anchored at both ends and spans the whole text, so "A" has one site
    // and fails the same way.
    EXPECT_THROW(Template("A", Model()), Quorin::Exception::TemplateTooSmall);
    // A text shorter than its window claims is judged by its sites.
    EXPECT_THROW(Template("A", Model(), 0, 5, false, false), Quorin::Exception::TemplateTooSmall);

    const Template t("ACGT", Model());
    EXPECT_EQ(t.Text(), "ACGT");
    EXPECT_TRUE(t.AnchoredStart());
    EXPECT_TRUE(t.AnchoredEnd());
    EXPECT_EQ(t.End(), 4u);
    // Under FakeModel the last site of ACGT has a Match of exactly 1.0.
    EXPECT_EQ(t.Position(3).Match, 1.0);
}

TEST(Template, EditsRebuildOnlyTheChangedContexts)
{
    // Deleting the window's last base leaves a proper last site.
    Template del("ACGTA", Model(), 0, 5, false, false);
    // Window 0..5 with ACGTA loses its last A, so the site before it is rebuilt as a final site
    // and End drops to 4.
    EXPECT_TRUE(del.ApplyMutation(Mutation::Deletion(4, 1)));
    ExpectSitesOf(del, "ACGT", "delete last");
    EXPECT_EQ(del.End(), 4u);

    // A substitution at Start rebuilds its own site only.
    Template sub("ACGTA", Model(), 10, 15, false, false);
    EXPECT_TRUE(sub.ApplyMutation(Mutation::Substitution(10, 'T')));
    ExpectSitesOf(sub, "TCGTA", "substitute first");
    EXPECT_EQ(sub.Start(), 10u);
    EXPECT_EQ(sub.End(), 15u);

    // An insertion at a free End is outside the window.
    Template ins("ACGTA", Model(), 10, 15, false, false);
    // The insertion sits at the free End of 15, so it returns false and the sites and window stay
    // as they were.
    EXPECT_FALSE(ins.ApplyMutation(Mutation::Insertion(15, "GG")));
    ExpectSitesOf(ins, "ACGTA", "insert at free end");
    EXPECT_EQ(ins.Start(), 10u);
    EXPECT_EQ(ins.End(), 15u);

    // ... but inside when the end is anchored.
    Template pinned("ACGTA", Model(), 10, 15, false, true);
    // With the end anchored, the two letters join the sites and End moves from 15 to 17.
    EXPECT_TRUE(pinned.ApplyMutation(Mutation::Insertion(15, "GG")));
    ExpectSitesOf(pinned, "ACGTAGG", "insert at anchored end");
    EXPECT_EQ(pinned.End(), 17u);

    // Edits wholly before a free start move the window, not the sites.
    Template before("ACGTA", Model(), 10, 15, false, false);
    // Deleting 3 letters at 2 lies wholly before Start 10, so the window shifts to 7..12 and the
    // call returns false.
    EXPECT_FALSE(before.ApplyMutation(Mutation::Deletion(2, 3)));
    EXPECT_EQ(before.Start(), 7u);
    EXPECT_EQ(before.End(), 12u);
    // Inserting 2 letters at 0 shifts the window back by 2, from 7..12 to 9..14.
    EXPECT_FALSE(before.ApplyMutation(Mutation::Insertion(0, "TT")));
    EXPECT_EQ(before.Start(), 9u);
    EXPECT_EQ(before.End(), 14u);
    ExpectSitesOf(before, "ACGTA", "edits before");

    // An edit after the window changes nothing.
    EXPECT_FALSE(before.ApplyMutation(Mutation::Deletion(20, 2)));
    EXPECT_EQ(before.End(), 14u);

    Template small("ACG", Model(), 0, 3, false, false);
    // Deleting 2 of the 3 sites would leave 1, below the two-site minimum.
    EXPECT_THROW(small.ApplyMutation(Mutation::Deletion(0, 2)),
                 Quorin::Exception::TemplateTooSmall);

    Template bad("ACGT", Model());
    // X is not a base the model knows, so the substitution is rejected before any site changes.
    EXPECT_THROW(bad.ApplyMutation(Mutation::Substitution(1, 'X')), std::invalid_argument);
}

TEST(Template, ApplyMutationsSortsAndReportsTouches)
{
    Template t("ACGTACGT", Model(), 0, 8, true, true);
    std::vector<Mutation> muts = {Mutation::Deletion(2, 1), Mutation::Insertion(1, 'T'),
                                  Mutation::Substitution(7, 'A')};
    // ApplyMutations sorts the caller's vector in place. The insertion at 1 comes before the
    // deletion at 2 and the substitution at 7, so it moves to the front.
    EXPECT_TRUE(t.ApplyMutations(muts));
    EXPECT_EQ(muts.front().Type(), MutationType::INSERTION);
    std::vector<Mutation> again = muts;
    ExpectSitesOf(t, ApplyMutationsToString("ACGTACGT", again), "list");
    std::vector<Mutation> none;
    // An empty list touches nothing and returns false.
    EXPECT_FALSE(t.ApplyMutations(none));
}

// A mutation that InWindow accepts but that reaches past the window's edge
// edits only the window's own sites, and the window stays as long as them.
TEST(Template, StraddlingMutationsAreClippedToTheWindow)
{
    Template head("ACGTACGT", Model(), 10, 18, false, false);
    // The deletion covers 8..12 and the window is 10..18. The part 10..12 removes AC, and the two
    // letters before the window move Start from 10 to 8, so End becomes 14.
    EXPECT_TRUE(head.ApplyMutation(Mutation::Deletion(8, 4)));  // removes window 0..1
    ExpectSitesOf(head, "GTACGT", "deletion over the start");
    EXPECT_EQ(head.Start(), 8u);
    EXPECT_EQ(head.End(), 14u);

    Template tail("ACGTACGT", Model(), 10, 18, false, false);
    // The deletion covers 16..21, so only the window's last two sites, GT, are removed.
    EXPECT_TRUE(tail.ApplyMutation(Mutation::Deletion(16, 5)));
    ExpectSitesOf(tail, "ACGTAC", "deletion over the end");
    EXPECT_EQ(tail.End() - tail.Start(), tail.Length());

    Template subst("ACGTACGT", Model(), 10, 18, false, false);
    // Only the part of the substitution at 10..12 falls in the window, so AC becomes TT and Start
    // stays at 10.
    EXPECT_TRUE(subst.ApplyMutation(Mutation::Substitution(8, "TTTT")));
    ExpectSitesOf(subst, "TTGTACGT", "substitution over the start");
    EXPECT_EQ(subst.Start(), 10u);

    // An anchored start accepts edits before the window; they must not
    // reach outside the sites either.
    Template pinned("ACGTACGT", Model(), 10, 18, true, false);
    // The anchored start accepts this deletion, yet all of 2..5 lies before the window, so the
    // sites stay ACGTACGT.
    EXPECT_TRUE(pinned.ApplyMutation(Mutation::Deletion(2, 3)));
    ExpectSitesOf(pinned, "ACGTACGT", "deletion before an anchored start");
    EXPECT_EQ(pinned.End() - pinned.Start(), pinned.Length());
}

TEST(MutatedTemplate, ViewsOfOneMutation)
{
    const Template master("ACGTACGTAC", Model(), 0, 10, false, false);
    // Removing 2 letters at 4 gives ACGTGTAC of length 8. Site 3 is rebuilt because the letter
    // after it changes from A to G, so ChangedFrom is 3.
    const auto del = MutatedTemplate::TryCreate(master, Mutation::Deletion(4, 2));
    ASSERT_TRUE(del);
    EXPECT_EQ(del->Length(), 8u);
    EXPECT_EQ(del->ChangedFrom(), 3u);
    EXPECT_EQ(del->LengthDiff(), -2);
    ExpectSite(del->Position(3), FakeModel::Site('T', 'G'), "rebuilt");
    // Sites after the change are the master's own objects at an offset of +2, not copies, and so
    // is site 2 before the change.
    for (size_t i = 4; i < 8; ++i)
        EXPECT_EQ(&del->Position(i), &master.Position(i + 2));
    EXPECT_EQ(&del->Position(2), &master.Position(2));

    // An insertion at a free start is outside; at an anchored one, inside.
    EXPECT_FALSE(MutatedTemplate::TryCreate(master, Mutation::Insertion(0, 'T')));
    const Template pinned("ACGTACGTAC", Model());
    const auto ins = MutatedTemplate::TryCreate(pinned, Mutation::Insertion(0, 'T'));
    ASSERT_TRUE(ins);
    EXPECT_EQ(ins->ChangedFrom(), 0u);
    ExpectSitesOf(*ins, "TACGTACGTAC", "insert at 0");

    // Position 10 is the free End, so neither a deletion nor an insertion there gives a view.
    EXPECT_FALSE(MutatedTemplate::TryCreate(master, Mutation::Deletion(10, 1)));
    EXPECT_FALSE(MutatedTemplate::TryCreate(master, Mutation::Insertion(10, 'A')));
    const Template shifted("ACGTACGTAC", Model(), 20, 30, false, false);
    // Position 3 lies before the free Start of 20, so no view is made.
    EXPECT_FALSE(MutatedTemplate::TryCreate(shifted, Mutation::Substitution(3, 'A')));
    const auto inShifted = MutatedTemplate::TryCreate(shifted, Mutation::Substitution(23, 'A'));
    ASSERT_TRUE(inShifted);
    // Substitution at 23 maps to window position 3..4, while Start keeps the master's 20.
    EXPECT_EQ(inShifted->MutationStart(), 3u);
    EXPECT_EQ(inShifted->MutationEnd(), 4u);
    EXPECT_EQ(inShifted->Start(), 20u);

    auto view = *MutatedTemplate::TryCreate(master, Mutation::Deletion(1, 1));
    // A view cannot be edited. An empty list is still a no-op returning false, but any mutation in
    // a list throws.
    EXPECT_EQ(ErrorOf([&] { view.ApplyMutation(Mutation::Deletion(1, 1)); }),
              "MutatedTemplate cannot perform ApplyMutation!");
    std::vector<Mutation> empty;
    EXPECT_FALSE(view.ApplyMutations(empty));
    std::vector<Mutation> one = {Mutation::Deletion(0, 1)};
    EXPECT_THROW(view.ApplyMutations(one), std::runtime_error);
    // The view shares the master's model object and does not own one.
    EXPECT_EQ(&view.Model(), &master.Model());
}

// The cheap edits against the obvious way: a template rebuilt from the
// mutated text. Both the in-place edit and the view must give its sites.
TEST(Template, EditsAndViewsAgreeWithRebuiltTemplatesOnRandomMutations)
{
    std::mt19937 rng(4242);
    const std::string alphabet = "ACGTN";
    auto bases = [&](size_t n) { return RandomText(rng, alphabet, n); };
    for (int trial = 0; trial < 3000; ++trial) {
        // Length 2..13, start 0..3, and p from 0 up to len, so the mutation can start at the
        // window's end.
        const size_t len = 2 + rng() % 12;
        const std::string text = bases(len);
        const size_t start = rng() % 4;
        const size_t p = rng() % (len + 1);
        Mutation mut = Mutation::Deletion(0, 0);
        switch (rng() % 3) {
            // The max guard keeps the modulus at least 1 when p equals len. The deletion then
            // removes 1 to len - p letters.
            case 0: mut = Mutation::Deletion(start + p, 1 + rng() % std::max<size_t>(1, len - p)); break;
            case 1: mut = Mutation::Insertion(start + p, bases(1 + rng() % 3)); break;
            default: mut = Mutation::Substitution(start + p, bases(1 + rng() % std::max<size_t>(1, len - p))); break;
        }
        if (mut.End() > start + len) continue;  // keep it inside the window
        // Window maps the mutation into text coordinates by its start offset, so the expected
        // string is built from the unshifted text.
        std::vector<Mutation> local = {*Mutation::Window(mut, start, len)};
        const std::string expected = ApplyMutationsToString(text, local);
        const std::string where = text + " " + mut.ToString();

        // Both ends are anchored, so mutations at either edge still fall inside the window and
        // always give a view.
        const Template master(text, Model(), start, start + len, true, true);
        const auto view = MutatedTemplate::TryCreate(master, mut);
        ASSERT_TRUE(view) << where;
        ExpectSitesOf(*view, expected, "view " + where);

        Template edited(text, Model(), start, start + len, true, true);
        // A result below two sites makes the in-place edit throw, although the view above was
        // still built and checked.
        if (expected.size() < 2) {
            EXPECT_THROW(edited.ApplyMutation(mut), Quorin::Exception::TemplateTooSmall);
            continue;
        }
        EXPECT_TRUE(edited.ApplyMutation(mut)) << where;
        ExpectSitesOf(edited, expected, "edit " + where);
        EXPECT_EQ(edited.End() - edited.Start(), edited.Length()) << where;
    }
}

// Mutations anywhere, windows with any anchors: whatever InWindow accepts
// lands on the sites as its windowed part, nothing else changes a site, and
// the window always spans exactly its sites.
TEST(Template, AnyMutationEditsOnlyItsWindowedPart)
{
    std::mt19937 rng(777);
    auto bases = [&](size_t n) { return RandomText(rng, "ACGT", n); };
    for (int trial = 0; trial < 3000; ++trial) {
        const size_t len = 2 + rng() % 10;
        const size_t start = rng() % 6;
        const std::string text = bases(len);
        // p reaches up to start + len + 2, so mutations fall before, inside, across and after the
        // window.
        const size_t p = rng() % (start + len + 3);
        const size_t n = 1 + rng() % 6;
        Mutation mut = Mutation::Deletion(p, n);
        if (rng() % 3 == 1) mut = Mutation::Insertion(p, bases(n));
        // Each later draw can override the deletion chosen first, so all three kinds occur.
        if (rng() % 3 == 2) mut = Mutation::Substitution(p, bases(n));
        // Each anchor is a separate coin flip, so all four anchor combinations are tested.
        Template t(text, Model(), start, start + len, rng() % 2 == 0, rng() % 2 == 0);
        const std::string where = text + " [" + std::to_string(start) + ") " + mut.ToString() +
                                  (t.AnchoredStart() ? " S" : "") + (t.AnchoredEnd() ? " E" : "");

        // Text stays unchanged unless InWindow accepts the span and Window leaves a nonempty part
        // inside the sites.
        std::string expected = text;
        if (t.InWindow(mut.Start(), mut.End())) {
            if (const auto local = Mutation::Window(mut, start, len)) {
                std::vector<Mutation> one = {*local};
                expected = ApplyMutationsToString(text, one);
            }
        }
        if (expected.size() < 2) {
            EXPECT_THROW(t.ApplyMutation(mut), Quorin::Exception::TemplateTooSmall) << where;
            continue;
        }
        // The return value is not checked here. Only the resulting sites and window are compared.
        t.ApplyMutation(mut);
        ExpectSitesOf(t, expected, where);
        EXPECT_EQ(t.End() - t.Start(), t.Length()) << where;
    }
}

TEST(AbstractTemplate, NormalParametersOfATwoPositionTemplate)
{
    const Template t("CG", Model());
    const FakeModel m;
    const TemplateSite& s = t.Position(0);
    // c0 is a fixed previous code of 1 and c1 is the first site's own code.
    const uint8_t c0 = 1, c1 = s.Code;
    auto mom = [&](MoveType mv, uint8_t k) { return m.EmissionLLMoment(mv, c0, c1, k); };
    // R is the weight of the Repeat and Stray moves that stay at the site, and S is the weight of
    // the Match and Skip moves that leave it.
    const double R = s.Repeat + s.Stray, S = s.Match + s.Skip;
    const double lR = std::log(s.Repeat), lS = std::log(s.Stray), lM = std::log(s.Match),
                 lK = std::log(s.Skip);
    // i1 and i2 are the first and second moments of one staying step, weighted by Repeat and Stray
    // over R. The k = 1 emission moment enters only the second moment.
    const double i1 = (s.Repeat * (lR + mom(MoveType::REPEAT, 0)) +
                       s.Stray * (lS + mom(MoveType::STRAY, 0))) / R;
    const double i2 = (s.Repeat * (2 * mom(MoveType::REPEAT, 0) * lR + lR * lR +
                                   mom(MoveType::REPEAT, 1)) +
                       s.Stray * (2 * mom(MoveType::STRAY, 0) * lS + lS * lS +
                                  mom(MoveType::STRAY, 1))) / R;
    // t1 and t2 are the same moments for the leaving step, where Skip contributes its log weight
    // but no emission term.
    const double t1 = (s.Match * (lM + mom(MoveType::MATCH, 0)) + s.Skip * lK) / S;
    const double t2 = (s.Match * (2 * mom(MoveType::MATCH, 0) * lM + lM * lM +
                                  mom(MoveType::MATCH, 1)) + s.Skip * lK * lK) / S;
    // The mean is the leaving step plus R / S times one staying step.
    const double mean = t1 + R / S * i1;
    const double var = i2 * R * (1 + R) / (S * S) + t2 + 2 * (R / S) * i1 * t1 - mean * mean;

    const auto np = t.NormalParameters();
    EXPECT_DOUBLE_EQ(np.first, mean);
    EXPECT_DOUBLE_EQ(np.second, var);

    // Longer templates add one such term per position but the last.
    const Template longer("CGCG", Model());
    EXPECT_TRUE(std::isfinite(longer.NormalParameters().first));
    // Four positions give three terms and two positions give one, and the test expects the longer
    // sum to be lower.
    EXPECT_LT(longer.NormalParameters().first, np.first);
}

// A template keeps each distinct site once and a code per position. Under
// the compiled models, whose sites average over ambiguity codes, a text with
// ambiguity codes and lower case must read exactly the sites a fresh build
// gives, through a long run of edits and in a copy, and so must views.
TEST(Template, CodedSitesStayExactThroughEditsWithAmbiguityCodes)
{
    // Registration makes both compiled keys available to ModelRegistry::Create below.
    K1R1NoCov::Register();
    M_K3R3v5::Register();
    const Quorin::Data::SNR snr(5.5, 9.25, 6.0, 11.0);
    for (const std::string key : {"K1-R1::Snr::Compiled", "M/K3-R3/5.0::PwSnr::Compiled"}) {
        // A separate instance of the same model builds the expected sites, so the check does not
        // read the template's own model.
        const auto model = ModelRegistry::Create(key, snr);
        std::mt19937 rng(2027);
        // ACGT appears three times, so plain bases are drawn more often than ambiguity codes or
        // lower case.
        const std::string alphabet = "ACGTACGTACGTNRYSWKMBDHVacgtn";
        auto bases = [&](size_t n) { return RandomText(rng, alphabet, n); };
        std::string text = bases(120);
        Template t(text, ModelRegistry::Create(key, snr));
        ExpectExactSitesOf(t, *model, text, key + " built");
        for (int edit = 0; edit < 400; ++edit) {
            // p can equal the text size, so insertions at the very end occur. Deletions and
            // substitutions are only tried at positions inside the text, with lengths clipped to
            // what remains.
            const size_t p = rng() % (text.size() + 1);
            const size_t n = 1 + rng() % 3;
            Mutation mut = Mutation::Insertion(p, bases(n));
            if (p < text.size() && rng() % 3 == 0) mut = Mutation::Deletion(p, std::min(n, text.size() - p));
            if (p < text.size() && rng() % 3 == 1) mut = Mutation::Substitution(p, bases(std::min(n, text.size() - p)));
            // Deletions that would leave fewer than two sites are skipped, because the template
            // would throw.
            if (mut.IsDeletion() && text.size() - mut.Length() < 2) continue;
            const std::string where = key + " edit " + std::to_string(edit) + " " + mut.ToString();

            // The view is built from t before t itself is edited, so it sees the pre-edit master.
            if (const auto view = MutatedTemplate::TryCreate(t, mut)) {
                const std::string edited = ApplyMutationsToString(text, {mut});
                ExpectExactSitesOf(*view, *model, edited, "view " + where);
                // A view of the view: its master has no site table, so it
                // asks its master for every site and context.
                const size_t q = rng() % edited.size();
                const Mutation more = Mutation::Substitution(q, bases(1));
                if (const auto second = MutatedTemplate::TryCreate(*view, more))
                    ExpectExactSitesOf(*second, *model, ApplyMutationsToString(edited, {more}),
                                       "view of a view " + where + " " + more.ToString());
            }
            // t and text are edited together, so each later step compares t against the text built
            // so far.
            t.ApplyMutation(mut);
            text = ApplyMutationsToString(text, {mut});
            ExpectExactSitesOf(t, *model, text, where);
        }
        // A clone with a new model must read the same sites as t after all 400 edits.
        ExpectExactSitesOf(*t.Clone(ModelRegistry::Create(key, snr)), *model, text, key + " copy");
    }
}
