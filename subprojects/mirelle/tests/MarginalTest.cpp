/*
 * Tests the Marginal model's template sites, emission log-probability moments, read validation,
 * counter weight, small exact likelihoods and read simulation, and also the random-draw helpers.
 * Most tests share one model registered from fixed tables. Tests that need altered tables build
 * and register their own copy under a separate key. Expected values are recomputed directly from
 * the table arrays.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <quorin/consensus/AbstractRecursor.h>
#include <quorin/consensus/Evaluator.h>
#include <quorin/consensus/Template.h>
#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/exception/StateError.h>

#include "ModelTestSupport.h"
#include "TestUtils.h"

using namespace Quorin::Consensus;

namespace {

// A function-local static, built from seed 77 on first use and shared by every test that calls it.
const TestFiles::MarginalTables& Tables()
{
    static const TestFiles::MarginalTables tables(77);
    return tables;
}

std::unique_ptr<ModelConfig> Model()
{
    // Registration runs once; each later call only creates a new model from the stored key.
    static const std::string key = TestFiles::RegisterMarginal(Tables(), "MARGINAL-TEST");
    return TestFiles::CreateModel(key);
}

// Compares a site with a table row in the column order match, repeat, stray, skip.
void ExpectTransitions(const TemplateSite& site, const double (&row)[4])
{
    EXPECT_DOUBLE_EQ(site.Match, row[0]);
    EXPECT_DOUBLE_EQ(site.Repeat, row[1]);
    EXPECT_DOUBLE_EQ(site.Stray, row[2]);
    EXPECT_DOUBLE_EQ(site.Skip, row[3]);
}

}  // namespace

TEST(Marginal, TemplatePositions)
{
    const auto model = Model();
    const auto& t = Tables();
    EXPECT_TRUE(model->BuildPositions("").empty());

    const auto sites = model->BuildPositions("AAc");
    ASSERT_EQ(sites.size(), 3u);
    // A site takes the context of the base that follows it. For C after A, C's index 1 plus 4,
    // because it differs from A, gives 5.
    ExpectTransitions(sites[0], t.tr[0]);  // A after A
    ExpectTransitions(sites[1], t.tr[5]);  // C after A
    // The last site keeps the template's lowercase letter. It has no next base, so its transitions
    // are the fixed row {1, 0, 0, 0}.
    EXPECT_EQ(sites[2].Base, 'c');
    EXPECT_EQ(sites[2].Code, 2);
    ExpectTransitions(sites[2], {1, 0, 0, 0});

    // An ambiguous next base averages the contexts of its bases.
    const auto an = model->BuildPositions("AN");
    // N after A averages A after A (0) with C, G and T after A (1+4, 2+4, 3+4).
    EXPECT_DOUBLE_EQ(an[0].Match, (t.tr[0][0] + t.tr[5][0] + t.tr[6][0] + t.tr[7][0]) / 4);
    // 15 sets all four base bits 1, 2, 4 and 8.
    EXPECT_EQ(an[1].Code, 15);

    // Returns the exception text, or "no error" if the template is accepted.
    auto message = [&](const std::string& tpl) {
        try {
            model->BuildPositions(tpl);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // Positions count from zero. In "AUX" only the first bad letter, U, is reported. Lowercase 'u'
    // is refused even though lowercase 'c' is accepted.
    EXPECT_EQ(message("AXG"), "invalid character ('X', ordinal 88) in template at position 1!");
    EXPECT_EQ(message("uA"), "invalid character ('u', ordinal 117) in template at position 0!");
    EXPECT_EQ(message("AUX"), "invalid character ('U', ordinal 85) in template at position 1!");
}

TEST(Marginal, EmissionMoments)
{
    const auto model = Model();
    const auto& t = Tables();
    // MATCH of a G after a C: context 6.
    double m0 = 0, m1 = 0;
    // m0 is the expected log-probability, the sum of p ln p; m1 is the sum of p (ln p)^2.
    for (const double p : t.em[0][6]) {
        m0 += p * std::log(p);
        m1 += p * std::log(p) * std::log(p);
    }
    // The arguments are the codes of C (2) and then G (4), giving context 2+4=6.
    EXPECT_DOUBLE_EQ(model->EmissionLLMoment(MoveType::MATCH, 2, 4, 0), m0);
    EXPECT_DOUBLE_EQ(model->EmissionLLMoment(MoveType::MATCH, 2, 4, 1), m1);

    // Exactly, in every context (the base, plus 4 when it differs from the
    // one before): the second moment squares the logarithm
    // before weighting it, p (ln p)^2, which differs in the last bit from
    // (p ln p) ln p for some probabilities.
    const uint8_t codes[4] = {1, 2, 4, 8};
    for (int move = 0; move < 3; ++move)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double first = 0, second = 0;
                // j is the emitted base and i the one before it. For example i=1, j=2 selects
                // context 6.
                for (const double p : t.em[move][j + (i != j ? 4 : 0)]) {
                    const double lp = std::log(p);
                    first += p * lp;
                    second += p * (lp * lp);
                }
                const auto m = static_cast<MoveType>(move);
                // Exact equality, so the summation order has to match the model's.
                EXPECT_EQ(model->EmissionLLMoment(m, codes[i], codes[j], 0), first) << move << i << j;
                EXPECT_EQ(model->EmissionLLMoment(m, codes[i], codes[j], 1), second) << move << i << j;
            }
    // Only moments 0 and 1 exist, and SKIP has no emission.
    EXPECT_THROW(model->EmissionLLMoment(MoveType::STRAY, 2, 4, 2), std::invalid_argument);
    EXPECT_THROW(model->EmissionLLMoment(MoveType::SKIP, 2, 4, 0), std::invalid_argument);

    // Zero probabilities are left out: a certain emission has moments 0.
    TestFiles::MarginalTables certain(1);
    // Sets every repeat row to certainty on base A. Its p=1 term is 1·ln 1 = 0, and its zeros are
    // skipped rather than giving 0·ln 0.
    for (auto& row : certain.em[1])
        for (int r = 0; r < 4; ++r)
            row[r] = r == 0 ? 1.0 : 0.0;
    const auto sure = TestFiles::CreateModel(TestFiles::RegisterMarginal(certain, "MARGINAL-CERTAIN"));
    EXPECT_EQ(sure->EmissionLLMoment(MoveType::REPEAT, 1, 1, 0), 0.0);
    // The result is still 0 with the ambiguous code 15 as the current base.
    EXPECT_EQ(sure->EmissionLLMoment(MoveType::REPEAT, 1, 15, 1), 0.0);
}

// The counter weight's log: the mean over the contexts of the exponential
// of the expected emission log-probability per template position.
static double LogMeanEmission(const TestFiles::MarginalTables& t)
{
    double sum = 0.0;
    for (int x = 0; x < 8; ++x) {
        double L[3] = {0, 0, 0};
        for (int m = 0; m < 3; ++m)
            for (const double p : t.em[m][x])
                L[m] += p * std::log(p);
        // The insertion and match terms are divided by M+K, the chance of advancing. With M=0.9,
        // K=0.1 and R=S=0, the exponent is just 0.9·L[0].
        const double M = t.tr[x][0], R = t.tr[x][1], S = t.tr[x][2], K = t.tr[x][3];
        sum += std::exp((R * L[1] + S * L[2]) / (M + K) + M * L[0] / (M + K));
    }
    // All eight contexts get equal weight in the mean.
    return std::log(sum / 8);
}

TEST(Marginal, ReadsAndCounterWeight)
{
    const auto model = Model();
    const auto& t = Tables();
    const auto lower = model->CreateRecursor(TestFiles::MakeRead("acgt"), 12.5);
    const auto upper = model->CreateRecursor(TestFiles::MakeRead("ACGT"), 12.5);
    // Case does not change the counter weight.
    EXPECT_EQ(lower->CounterWeightSum(4), upper->CounterWeightSum(4));
    try {
        // Unlike a template, a read may not contain N.
        model->CreateRecursor(TestFiles::MakeRead("ACNT"), 12.5);
        ADD_FAILURE();
    } catch (const Quorin::Exception::StateError& e) {
        EXPECT_EQ(e.State(), EvaluatorState::ILLEGAL_BASE);
        EXPECT_STREQ(e.what(), "invalid base in read!");
    }

    EXPECT_NEAR(upper->CounterWeightSum(1), LogMeanEmission(t), 1e-12);
}

TEST(Marginal, ContextsWithoutInsertionsKeepTheCounterWeightFinite)
{
    TestFiles::MarginalTables t(3);
    // With repeat and stray at zero, only the match term is left for context 0 in the expected
    // value.
    t.tr[0][0] = 0.9;  // A after A: match or skip, never an insertion
    t.tr[0][1] = 0.0;
    t.tr[0][2] = 0.0;
    t.tr[0][3] = 0.1;
    const std::string key = TestFiles::RegisterMarginal(t, "MARGINAL-NO-INSERTS");
    const auto model = TestFiles::CreateModel(key);
    const auto rec = model->CreateRecursor(TestFiles::MakeRead("AACGT"), 12.5);
    ASSERT_TRUE(std::isfinite(rec->CounterWeightSum(1)));
    EXPECT_NEAR(rec->CounterWeightSum(1), LogMeanEmission(t), 1e-12);

    const Template tpl("AACGT", TestFiles::CreateModel(key));
    // Both sizes are one more than the five template and five read bases.
    ScaledMatrix alpha(6, 6, ScaledMatrix::FORWARD), beta(6, 6, ScaledMatrix::BACKWARD);
    rec->ComputeForwardBackward(tpl, alpha, beta, 0.0001);
    // Checks that the backward value at the origin, its scales and the counter weight for five
    // positions add up to a finite number.
    EXPECT_TRUE(std::isfinite(std::log(beta.Get(0, 0)) + beta.TotalLogScale() + rec->CounterWeightSum(5)));
}

TEST(Marginal, FirstBaseFollowsAnA)
{
    // A two-base read of a two-base template: both bases are matched, the
    // first in the context (A, first base), the second after the first.
    const auto& t = Tables();
    for (const std::string tpl : {"GT", "AT"}) {
        // The first base is taken as following an A: G differs from A, so 2+4=6, while A gives 0.
        // T after either differs, so 3+4=7.
        const size_t first = tpl[0] == 'G' ? 6 : 0;
        const double expected = std::log(t.em[0][first][tpl[0] == 'G' ? 2 : 0]) + std::log(t.em[0][7][3]);
        EXPECT_NEAR(TestFiles::ExactLogLikelihood(t, tpl, tpl), expected, 1e-12);
        // Each template gets its own registration key.
        const std::string key = TestFiles::RegisterMarginal(t, "MARGINAL-TWO-" + tpl);
        const Quorin::Consensus::Evaluator ev(std::make_unique<Template>(tpl, TestFiles::CreateModel(key)),
                                              TestFiles::MakeRead(tpl), NAN, 12.5);
        EXPECT_NEAR(ev.LL(), expected, 1e-12) << tpl;
    }
}

TEST(Marginal, SimulatedReads)
{
    const auto model = Model();
    // An empty template cannot be simulated.
    EXPECT_THROW(model->SampleRead(*std::make_unique<RandomGenerator>(1), "", "r"), std::invalid_argument);
    std::mt19937 rng(4);
    const std::string tpl = TestFiles::RandomBases(rng, 200);
    // Equal seeds must give equal reads and moves. Drawing from each generator afterwards checks
    // that both consumed the same number of draws.
    RandomGenerator a(17), b(17);
    const SimulatedRead first = model->SampleRead(a, tpl, "sim");
    const SimulatedRead again = model->SampleRead(b, tpl, "sim");
    EXPECT_EQ(first.Read.Seq, again.Read.Seq);
    EXPECT_EQ(first.Moves, again.Moves);
    EXPECT_EQ(a(), b());
    EXPECT_EQ(first.Read.Chemistry, "simulate");
    EXPECT_EQ(first.Read.Name, "sim");

    ASSERT_FALSE(first.Moves.empty());
    EXPECT_EQ(first.Moves.front(), MoveType::MATCH);
    size_t advancing = 0, emitting = 0;
    for (const MoveType m : first.Moves) {
        // MATCH and SKIP each advance one template position, so they total the template length.
        // Every move except SKIP emits one read base.
        advancing += m == MoveType::MATCH || m == MoveType::SKIP;
        emitting += m != MoveType::SKIP;
    }
    EXPECT_EQ(advancing, tpl.size());
    EXPECT_EQ(emitting, first.Read.Seq.size());
    for (size_t k = 0; k < first.Read.Seq.size(); ++k) {
        EXPECT_GE(first.Read.PulseWidth[k], 1);
        EXPECT_LE(first.Read.PulseWidth[k], 3);
        EXPECT_GE(first.Read.IPD[k], 1);
        EXPECT_LE(first.Read.IPD[k], 5);
    }
    const auto& snr = first.Read.SignalToNoise;
    EXPECT_TRUE(snr.A >= 0 && snr.A < 20 && snr.C >= 0 && snr.C < 19 && snr.G < 20 && snr.T < 20);
}

TEST(Marginal, SimulationRefusesAPositionItCannotLeave)
{
    // Context 5 (C after another base) neither matches nor skips: a walk that
    // reaches an A before a C could only insert from there on.
    TestFiles::MarginalTables tables(23);
    // With match and skip at zero in context 5, a position using that context can only insert. In
    // "GGAC", position 2 is the A followed by C.
    const double stuck[4] = {0.0, 0.6, 0.4, 0.0};
    std::copy(stuck, stuck + 4, tables.tr[5]);
    const auto model = TestFiles::CreateModel(TestFiles::RegisterMarginal(tables, "MARGINAL-STUCK"));
    RandomGenerator gen(5);
    EXPECT_EQ(TestUtils::ErrorOf([&] { model->SampleRead(gen, "GGAC", "r"); }),
              "Cannot simulate a read: the model never leaves template position 2!");
    // A template that never meets that context is simulated as before.
    const SimulatedRead read = model->SampleRead(gen, "GGTT", "r");
    EXPECT_EQ(read.Moves.front(), MoveType::MATCH);
    EXPECT_FALSE(read.Read.Seq.empty());
}

TEST(RandomDraws, Distributions)
{
    RandomGenerator gen(2024);
    // The first draw of seed 1 is fixed by the generator alone.
    RandomGenerator one(1);
    EXPECT_DOUBLE_EQ(DrawUniform(one), (16806.0 + 282475248.0 * 2147483646.0) / 4.6116860098374533e18);

    int counts[3] = {0, 0, 0};
    // 30000 draws over three values expect 10000 each; the tolerance is 500.
    for (int k = 0; k < 30000; ++k) {
        const double u = DrawUniform(gen, 2.0, 3.0);
        ASSERT_GE(u, 2.0);
        ASSERT_LT(u, 3.0);
        const int64_t v = DrawInteger(gen, 1, 3);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 3);
        ++counts[v - 1];
    }
    for (const int c : counts)
        EXPECT_NEAR(c, 10000, 500);

    const double weights[4] = {0.0, 2.0, 0.0, 6.0};
    int picked[4] = {0, 0, 0, 0};
    for (int k = 0; k < 8000; ++k)
        ++picked[DrawDiscrete(gen, weights)];
    // Indices with zero weight are never chosen.
    EXPECT_EQ(picked[0] + picked[2], 0);
    // Index 3 holds 6 of the 8 total weight, so 8000 draws expect 6000.
    EXPECT_NEAR(picked[3], 6000, 300);
}
