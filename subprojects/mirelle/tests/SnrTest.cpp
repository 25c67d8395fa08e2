/*
 * Tests the Snr model form on model texts made from snr.json, each registered under its own
 * chemistry name through SnrKey. The cases cover closed-form emission moments and their averaging
 * over ambiguous codes, finite results at rates 0 and 1, and clamping of per-channel SNR before
 * transitions. They also cover the choice of site context, read validation, refusal of malformed
 * files, banded against plain likelihood, simulation and repeated registration. Sites is the
 * shared path from a key and an SNR to the TemplateSite list whose four move probabilities most
 * tests compare.
 */
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quorin/consensus/ModelFormRegistry.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/Ncbi4na.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/Snr.h>
#include <quorin/exception/StateError.h>

#include "FormTestSupport.h"
#include "TestUtils.h"

using namespace Quorin::Consensus;
using Quorin::Data::SNR;
using TestUtils::ErrorOf;

namespace {

// A Snr model of snr.json with a substitution rate and the given edits.
std::string SnrKey(const std::string& chemistry, const std::string& rate = "0.02",
                   const std::vector<std::pair<std::string, std::string>>& edits = {})
{
    // Register runs before every registration; a second call adds no duplicate form, as
    // RegistersOnce checks.
    Snr::Register();
    // The rate edit is appended after the caller's edits, so with the default "0.02" it rewrites
    // the rate line to itself.
    auto all = edits;
    all.emplace_back("\"SubstitutionRate\": 0.02", "\"SubstitutionRate\": " + rate);
    return FormTest::Register(FormTest::ModelText("snr.json", chemistry, all), chemistry, "Snr");
}

// The default SNR of 8 in every channel lies inside the [4, 12] ranges of snr.json, so no clamping
// applies.
std::vector<TemplateSite> Sites(const std::string& key, const std::string& tpl, const SNR& snr = SNR(8, 8, 8, 8))
{
    return ModelRegistry::Create(key, snr)->BuildPositions(tpl);
}

void ExpectSameProbabilities(const TemplateSite& a, const TemplateSite& b)
{
    EXPECT_DOUBLE_EQ(a.Match, b.Match);
    EXPECT_DOUBLE_EQ(a.Repeat, b.Repeat);
    EXPECT_DOUBLE_EQ(a.Stray, b.Stray);
    EXPECT_DOUBLE_EQ(a.Skip, b.Skip);
}

// NCBI4na codes, one bit per base: A is 1, C is 2 and N is 15, all four bits.
const uint8_t A = 1, C = 2, N = 15;

}  // namespace

TEST(SnrForm, EmissionMomentsInClosedForm)
{
    const auto model = ModelRegistry::Create(SnrKey("SNR-MOMENTS", "0.1"), SNR(8, 8, 8, 8));
    // Moment 0 is the expected log-likelihood with rate 0.1: 0.9 * ln 0.9 + 0.1 * ln(0.1 / 3) =
    // -0.0948 - 0.3401 = -0.4349.
    EXPECT_DOUBLE_EQ(model->EmissionLLMoment(MoveType::MATCH, A, C, 0), -0.4349442022582592);
    // Moment 1 is the expected squared log-likelihood: 0.9 * 0.1054^2 + 0.1 * 3.4012^2 = 0.0100 +
    // 1.1568 = 1.1668.
    EXPECT_DOUBLE_EQ(model->EmissionLLMoment(MoveType::MATCH, A, C, 1), 1.1668051173362648);
    // The closed form does not depend on the bases, so N against N gives the same value as A
    // against C.
    EXPECT_DOUBLE_EQ(model->EmissionLLMoment(MoveType::MATCH, N, N, 0), -0.4349442022582592);
    EXPECT_DOUBLE_EQ(model->EmissionLLMoment(MoveType::MATCH, A, C, 0), 0.9 * std::log(0.9) + 0.1 * std::log(0.1 / 3));
    EXPECT_EQ(model->EmissionLLMoment(MoveType::REPEAT, A, A, 0), 0.0);
    EXPECT_EQ(model->EmissionLLMoment(MoveType::REPEAT, A, A, 1), 0.0);
    // A stray base is uniform over three bases: ln(1/3) = -1.0986, and its square is 1.2069 for
    // moment 1.
    EXPECT_DOUBLE_EQ(model->EmissionLLMoment(MoveType::STRAY, A, C, 0), -1.0986122886681098);
    EXPECT_DOUBLE_EQ(model->EmissionLLMoment(MoveType::STRAY, A, C, 1), 1.206948960812582);

    // SKIP has no emission, moments above 1 are not defined, and 9 is outside the enum, so each
    // pair must fail with the same message.
    for (const auto& bad : {std::make_pair(MoveType::SKIP, 0), std::make_pair(MoveType::REPEAT, 7),
                            std::make_pair(MoveType::MATCH, 2), std::make_pair(static_cast<MoveType>(9), 0)}) {
        EXPECT_EQ(ErrorOf([&] { model->EmissionLLMoment(bad.first, A, C, static_cast<uint8_t>(bad.second)); }),
                  "invalid move!");
    }
}

TEST(SnrForm, AmbiguousCodesAverageTheClosedForm)
{
    const auto model = ModelRegistry::Create(SnrKey("SNR-MOMENTS-AMBIGUOUS", "0.1"), SNR(8, 8, 8, 8));
    const uint8_t V = 7;  // A, C or G
    for (const auto& moment : {std::make_pair(MoveType::MATCH, 0), std::make_pair(MoveType::MATCH, 1),
                               std::make_pair(MoveType::STRAY, 0), std::make_pair(MoveType::STRAY, 1)}) {
        const auto m = static_cast<uint8_t>(moment.second);
        const double single = model->EmissionLLMoment(moment.first, A, C, m);
        for (const auto& codes : {std::make_pair(N, N), std::make_pair(V, N), std::make_pair(A, V)}) {
            // Ncbi4naBaseCount gives 4 for N, 3 for V and 1 for A, so the three code pairs span
            // 16, 12 and 3 base pairs.
            const int pairs = Ncbi4naBaseCount(codes.first) * Ncbi4naBaseCount(codes.second);
            double sum = 0.0;
            // The expected value is the single-base moment summed once per pair and divided by the
            // pair count, the mean over every base pair.
            for (int k = 0; k < pairs; ++k)
                sum += single;
            EXPECT_EQ(model->EmissionLLMoment(moment.first, codes.first, codes.second, m), sum / pairs);
        }
    }
    EXPECT_EQ(model->EmissionLLMoment(MoveType::REPEAT, N, N, 1), 0.0);
}

TEST(SnrForm, RatesOfZeroAndOneStayFinite)
{
    for (const auto& rate : {std::string("0"), std::string("1")}) {
        SCOPED_TRACE(rate);
        const std::string key = SnrKey("SNR-RATE-" + rate, rate);
        const auto model = ModelRegistry::Create(key, SNR(8, 8, 8, 8));
        const double r = std::stod(rate);
        const double m0 = model->EmissionLLMoment(MoveType::MATCH, A, C, 0);
        const double m1 = model->EmissionLLMoment(MoveType::MATCH, A, C, 1);
        // At rate 0 the mismatch term has weight 0 and must count as 0, not 0 * ln 0; at rate 1
        // the match term vanishes and the mean is ln(1/3) = -ln 3.
        EXPECT_DOUBLE_EQ(m0, r == 0 ? 0.0 : -std::log(3.0));
        EXPECT_DOUBLE_EQ(m1, r == 0 ? 0.0 : std::log(3.0) * std::log(3.0));
        const auto rec = model->CreateRecursor(FormTest::MapRead(FormTest::MakeRead("ACGT"), 4), 12.5);
        // A recursor built at either extreme rate must still give a finite weight sum, and zero
        // for an argument of 0.
        EXPECT_TRUE(std::isfinite(rec->CounterWeightSum(10)));
        EXPECT_EQ(rec->CounterWeightSum(0), 0.0);
    }
}

TEST(SnrForm, TransitionsFollowClampedChannelRatios)
{
    const std::string key = SnrKey("SNR-CLAMP");
    // snr.json ranges are [4, 12] in every channel.
    const auto high = Sites(key, "AACCGGTT", SNR(50, 50, 50, 50));
    const auto top = Sites(key, "AACCGGTT", SNR(12, 12, 12, 12));
    const auto low = Sites(key, "AACCGGTT", SNR(-3, 0, 1, 2));
    const auto bottom = Sites(key, "AACCGGTT", SNR(4, 4, 4, 4));
    const auto missing = Sites(key, "AACCGGTT", SNR(NAN, NAN, NAN, NAN));
    for (size_t k = 0; k < high.size(); ++k) {
        ExpectSameProbabilities(high[k], top[k]);
        ExpectSameProbabilities(low[k], bottom[k]);
        ExpectSameProbabilities(missing[k], bottom[k]);
        // The four move probabilities of each site form a distribution and sum to 1.
        EXPECT_NEAR(high[k].Match + high[k].Repeat + high[k].Stray + high[k].Skip, 1.0, 1e-12);
    }
    // This guards against a clamp that maps both ends to the same value.
    EXPECT_NE(top[0].Repeat, bottom[0].Repeat);

    // Contexts 0 to 3 follow their own channel: a change of the C ratio
    // moves only the sites whose next base is C.
    const auto base = Sites(key, "ACAC", SNR(8, 8, 8, 8));
    // Only the C channel changes, and site 0 of "ACAC" has C as its next base.
    const auto moved = Sites(key, "ACAC", SNR(8, 10, 8, 8));
    EXPECT_NE(base[0].Repeat, moved[0].Repeat);  // C after A
    ExpectSameProbabilities(base[1], moved[1]);  // A after C
}

TEST(SnrForm, ZeroCoefficientsGiveEqualTransitions)
{
    std::vector<std::pair<std::string, std::string>> edits;
    // Every coefficient row of TransitionParameters becomes zeros, so no context favours any move.
    for (const char* row : {"[-2.5, -0.05, 0.002, 0.0]", "[-3.1, -0.05, 0.002, 0.0]", "[-3.1, -0.02, 0.001, 0.0]",
                            "[-3.4, 0.03, -0.001, 0.0]"})
        edits.emplace_back(row, "[0, 0, 0, 0]");
    const auto sites = Sites(SnrKey("SNR-ZERO", "0.02", edits), "ACGTTGCA");
    // The last site is skipped because it always has Match 1 and Skip 0, as seen below; every
    // other site gets 0.25 for each of the four moves.
    for (size_t k = 0; k + 1 < sites.size(); ++k) {
        EXPECT_DOUBLE_EQ(sites[k].Match, 0.25);
        EXPECT_DOUBLE_EQ(sites[k].Skip, 0.25);
    }
}

TEST(SnrForm, SitesUseTheContextOfTheNextBase)
{
    const std::string key = SnrKey("SNR-SITES");
    const auto aac = Sites(key, "AAC");
    ASSERT_EQ(aac.size(), 3u);
    ExpectSameProbabilities(aac[0], Sites(key, "AA")[0]);  // context 0
    ExpectSameProbabilities(aac[1], Sites(key, "GC")[0]);  // context 5: C after another base
    // The final site has no next base, so it only matches and never skips.
    EXPECT_EQ(aac[2].Match, 1.0);
    EXPECT_EQ(aac[2].Skip, 0.0);
    EXPECT_EQ(aac[1].Code, 1);

    // N after A: the mean of A after A and C, G, T after A.
    const auto an = Sites(key, "ANG");
    // The expected repeat for N after A is the plain mean of the four concrete pairs, each
    // weighted 1/4.
    double repeat = 0.0;
    for (const char* pair : {"AA", "AC", "AG", "AT"})
        repeat += Sites(key, pair)[0].Repeat / 4;
    EXPECT_DOUBLE_EQ(an[0].Repeat, repeat);
    EXPECT_EQ(an[1].Code, 15);

    EXPECT_EQ(ErrorOf([&] { Sites(key, "AXG"); }), "invalid character ('X', ordinal 88) in template at position 1!");
    // The first invalid character is reported with its ordinal and zero-based position: 'U' at 0
    // is named, not 'X' at 2.
    EXPECT_EQ(ErrorOf([&] { Sites(key, "UAXG"); }), "invalid character ('U', ordinal 85) in template at position 0!");
    EXPECT_TRUE(Sites(key, "").empty());
}

TEST(SnrForm, ReadsOfPlainBasesOnly)
{
    const auto model = ModelRegistry::Create(SnrKey("SNR-READS"), SNR(8, 8, 8, 8));
    try {
        // Lower-case 'n' is not a plain base, so building the recursor fails with ILLEGAL_BASE.
        model->CreateRecursor(FormTest::MapRead(FormTest::MakeRead("ACGTn"), 5), 12.5);
        FAIL() << "no error";
    } catch (const Quorin::Exception::StateError& e) {
        EXPECT_EQ(e.State(), EvaluatorState::ILLEGAL_BASE);
        EXPECT_STREQ(e.what(), "invalid base in read!");
    }
    const std::string tpl = "ACGTACGT";
    const auto upper = FormTest::Evaluate(ModelRegistry::Create("SNR-READS", SNR(8, 8, 8, 8)), tpl,
                                          FormTest::MakeRead("ACGTACGT"));
    // Lower-case plain bases are accepted and must score the same as upper case.
    const auto lower = FormTest::Evaluate(ModelRegistry::Create("SNR-READS", SNR(8, 8, 8, 8)), tpl,
                                          FormTest::MakeRead("acgtacgt"));
    ASSERT_TRUE(upper.IsValid());
    EXPECT_DOUBLE_EQ(upper.LL(), lower.LL());
}

TEST(SnrForm, MalformedFilesAreRefused)
{
    Snr::Register();
    const std::string good = FormTest::ModelText("snr.json", "SNR-MALFORMED");
    // Each case breaks one part of the good text under a unique name; ASSERT_NE proves the Replace
    // matched something.
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"seven contexts", FormTest::Replace(good, "\"TransitionParameters\": [\n  [\n   [-2.5, -0.05, 0.002, 0.0],\n"
                                                   "   [-3.1, -0.02, 0.001, 0.0],\n   [-3.4, 0.03, -0.001, 0.0]\n  ],",
                                             "\"TransitionParameters\": [")},
        {"three values per range", FormTest::Replace(good, "[4.0, 12.0]", "[4.0, 12.0, 13.0]")},
        {"three ranges", FormTest::Replace(good, "[\n  [4.0, 12.0],\n  [4.0, 12.0],", "[\n  [4.0, 12.0],")},
        {"no substitution rate", FormTest::Replace(good, "\"SubstitutionRate\"", "\"Rate\"")},
        {"rate not a number", FormTest::Replace(good, "\"SubstitutionRate\": 0.02", "\"SubstitutionRate\": \"x\"")},
        {"letters in a coefficient", FormTest::Replace(good, "-3.4,", "\"abc\",")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.text, good);
        // LoadText returns the number of models loaded, so 0 means the text was refused.
        EXPECT_EQ(FormTest::LoadText(c.text, "snr-malformed-" + std::to_string(n++)), 0u);
    }
    // A rate written as a numeric string still loads one model.
    EXPECT_EQ(FormTest::LoadText(FormTest::Replace(good, "\"SubstitutionRate\": 0.02", "\"SubstitutionRate\": \"0.02\""), "snr-string-leaf"), 1u);
}

TEST(SnrForm, BandedLikelihoodMatchesThePlainRecursion)
{
    const std::string key = SnrKey("SNR-EXACT");
    const double r = 0.02;
    // x is the read base as an index 0 to 3, and cur is the template code turned into NCBI2na. A
    // mismatched match has probability 0.02 / 3 = 0.0067, and a stray base that differs from cur
    // has probability 1/3.
    const FormTest::EmissionFn emission = [r](MoveType m, int x, uint8_t, uint8_t cur) {
        const bool same = x == Ncbi4naToNcbi2na(cur);
        if (m == MoveType::MATCH) return same ? 1 - r : r / 3;
        if (m == MoveType::REPEAT) return same ? 1.0 : 0.0;
        return same ? 0.0 : 1.0 / 3;
    };
    FormTest::ExpectBandedMatchesPlain(
        key, emission,
        [](const Quorin::Data::Read& read, size_t i) { return static_cast<int>(std::string("ACGT").find(read.Seq[i])); },
        17, 20);
}

TEST(SnrForm, SimulatorDrawsRatiosInRangeAndStartsWithAMatch)
{
    const auto model = ModelRegistry::Create(SnrKey("SNR-SIM"), SNR(8, 8, 8, 8));
    RandomGenerator gen(5);
    const auto one = model->SampleRead(gen, "G", "one");
    EXPECT_EQ(one.Read.Seq.size(), 1u);
    // A one-base template yields exactly one move, and the first move is always a match.
    ASSERT_EQ(one.Moves.size(), 1u);
    EXPECT_EQ(one.Moves[0], MoveType::MATCH);
    EXPECT_EQ(one.Read.Chemistry, "simulate");

    const auto sim = model->SampleRead(gen, "ACGTTGCAACGT", "many");
    size_t advancing = 0;
    for (const auto m : sim.Moves)
        advancing += m == MoveType::MATCH || m == MoveType::SKIP;
    EXPECT_EQ(advancing, 12u);
    for (size_t ch = 0; ch < 4; ++ch) {
        // Each drawn ratio lies in [4, 12), the channel range of snr.json.
        EXPECT_GE(sim.Read.SignalToNoise[ch], 4.0);
        EXPECT_LT(sim.Read.SignalToNoise[ch], 12.0);
    }
    FormTest::ExpectSimulatedFeatures(sim.Read);
    RandomGenerator again(5);
    // The "one" draw is repeated first so that the reseeded generator reaches the same state
    // before the second read, which must then equal sim.
    model->SampleRead(again, "G", "one");
    EXPECT_EQ(model->SampleRead(again, "ACGTTGCAACGT", "many").Read.Seq, sim.Read.Seq);
    EXPECT_EQ(ErrorOf([&] { model->SampleRead(gen, "", "x"); }), "Cannot pass empty template to the Simulator!");
}

TEST(SnrForm, RegistersOnce)
{
    Snr::Register();
    Snr::Register();
    // However often Register is called, only one Snr form is listed.
    EXPECT_EQ(ModelFormRegistry::Forms().count(ModelForm::Snr), 1u);
}
