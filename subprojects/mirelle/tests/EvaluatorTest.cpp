#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <quorin/consensus/AbstractRecursor.h>
#include <quorin/consensus/BasicDenseMatrix.h>
#include <quorin/consensus/Evaluator.h>
#include <quorin/consensus/MutatedTemplate.h>
#include <quorin/consensus/Mutation.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/ScaledMatrix.h>
#include <quorin/consensus/Template.h>
#include <quorin/exception/InvalidEvaluatorException.h>

#include "ModelTestSupport.h"
#include "TestUtils.h"

using namespace Quorin::Consensus;
using Quorin::Data::StrandType;
using TestFiles::MakeRead;

namespace {

const std::string& Key()
{
    static const std::string key = TestFiles::RegisterMarginal(TestFiles::MarginalTables(31), "EVALUATOR-TEST");
    return key;
}

const double NoZ = std::numeric_limits<double>::quiet_NaN();

Evaluator Make(const std::string& tpl, const std::string& read, double scoreDiff = 12.5,
               const std::string& chemistry = "TEST", double minZ = NoZ)
{
    return Evaluator(std::make_unique<Template>(tpl, TestFiles::CreateModel(Key())), MakeRead(read, chemistry),
                     minZ, scoreDiff);
}

std::vector<Mutation> OneBaseMutations(const std::string& tpl, size_t pos)
{
    std::vector<Mutation> muts;
    for (const char b : std::string("ACGT")) {
        muts.push_back(Mutation::Insertion(pos, b));
        if (pos < tpl.size() && b != tpl[pos]) muts.push_back(Mutation::Substitution(pos, b));
    }
    if (pos < tpl.size()) muts.push_back(Mutation::Deletion(pos, 1));
    return muts;
}

}  // namespace

TEST(Evaluator, MutatedLikelihoodMatchesARefill)
{
    std::mt19937 rng(8);
    RandomGenerator gen(8);
    // A long template exercises the two-column join inside, the forward
    // extension near the end and the backward extension near the start;
    // a short one the full fill.
    for (const size_t length : {40u, 4u, 6u}) {
        const std::string tpl = TestFiles::RandomBases(rng, length);
        std::string read = TestFiles::CreateModel(Key())->SampleRead(gen, tpl, "r").Read.Seq;
        if (read.size() < 2) read = tpl;
        Evaluator ev = Make(tpl, read, 40.0);
        ASSERT_TRUE(ev.IsValid());
        for (size_t pos = 0; pos <= tpl.size(); ++pos)
            for (Mutation m : OneBaseMutations(tpl, pos)) {
                std::vector<Mutation> one{m};
                const std::string mutated = ApplyMutationsToString(tpl, one);
                if (mutated.size() < 2) continue;
                const Evaluator fresh = Make(mutated, read, 40.0);
                ASSERT_TRUE(fresh.IsValid());
                EXPECT_NEAR(ev.MutatedLL(m), fresh.LL(), 1e-7) << m << " on " << tpl;
            }
        EXPECT_TRUE(ev.IsValid());
    }
}

TEST(Evaluator, MultiBaseMutationsAndWindows)
{
    std::mt19937 rng(9);
    const std::string tpl = TestFiles::RandomBases(rng, 30);
    Evaluator ev = Make(tpl, tpl, 40.0);
    for (Mutation m : {Mutation::Deletion(10, 3), Mutation::Insertion(12, "GATT"), Mutation::Substitution(5, "TTG")}) {
        std::vector<Mutation> one{m};
        EXPECT_NEAR(ev.MutatedLL(m), Make(ApplyMutationsToString(tpl, one), tpl, 40.0).LL(), 1e-6) << m;
    }

    // A read covering [10, 20) of a 30-base consensus: mutations outside the
    // window leave its likelihood as it is.
    const std::string window = tpl.substr(10, 10);
    Evaluator part(std::make_unique<Template>(window, TestFiles::CreateModel(Key()), 10, 20, false, false),
                   MakeRead(window), NoZ, 40.0);
    ASSERT_TRUE(part.IsValid());
    ASSERT_EQ(part.TemplateLength(), 10u);
    const double ll = part.LL();
    EXPECT_EQ(part.MutatedLL(Mutation::Substitution(25, 'A')), ll);
    EXPECT_EQ(part.MutatedLL(Mutation::Deletion(2, 3)), ll);
    EXPECT_EQ(part.MutatedLL(Mutation::Insertion(26, "ACG")), ll);

    // Applying a mutation before the window moves it without touching it.
    EXPECT_FALSE(part.ApplyMutation(Mutation::Deletion(2, 3)));
    EXPECT_EQ(part.LL(), ll);
    EXPECT_TRUE(part.ApplyMutation(Mutation::Substitution(9, 'A')));  // now inside: [7, 17)
    EXPECT_TRUE(part.IsValid());
}

TEST(Evaluator, ApplyingMutationsFollowsTheTemplate)
{
    std::mt19937 rng(10);
    const std::string tpl = TestFiles::RandomBases(rng, 25);
    Evaluator ev = Make(tpl, tpl);
    std::vector<Mutation> muts{Mutation::Substitution(3, tpl[3] == 'A' ? 'C' : 'A'), Mutation::Deletion(15, 2)};
    std::vector<Mutation> copy = muts;
    EXPECT_TRUE(ev.ApplyMutations(muts));
    EXPECT_NEAR(ev.LL(), Make(ApplyMutationsToString(tpl, copy), tpl).LL(), 1e-9);
    EXPECT_EQ(ev.TemplateLength(), 23u);

    // Down to fewer than two positions the evaluator gives up.
    Evaluator small = Make("ACG", "ACG");
    EXPECT_FALSE(small.ApplyMutation(Mutation::Deletion(0, 2)));
    EXPECT_EQ(small.State(), EvaluatorState::TEMPLATE_TOO_SMALL);
    EXPECT_EQ(small.LL(), -INFINITY);
}

TEST(Evaluator, StatesAndNeutralAnswers)
{
    EXPECT_THROW(Evaluator{EvaluatorState::VALID}, std::invalid_argument);

    Evaluator ev = Make("ACGTTGCA", "ACGTTGCA");
    ASSERT_TRUE(ev.IsValid());
    EXPECT_EQ(ev.ReadName(), "read");
    EXPECT_EQ(ev.Strand(), StrandType::FORWARD);
    ASSERT_NE(ev.AlphaDense(Evaluator::DenseForm::LOG), nullptr);
    EXPECT_NEAR(ev.BetaDense(Evaluator::DenseForm::LOG_UNWEIGHTED)->Get(0, 0), ev.LL(), 1e-12);

    ev.Release();
    ev.Release();  // logged, and the state stays
    EXPECT_EQ(ev.State(), EvaluatorState::MANUALLY_RELEASED);
    EXPECT_EQ(ev.Strand(), StrandType::UNMAPPED);
    EXPECT_EQ(ev.ReadName(), "*Inactive evaluator*");
    EXPECT_EQ(ev.LL(), -INFINITY);
    EXPECT_EQ(ev.ZScore(), -INFINITY);
    EXPECT_EQ(ev.NumFlipFlops(), 0);
    EXPECT_TRUE(ev.Alpha().IsNull());
    EXPECT_TRUE(ev.Beta().IsNull());
    EXPECT_EQ(ev.AlphaDense(Evaluator::DenseForm::STORED), nullptr);
    EXPECT_EQ(ev.MutatedLL(Mutation::Deletion(1, 1)), -INFINITY);
    EXPECT_FALSE(ev.ApplyMutation(Mutation::Deletion(1, 1)));

    EXPECT_EQ(Make("ACGT", "ACNT").State(), EvaluatorState::ILLEGAL_BASE);
    EXPECT_EQ(Make("ACGT", "A").State(), EvaluatorState::ALPHA_BETA_MISMATCH);
}

TEST(Evaluator, ErrorTextsOfTheCoreAndItsRecursor)
{
    // Deleting both bases of a two-base template leaves no position at all.
    const Template two("AC", TestFiles::CreateModel(Key()));
    const auto empty = MutatedTemplate::TryCreate(two, Mutation::Deletion(0, 2));
    ASSERT_TRUE(empty.has_value());
    ASSERT_EQ(empty->Length(), 0u);
    const auto recursor = two.CreateRecursor(MakeRead("AC"), 12.5);
    ScaledMatrix alpha(3, 1, ScaledMatrix::FORWARD), beta(3, 1, ScaledMatrix::BACKWARD);

    auto onStrand = [](StrandType strand) {
        return Evaluator(std::make_unique<Template>("ACGTTGCA", TestFiles::CreateModel(Key())),
                         MakeRead("ACGTTGCA", "TEST", strand), NoZ, 12.5);
    };
    Evaluator unmapped = onStrand(StrandType::UNMAPPED);
    Evaluator unknown = onStrand(static_cast<StrandType>(7));
    ASSERT_TRUE(unmapped.IsValid());
    ASSERT_TRUE(unknown.IsValid());

    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { recursor->ComputeForwardBackward(*empty, alpha, beta, 0.0001); },
         "template length is 0, invalid state!"},
        {[] { Evaluator{EvaluatorState::VALID}; }, "cannot initialize a dummy Evaluator with VALID state"},
        {[&] { unmapped.MaskIntervals(2, 0.5); }, "Unmapped read in interval masking"},
        {[&] { unknown.MaskIntervals(2, 0.5); }, "Unknown StrandType"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TestUtils::ErrorOf(c.first), c.second);
    // The empty template is refused before the matrices are touched.
    EXPECT_EQ(alpha.FilledEntries(), 0u);
    EXPECT_EQ(beta.FilledEntries(), 0u);
}

TEST(Evaluator, ZScoreRejectsOnlyK1R1Reads)
{
    std::mt19937 rng(12);
    const std::string tpl = TestFiles::RandomBases(rng, 30);
    const std::string unrelated = TestFiles::RandomBases(rng, 30);
    const Evaluator bad = Make(tpl, unrelated, 12.5, "K1-R1", 0.0);
    if (bad.IsValid()) GTEST_SKIP() << "unexpectedly good z-score";
    EXPECT_EQ(bad.State(), EvaluatorState::POOR_ZSCORE);
    EXPECT_TRUE(Make(tpl, unrelated, 12.5, "M/K2-R2.1", 100.0).IsValid());
    EXPECT_TRUE(Make(tpl, unrelated, 12.5, "K1-R1", -100.0).IsValid());
    EXPECT_TRUE(Make(tpl, unrelated, 12.5, "K1-R1", NoZ).IsValid());
}

TEST(Evaluator, InfiniteScoreInvalidatesFirst)
{
    // Deleting a base of a two-base template leaves one position, which a
    // two-base read cannot fit: the score is -inf.
    Evaluator ev = Make("AC", "AC");
    ASSERT_TRUE(ev.IsValid());
    try {
        ev.MutatedLL(Mutation::Deletion(1, 1));
        ADD_FAILURE();
    } catch (const Quorin::Exception::InvalidEvaluatorException& e) {
        EXPECT_STREQ(e.what(), "negative inf in mutation testing: 'read'");
    }
    EXPECT_EQ(ev.State(), EvaluatorState::INVALID);
}

TEST(Evaluator, MaskedIntervals)
{
    std::mt19937 rng(13);
    const std::string tpl = TestFiles::RandomBases(rng, 30);
    std::string read = tpl;
    for (size_t k = 12; k < 16; ++k)
        read[k] = read[k] == 'A' ? 'C' : 'A';
    Evaluator ev = Make(tpl, read);
    const double ll = ev.LL();
    ev.MaskIntervals(2, 0.5);
    // Inside the noisy stretch the read no longer votes.
    EXPECT_EQ(ev.MutatedLL(Mutation::Substitution(13, 'G')), ll);
    EXPECT_NE(ev.MutatedLL(Mutation::Substitution(3, tpl[3] == 'G' ? 'T' : 'G')), ll);
}

TEST(Evaluator, MaskedStretchesMoveWithEditsBeforeTheWindow)
{
    std::mt19937 rng(14);
    const std::string tpl = TestFiles::RandomBases(rng, 40);
    std::string read = tpl.substr(10, 20);
    for (size_t k = 8; k < 12; ++k)  // consensus positions 18 to 21
        read[k] = read[k] == 'A' ? 'C' : 'A';
    Evaluator ev(std::make_unique<Template>(tpl.substr(10, 20), TestFiles::CreateModel(Key()), 10, 30, false, false),
                 MakeRead(read), NoZ, 40.0);
    ASSERT_TRUE(ev.IsValid());
    // Per window position, the gain of a substitution there: 0 where the
    // read does not vote.
    auto gains = [&](const std::string& text, size_t start) {
        std::vector<double> out;
        for (size_t p = start; p < start + 20; ++p)
            out.push_back(ev.MutatedLL(Mutation::Substitution(p, text[p] == 'G' ? 'T' : 'G')) - ev.LL());
        return out;
    };
    const std::vector<double> open = gains(tpl, 10);
    ev.MaskIntervals(2, 0.5);
    const std::vector<double> before = gains(tpl, 10);
    ASSERT_EQ(before[9], 0.0);  // consensus 19 is masked
    ASSERT_NE(open[9], 0.0);

    // Deleting three bases before the window leaves its records alone but
    // moves everything in it, the masked stretch included, down by 3.
    std::vector<Mutation> muts{Mutation::Deletion(2, 3)};
    EXPECT_FALSE(ev.ApplyMutations(muts));
    EXPECT_EQ(gains(ApplyMutationsToString(tpl, muts), 7), before);
}

// Scoring a list at once gives each mutation's MutatedLL to the bit: runs of
// one column side by side, masked ones, multi-base ones and the edges alone.
TEST(Evaluator, ListScoresAreTheSingleScores)
{
    std::mt19937 rng(21);
    RandomGenerator gen(21);
    const std::string tpl = TestFiles::RandomBases(rng, 70);
    const std::string read = TestFiles::CreateModel(Key())->SampleRead(gen, tpl, "r").Read.Seq;
    Evaluator ev = Make(tpl, read, 12.5);
    ASSERT_TRUE(ev.IsValid());
    ev.MaskIntervals(2, 0.3);
    std::vector<Mutation> muts;
    for (size_t pos = 0; pos <= tpl.size(); ++pos) {
        for (const Mutation& m : OneBaseMutations(tpl, pos))
            muts.push_back(m);
        if (pos % 9 == 4) muts.push_back(Mutation::Insertion(pos, "GA"));
    }
    std::shuffle(muts.begin() + 100, muts.begin() + 200, rng);
    std::vector<double> scores(muts.size());
    size_t at = 0;
    ev.MutatedLLs(muts.data(), muts.size(), scores.data(), at);
    EXPECT_EQ(at, muts.size());
    for (size_t k = 0; k < muts.size(); ++k) {
        const double single = ev.MutatedLL(muts[k]);
        EXPECT_EQ(std::memcmp(&single, &scores[k], sizeof single), 0) << k << ' ' << muts[k];
    }
}

TEST(Evaluator, ListScoringStopsWhereASingleScoreFails)
{
    // The deletion leaves one position for a two-base read: -inf.
    const std::vector<Mutation> muts{Mutation::Substitution(0, 'G'), Mutation::Deletion(1, 1),
                                     Mutation::Substitution(1, 'A')};
    Evaluator ev = Make("AC", "AC");
    Evaluator single = Make("AC", "AC");
    std::vector<double> scores(muts.size(), 0.0);
    size_t at = 0;
    try {
        ev.MutatedLLs(muts.data(), muts.size(), scores.data(), at);
        ADD_FAILURE();
    } catch (const Quorin::Exception::InvalidEvaluatorException& e) {
        EXPECT_STREQ(e.what(), "negative inf in mutation testing: 'read'");
    }
    EXPECT_EQ(at, 1u);
    EXPECT_EQ(scores[0], single.MutatedLL(muts[0]));
    EXPECT_EQ(ev.State(), EvaluatorState::INVALID);
    // An evaluator that is not valid scores -inf, as MutatedLL does.
    ev.MutatedLLs(muts.data(), muts.size(), scores.data(), at);
    EXPECT_EQ(at, muts.size());
    for (const double s : scores)
        EXPECT_EQ(s, -std::numeric_limits<double>::infinity());
}

// An evaluator gives its matrices to a new one only when they are the ones
// the new one would fill; otherwise the new one fills its own and the donor
// keeps its matrices. Either way the new evaluator is the one filled anew.
TEST(Evaluator, MatricesAreTakenOnlyWhereTheFillWouldGiveThem)
{
    std::mt19937 rng(2027);
    RandomGenerator gen(2028);
    const std::string tpl = TestFiles::RandomBases(rng, 120);
    std::string other = tpl;
    other[40] = other[40] == 'A' ? 'C' : 'A';  // same length, other sites
    const std::string read = TestFiles::CreateModel(Key())->SampleRead(gen, tpl, "r").Read.Seq;
    const std::string otherRead = TestFiles::CreateModel(Key())->SampleRead(gen, tpl, "r").Read.Seq;

    struct Case
    {
        const char* name;
        std::string donorTpl, donorRead;
        bool edited;  // the donor reached tpl by an edit and refilled
        double donorScoreDiff;
        bool taken;
    };
    std::string before = tpl;
    before.erase(70, 1);
    const std::vector<Case> cases{
        {"same template and read", tpl, read, false, 12.5, true},
        {"template reached by an edit", before, read, true, 12.5, true},
        {"other sites", other, read, false, 12.5, false},
        {"other read", tpl, otherRead, false, 12.5, false},
        {"other score difference", tpl, read, false, 20.0, false},
    };
    for (const Case& c : cases) {
        Evaluator donor = Make(c.donorTpl, c.donorRead, c.donorScoreDiff);
        ASSERT_TRUE(donor.IsValid()) << c.name;
        if (c.edited) {
            ASSERT_TRUE(donor.ApplyMutation(Mutation::Insertion(70, std::string(1, tpl[70]))));
        }
        const Evaluator fresh = Make(tpl, read);
        const Evaluator made(std::make_unique<Template>(tpl, TestFiles::CreateModel(Key())), MakeRead(read), NoZ,
                             12.5, donor);
        EXPECT_EQ(donor.IsValid(), !c.taken) << c.name;
        ASSERT_TRUE(made.IsValid()) << c.name;
        EXPECT_EQ(made.LL(), fresh.LL()) << c.name;
        EXPECT_EQ(made.NumFlipFlops(), fresh.NumFlipFlops()) << c.name;
        const auto a = made.AlphaDense(Evaluator::DenseForm::STORED);
        const auto b = fresh.AlphaDense(Evaluator::DenseForm::STORED);
        const auto x = made.BetaDense(Evaluator::DenseForm::STORED);
        const auto y = fresh.BetaDense(Evaluator::DenseForm::STORED);
        ASSERT_EQ(a->Columns(), b->Columns()) << c.name;
        for (size_t i = 0; i < a->Rows(); ++i)
            for (size_t j = 0; j < a->Columns(); ++j) {
                ASSERT_EQ(a->Get(i, j), b->Get(i, j)) << c.name << ' ' << i << ' ' << j;
                ASSERT_EQ(x->Get(i, j), y->Get(i, j)) << c.name << ' ' << i << ' ' << j;
            }
    }
}

namespace {

// Every stored value and every log scale of both matrices, to the bit.
void ExpectSameMatrices(const Evaluator& a, const Evaluator& b, const std::string& when)
{
    EXPECT_EQ(a.NumFlipFlops(), b.NumFlipFlops()) << when;
    for (const auto form : {Evaluator::DenseForm::STORED, Evaluator::DenseForm::LOG}) {
        const auto pairs = {std::make_pair(a.AlphaDense(form), b.AlphaDense(form)),
                            std::make_pair(a.BetaDense(form), b.BetaDense(form))};
        for (const auto& [x, y] : pairs) {
            ASSERT_EQ(x->Rows(), y->Rows()) << when;
            ASSERT_EQ(x->Columns(), y->Columns()) << when;
            for (size_t i = 0; i < x->Rows(); ++i)
                for (size_t j = 0; j < x->Columns(); ++j) {
                    const double u = x->Get(i, j), v = y->Get(i, j);
                    ASSERT_EQ(std::memcmp(&u, &v, sizeof u), 0) << when << ' ' << i << ' ' << j;
                }
        }
    }
}

}  // namespace

// A shelved evaluator holds no matrices, answers its likelihood as before,
// and fills them again to the bit on its first score, whether its matrices
// came from the construction's stricter agreement or from an edit's refill.
TEST(Evaluator, ShelvedMatricesComeBackToTheBit)
{
    struct Case
    {
        const char* name;
        int seed;
        double scoreDiff;
        bool edited;
        bool shelvedClone;
    };
    // Seed 209 with a narrow band: the construction's agreement and a
    // refill's give different matrices for this read.
    for (const Case& c : {Case{"as built", 2031, 12.5, false, false}, Case{"after an edit", 2031, 12.5, true, false},
                          Case{"shelved clone", 2031, 12.5, false, true},
                          Case{"strict agreement", 209, 4.0, false, false}}) {
        std::mt19937 rng(c.seed);
        RandomGenerator gen(c.seed + 1000);
        const std::string tpl = TestFiles::RandomBases(rng, 150);
        const std::string read = TestFiles::CreateModel(Key())->SampleRead(gen, tpl, "r").Read.Seq;
        const Mutation edit = Mutation::Deletion(90, 1);
        // Copies make their model from the read's chemistry.
        Evaluator reference = Make(tpl, read, c.scoreDiff, "EVALUATOR-TEST");
        Evaluator e = Make(tpl, read, c.scoreDiff, "EVALUATOR-TEST");
        ASSERT_TRUE(e.IsValid()) << c.name;
        if (c.edited) {
            ASSERT_TRUE(reference.ApplyMutation(edit));
            ASSERT_TRUE(e.ApplyMutation(edit));
        }
        const size_t bytes = e.MatrixBytes();
        ASSERT_GT(bytes, 0u) << c.name;
        if (c.shelvedClone)
            e = reference.ShelvedClone();
        else
            e.Shelve();
        EXPECT_TRUE(e.IsShelved()) << c.name;
        EXPECT_EQ(e.MatrixBytes(), 0u) << c.name;
        EXPECT_EQ(e.FilledMatrixBytes(), bytes) << c.name;
        EXPECT_EQ(e.LL(), reference.LL()) << c.name;
        EXPECT_THROW(e.Alpha(), std::logic_error) << c.name;
        EXPECT_THROW(e.BetaDense(Evaluator::DenseForm::STORED), std::logic_error) << c.name;
        // A copy of a shelved evaluator is shelved too, and a shelved donor
        // gives nothing.
        const Evaluator copy = e.Clone();
        EXPECT_TRUE(copy.IsShelved()) << c.name;
        const std::string current = c.edited ? tpl.substr(0, 90) + tpl.substr(91) : tpl;
        const Evaluator made(std::make_unique<Template>(current, TestFiles::CreateModel(Key())), MakeRead(read, "EVALUATOR-TEST"),
                             NoZ, c.scoreDiff, e);
        EXPECT_TRUE(e.IsShelved()) << c.name;
        EXPECT_TRUE(made.IsValid() && !made.IsShelved()) << c.name;

        const std::vector<Mutation> muts = OneBaseMutations(tpl, 40);
        std::vector<double> scores(muts.size());
        size_t at = 0;
        e.MutatedLLs(muts.data(), muts.size(), scores.data(), at);
        EXPECT_FALSE(e.IsShelved()) << c.name;
        for (size_t k = 0; k < muts.size(); ++k)
            EXPECT_EQ(scores[k], reference.MutatedLL(muts[k])) << c.name << ' ' << k;
        ExpectSameMatrices(e, reference, c.name);

        // An edit of a shelved evaluator refills it as it does a filled one.
        e.Shelve();
        ASSERT_TRUE(e.ApplyMutation(Mutation::Substitution(20, tpl[20] == 'A' ? 'C' : 'A')));
        ASSERT_TRUE(reference.ApplyMutation(Mutation::Substitution(20, tpl[20] == 'A' ? 'C' : 'A')));
        EXPECT_FALSE(e.IsShelved()) << c.name;
        EXPECT_EQ(e.LL(), reference.LL()) << c.name;
        ExpectSameMatrices(e, reference, std::string(c.name) + " edited");
    }
}
