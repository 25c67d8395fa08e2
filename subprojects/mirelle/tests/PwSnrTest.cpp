/*
 * Tests of the two pulse-width model forms, PwSnrA and PwSnr, each loaded from its JSON data file
 * under a fresh chemistry name. Key registers both forms and a model text, optionally with textual
 * edits; Sites then builds per-position transition probabilities for a template at a chosen SNR.
 * Checks cover SNR clamping, which channel drives each context, and agreement of the forms when
 * all channels are equal. They also cover read encoding, emission moments, refusal of malformed
 * files, the banded likelihood against a plain recursion over the file's tables, the simulator,
 * registration and the counter weight.
 */
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quorin/consensus/ModelFormRegistry.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/Ncbi4na.h>
#include <quorin/consensus/PwSnr.h>
#include <quorin/consensus/PwSnrA.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/exception/StateError.h>

#include "FormTestSupport.h"
#include "TestUtils.h"

using namespace Quorin::Consensus;
using Quorin::Data::SNR;
using TestUtils::ErrorOf;

namespace {

// The pulse-width forms share their code; each case runs on both files.
struct Form
{
    const char* file;
    const char* form;
};
const Form PwSnrAForm{"pwsnra.json", "PwSnrA"};
const Form PwSnrForm{"pwsnr.json", "PwSnr"};

std::string Key(const Form& f, const std::string& chemistry,
                const std::vector<std::pair<std::string, std::string>>& edits = {})
{
    // Registering inside Key keeps each test independent of test order; RegisterOnce checks that
    // repeated calls leave one entry.
    PwSnrA::Register();
    PwSnr::Register();
    return FormTest::Register(FormTest::ModelText(f.file, chemistry, edits), chemistry, f.form);
}

std::vector<TemplateSite> Sites(const std::string& key, const std::string& tpl, const SNR& snr = SNR(8, 8, 8, 8))
{
    // A fresh model per call. Site 0 of a two-base template reflects the context of both bases.
    return ModelRegistry::Create(key, snr)->BuildPositions(tpl);
}

bool SameProbabilities(const TemplateSite& a, const TemplateSite& b)
{
    // Compares with ==, so the probabilities must be bit-identical, not merely close.
    return a.Match == b.Match && a.Repeat == b.Repeat && a.Stray == b.Stray && a.Skip == b.Skip;
}

// Every two-base template, so that all 16 contexts show up as site 0.
std::vector<std::string> AllPairs()
{
    std::vector<std::string> pairs;
    for (const char a : std::string("ACGT"))
        for (const char b : std::string("ACGT"))
            pairs.push_back(std::string(1, a) + b);
    return pairs;
}

// The emission tables of a data file, for the plain recursion.
struct Tables
{
    // Fills em[move][context][symbol] from EmissionParameters in the order the file lists moves,
    // rows and values.
    explicit Tables(const std::string& file)
    {
        boost::property_tree::ptree tree;
        std::istringstream in(FormTest::DataFile(file));
        boost::property_tree::read_json(in, tree);
        int m = 0;
        for (const auto& move : tree.get_child("EmissionParameters")) {
            int k = 0;
            for (const auto& row : move.second) {
                int x = 0;
                for (const auto& v : row.second)
                    em[m][k][x++] = v.second.get_value<double>();
                ++k;
            }
            ++m;
        }
    }
    double em[3][16][12];
};

// Maps a base and its pulse width to one of the 12 emission columns. Widths 1, 2 and 3 or more
// select blocks 0, 1 and 2 of four, and the base selects the offset; G with width 5 gives 4 * 2 +
// 2 = 10.
int Symbol(char base, uint8_t pw) { return 4 * (pw >= 3 ? 2 : pw - 1) + static_cast<int>(std::string("ACGT").find(base)); }

}  // namespace

TEST(PulseWidthForms, TransitionsFollowTheClampedRatio)
{
    for (const Form& f : {PwSnrAForm, PwSnrForm}) {
        SCOPED_TRACE(f.form);
        // A chemistry name per form keeps the two registrations apart.
        const std::string key = Key(f, std::string("PW-CLAMP-") + f.form);
        for (const auto& tpl : AllPairs()) {
            // Ranges are [4, 12].
            EXPECT_TRUE(SameProbabilities(Sites(key, tpl, SNR(40, 40, 40, 40))[0], Sites(key, tpl, SNR(12, 12, 12, 12))[0]));
            // Zero, negative and NaN values are all expected to act like the lower bound of 4.
            EXPECT_TRUE(SameProbabilities(Sites(key, tpl, SNR(1, 0, -2, 3))[0], Sites(key, tpl, SNR(4, 4, 4, 4))[0]));
            EXPECT_TRUE(SameProbabilities(Sites(key, tpl, SNR(NAN, NAN, NAN, NAN))[0], Sites(key, tpl, SNR(4, 4, 4, 4))[0]));
            const auto s = Sites(key, tpl)[0];
            // The four moves of a site form a probability distribution.
            EXPECT_NEAR(s.Match + s.Repeat + s.Stray + s.Skip, 1.0, 1e-12);
        }
    }
}

TEST(PulseWidthForms, WhichChannelDrivesAContext)
{
    const std::string a = Key(PwSnrAForm, "PW-CHANNEL-A");
    const std::string all = Key(PwSnrForm, "PW-CHANNEL-ALL");
    for (const auto& tpl : AllPairs()) {
        SCOPED_TRACE(tpl);
        // PwSnrA: only the A channel matters.
        EXPECT_TRUE(SameProbabilities(Sites(a, tpl, SNR(8, 8, 8, 8))[0], Sites(a, tpl, SNR(8, 11, 5, 9))[0]));
        EXPECT_FALSE(SameProbabilities(Sites(a, tpl, SNR(8, 8, 8, 8))[0], Sites(a, tpl, SNR(10, 8, 8, 8))[0]));
        // PwSnr: the channel of the second base; changing C moves AC, CC,
        // GC and TC only.
        const bool secondIsC = tpl[1] == 'C';
        // Under PwSnr, raising only the C channel changes exactly the contexts whose second base
        // is C, so equality holds exactly when secondIsC is false.
        EXPECT_EQ(SameProbabilities(Sites(all, tpl, SNR(8, 8, 8, 8))[0], Sites(all, tpl, SNR(8, 11, 8, 8))[0]),
                  !secondIsC);
    }
}

TEST(PulseWidthForms, EqualRangesAndRatiosScoreLikeTheOneChannelForm)
{
    const std::string a = Key(PwSnrAForm, "PW-EQUAL-A");
    const std::string all = Key(PwSnrForm, "PW-EQUAL-ALL");
    std::mt19937 rng(3);
    RandomGenerator gen(11);
    for (int trial = 0; trial < 10; ++trial) {
        // Templates of 20 to 79 bases; only the first trial allows N.
        std::string tpl(20 + rng() % 60, 'A');
        for (auto& c : tpl)
            c = "ACGTN"[rng() % (trial == 0 ? 5 : 4)];
        // One value from 2 to 15 for every channel, so both forms see identical inputs.
        const double v = 2.0 + rng() % 14;
        const SNR snr(v, v, v, v);
        const auto ma = ModelRegistry::Create(a, snr);
        const auto mall = ModelRegistry::Create(all, snr);
        const auto sa = ma->BuildPositions(tpl), sall = mall->BuildPositions(tpl);
        for (size_t k = 0; k < sa.size(); ++k)
            EXPECT_TRUE(SameProbabilities(sa[k], sall[k]));
        for (const auto m : {MoveType::MATCH, MoveType::REPEAT, MoveType::STRAY})
            for (uint8_t moment = 0; moment < 2; ++moment)
                EXPECT_EQ(ma->EmissionLLMoment(m, 1, 15, moment), mall->EmissionLLMoment(m, 1, 15, moment));

        // The simulator gets the template with N replaced by G, while both evaluations still score
        // the template that has N.
        const std::string clean = FormTest::Replace(tpl, "N", "G");
        const auto read = ma->SampleRead(gen, clean, "sim").Read;
        const auto readWithSnr = FormTest::MakeRead(read.Seq, read.PulseWidth, snr);
        const auto ea = FormTest::Evaluate(ModelRegistry::Create(a, snr), tpl, readWithSnr);
        const auto eall = FormTest::Evaluate(ModelRegistry::Create(all, snr), tpl, readWithSnr);
        ASSERT_TRUE(ea.IsValid()) << tpl << " " << read.Seq;
        ASSERT_TRUE(eall.IsValid());
        // Exact equality: identical inputs must drive identical arithmetic in both forms.
        EXPECT_EQ(ea.LL(), eall.LL());
    }
}

TEST(PulseWidthForms, ZeroCoefficientsGiveEqualTransitions)
{
    // Each edit replaces one coefficient row with zeros; with every coefficient zero the four
    // transitions come out equal at 0.25.
    std::vector<std::pair<std::string, std::string>> edits;
    for (const char* row : {"[-2.5, -0.05, 0.002, 0.0]", "[-3.1, -0.05, 0.002, 0.0]", "[-3.1, -0.02, 0.001, 0.0]",
                            "[-3.4, 0.03, -0.001, 0.0]"})
        edits.emplace_back(row, "[0, 0, 0, 0]");
    const auto sites = Sites(Key(PwSnrAForm, "PW-ZERO", edits), "ACGTTGCA");
    // The last site is excluded; only sites followed by another base are compared.
    for (size_t k = 0; k + 1 < sites.size(); ++k)
        EXPECT_TRUE(SameProbabilities(sites[k], TemplateSite{'A', 1, 0.25, 0.25, 0.25, 0.25}));
}

TEST(PulseWidthForms, SitesAverageAmbiguousBases)
{
    const std::string key = Key(PwSnrForm, "PW-SITES");
    // A one-base template gives one site whose only move is Match.
    const auto one = Sites(key, "G");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(SameProbabilities(one[0], TemplateSite{'G', 4, 1, 0, 0, 0}));

    const auto ang = Sites(key, "ANG", SNR(5, 7, 9, 11));
    ASSERT_EQ(ang.size(), 3u);
    // The N-bearing sites must take the mean of the four sites obtained by putting each letter in
    // place of N, on whichever side the N sits.
    double first = 0.0, second = 0.0;
    for (const char b : std::string("ACGT")) {
        first += Sites(key, std::string("A") + b, SNR(5, 7, 9, 11))[0].Skip / 4;
        second += Sites(key, std::string(1, b) + "G", SNR(5, 7, 9, 11))[0].Skip / 4;
    }
    EXPECT_DOUBLE_EQ(ang[0].Skip, first);
    EXPECT_DOUBLE_EQ(ang[1].Skip, second);
    EXPECT_EQ(ang[1].Base, 'N');
    EXPECT_EQ(ang[1].Code, 15);
    // An unknown letter is refused with its character, ordinal and position in the message.
    EXPECT_EQ(ErrorOf([&] { Sites(key, "ACXT"); }), "invalid character ('X', ordinal 88) in template at position 2!");
}

TEST(PulseWidthForms, ReadEncodingAndItsErrors)
{
    const std::string key = Key(PwSnrAForm, "PW-READS");
    const auto model = ModelRegistry::Create(key, SNR(8, 8, 8, 8));
    // Builds a recursor and returns the state carried by a StateError, or VALID when nothing is
    // thrown.
    const auto stateOf = [&](const std::string& seq, std::vector<uint8_t> pw) {
        try {
            model->CreateRecursor(FormTest::MapRead(FormTest::MakeRead(seq, pw), seq.size()), 12.5);
        } catch (const Quorin::Exception::StateError& e) {
            return std::make_pair(e.State(), std::string(e.what()));
        }
        return std::make_pair(EvaluatorState::VALID, std::string());
    };
    // For "AN" the N has width 0 and the width error is reported, so a bad width wins over a bad
    // base at the same position.
    EXPECT_EQ(stateOf("NA", {1, 0}), std::make_pair(EvaluatorState::ILLEGAL_BASE, std::string("invalid base in read!")));
    EXPECT_EQ(stateOf("AN", {1, 0}),
              std::make_pair(EvaluatorState::ILLEGAL_PULSEWIDTH, std::string("invalid PulseWidth in read!")));
    // Lowercase bases are accepted.
    EXPECT_EQ(stateOf("acgt", {1, 2, 3, 4}).first, EvaluatorState::VALID);

    // Widths of 3 and more fall in one class.
    const std::string tpl = "ACGTTGCA";
    const auto e3 = FormTest::Evaluate(ModelRegistry::Create(key, SNR(8, 8, 8, 8)), tpl,
                                       FormTest::MakeRead(tpl, {1, 2, 3, 3, 1, 2, 3, 1}));
    const auto e200 = FormTest::Evaluate(ModelRegistry::Create(key, SNR(8, 8, 8, 8)), tpl,
                                         FormTest::MakeRead(tpl, {1, 2, 200, 3, 1, 2, 9, 1}));
    const auto e1 = FormTest::Evaluate(ModelRegistry::Create(key, SNR(8, 8, 8, 8)), tpl,
                                       FormTest::MakeRead(tpl, {1, 2, 1, 3, 1, 2, 3, 1}));
    ASSERT_TRUE(e3.IsValid());
    // Widths 3, 200 and 9 all fall in the top class, so e3 and e200 score alike. A width of 1 at
    // position 2 changes the score.
    EXPECT_EQ(e3.LL(), e200.LL());
    EXPECT_NE(e3.LL(), e1.LL());
}

TEST(PulseWidthForms, EmissionMomentsSkipZeroEntries)
{
    const auto model = ModelRegistry::Create(Key(PwSnrAForm, "PW-MOMENTS"), SNR(8, 8, 8, 8));
    const Tables t("pwsnra.json");
    // Context AC (4 * 0 + 1); STRAY rows hold no zero, make sure MATCH sums
    // are the plain entropy sums.
    for (int m = 0; m < 3; ++m) {
        double m0 = 0.0, m1 = 0.0;
        // Row 1 of move m; entries at or below 0 are skipped, since ln of them is not finite.
        for (const double p : t.em[m][1]) {
            if (p <= 0) continue;
            m0 += p * std::log(p);
            m1 += p * std::log(p) * std::log(p);
        }
        // Moment 0 is the sum of p ln p and moment 1 the sum of p (ln p) squared.
        EXPECT_NEAR(model->EmissionLLMoment(static_cast<MoveType>(m), 1, 2, 0), m0, 1e-12);
        EXPECT_NEAR(model->EmissionLLMoment(static_cast<MoveType>(m), 1, 2, 1), m1, 1e-12);
    }
    // SKIP emits nothing and moment 2 does not exist; both are refused with the same message.
    EXPECT_EQ(ErrorOf([&] { model->EmissionLLMoment(MoveType::SKIP, 1, 2, 0); }), "invalid move!");
    EXPECT_EQ(ErrorOf([&] { model->EmissionLLMoment(MoveType::MATCH, 1, 2, 2); }), "invalid move!");

    // A row with zeros: the zero entries add nothing.
    const std::string zeros = Key(PwSnrAForm, "PW-MOMENTS-ZERO",
                                  {{"[0.485, 0.005, 0.005, 0.005, 0.291, 0.003, 0.003, 0.003, 0.194, 0.002, 0.002, 0.002]",
                                    "[0.5, 0, 0, 0, 0.3, 0, 0, 0, 0.2, 0, 0, 0]"}});
    // Only the three nonzero entries contribute to the expected sum.
    const double expect = 0.5 * std::log(0.5) + 0.3 * std::log(0.3) + 0.2 * std::log(0.2);
    EXPECT_NEAR(ModelRegistry::Create(zeros, SNR(8, 8, 8, 8))->EmissionLLMoment(MoveType::MATCH, 1, 1, 0), expect,
                1e-12);
    const auto rec = ModelRegistry::Create(zeros, SNR(8, 8, 8, 8))
                         ->CreateRecursor(FormTest::MapRead(FormTest::MakeRead("ACGT"), 4), 12.5);
    // Zero entries must not make the counter weight infinite, and the weight at 0 is exactly 0.
    EXPECT_TRUE(std::isfinite(rec->CounterWeightSum(7)));
    EXPECT_EQ(rec->CounterWeightSum(0), 0.0);
}

TEST(PulseWidthForms, MalformedFilesAreRefused)
{
    PwSnrA::Register();
    PwSnr::Register();
    const std::string a = FormTest::ModelText("pwsnra.json", "PW-MALFORMED-A");
    const std::string all = FormTest::ModelText("pwsnr.json", "PW-MALFORMED-ALL");
    // The first context's rows exactly as the file prints them; cutting this text leaves 15
    // contexts.
    const std::string firstContext = "  [\n   [-2.5, -0.05, 0.002, 0.0],\n   [-3.1, -0.02, 0.001, 0.0],\n"
                                     "   [-3.4, 0.03, -0.001, 0.0]\n  ],\n";
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"15 contexts", FormTest::Replace(a, "\"TransitionParameters\": [\n" + firstContext, "\"TransitionParameters\": [\n")},
        {"three ratios", FormTest::Replace(a, "[4.0, 12.0]", "[4.0, 12.0, 20.0]")},
        {"a plain pair for four channels", FormTest::Replace(all, "[\n  [4.0, 12.0],\n  [4.0, 12.0],\n  [4.0, 12.0],\n  [4.0, 12.0]\n ]", "[4.0, 12.0]")},
        {"four rows for one channel", FormTest::Replace(a, "[4.0, 12.0]", "[[4.0, 12.0], [4.0, 12.0], [4.0, 12.0], [4.0, 12.0]]")},
        {"a short emission row", FormTest::Replace(a, "0.194, 0.002, 0.002, 0.002]", "0.194, 0.002, 0.002]")},
        {"no emissions", FormTest::Replace(a, "\"EmissionParameters\"", "\"Emissions\"")},
        {"letters", FormTest::Replace(all, "-3.4,", "\"x\",")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Catches a Replace that matched nothing, which would leave a valid file and let the case
        // pass without testing anything.
        ASSERT_TRUE(c.text != a && c.text != all);  // the edit took
        // LoadText is expected to return 0 for every refused file. Each case gets its own name so
        // earlier loads cannot interfere.
        EXPECT_EQ(FormTest::LoadText(c.text, "pw-malformed-" + std::to_string(n++)), 0u);
    }
}

TEST(PulseWidthForms, BandedLikelihoodMatchesThePlainRecursion)
{
    for (const Form& f : {PwSnrAForm, PwSnrForm}) {
        SCOPED_TRACE(f.form);
        const std::string key = Key(f, std::string("PW-EXACT-") + f.form);
        const Tables t(f.file);
        // The context row is 4 * first + second after reducing both 4-bit codes to 2-bit ones,
        // giving the 16 rows of each move.
        const FormTest::EmissionFn emission = [&t](MoveType m, int x, uint8_t prev, uint8_t cur) {
            return t.em[static_cast<int>(m)][4 * Ncbi4naToNcbi2na(prev) + Ncbi4naToNcbi2na(cur)][x];
        };
        FormTest::ExpectBandedMatchesPlain(
            key, emission,
            [](const Quorin::Data::Read& read, size_t i) { return Symbol(read.Seq[i], read.PulseWidth[i]); }, 29, 15);
    }
}

TEST(PulseWidthForms, Simulator)
{
    const auto fixed = ModelRegistry::Create(
        Key(PwSnrForm, "PW-SIM-FIXED", {{"[4.0, 12.0]", "[5.0, 5.0]"}}), SNR(8, 8, 8, 8));
    RandomGenerator gen(77);
    const auto sim = fixed->SampleRead(gen, "ACGTACGGTTAC", "sim");
    EXPECT_EQ(sim.Read.SignalToNoise, SNR(5, 5, 5, 5));
    // A sampled read always starts with a MATCH move.
    EXPECT_EQ(sim.Moves.front(), MoveType::MATCH);
    FormTest::ExpectSimulatedFeatures(sim.Read);
    const auto one = ModelRegistry::Create(Key(PwSnrAForm, "PW-SIM"), SNR(8, 8, 8, 8))->SampleRead(gen, "T", "one");
    EXPECT_EQ(one.Read.Seq.size(), 1u);
    EXPECT_EQ(one.Moves, std::vector<MoveType>{MoveType::MATCH});
    // Sampling from an empty template throws with this message.
    EXPECT_EQ(ErrorOf([&] { fixed->SampleRead(gen, "", "x"); }), "Cannot pass empty template to the Simulator!");
}

TEST(PulseWidthForms, RegisterOnce)
{
    PwSnrA::Register();
    PwSnrA::Register();
    PwSnr::Register();
    PwSnr::Register();
    // Two calls per form still leave exactly one registry entry each.
    EXPECT_EQ(ModelFormRegistry::Forms().count(ModelForm::PwSnrA), 1u);
    EXPECT_EQ(ModelFormRegistry::Forms().count(ModelForm::PwSnr), 1u);
}

TEST(PulseWidthForms, CounterWeightOfTheContexts)
{
    // Per context: mean log emission of an insertion times the expected
    // insertions per base, plus the match's share times its log emission,
    // in the one order of operations all models share; the weight is the
    // inverse of the mean exponential over the contexts.
    for (const Form& f : {PwSnrAForm, PwSnrForm}) {
        SCOPED_TRACE(f.form);
        const std::string key = Key(f, std::string("PW-WEIGHT-") + f.form);
        // SNR runs from 4 to 12 in steps of 0.01, 801 values across the clamped range.
        for (int step = 0; step <= 800; ++step) {
            const double s = 4.0 + 0.01 * step;
            const auto model = ModelRegistry::Create(key, SNR(s, s, s, s));
            double sum = 0.0;
            for (const auto& pair : AllPairs()) {
                const TemplateSite site = model->BuildPositions(pair)[0];
                const uint8_t b1 = AsciiToNcbi4na(pair[0], true), b2 = AsciiToNcbi4na(pair[1], true);
                const double eM = model->EmissionLLMoment(MoveType::MATCH, b1, b2, 0);
                const double eR = model->EmissionLLMoment(MoveType::REPEAT, b1, b2, 0);
                const double eS = model->EmissionLLMoment(MoveType::STRAY, b1, b2, 0);
                const double tM = site.Match, tR = site.Repeat, tS = site.Stray, tK = site.Skip;
                // G gathers the two insertion moves and H the other two. The nested divisions keep
                // the models' order of operations so the result can be compared with ==.
                const double G = tR + tS, H = tM + tK;
                sum += std::exp(((eS * tS / G + tR * eR / G) * G) / H + eM * tM / H);
            }
            // -log(1 / mean) equals the log of the mean of the 16 exponentials.
            const double logMean = -std::log(1.0 / (sum / 16));
            const auto rec = model->CreateRecursor(FormTest::MapRead(FormTest::MakeRead("ACGT"), 4), 12.5);
            // Compared exactly, so any reordering of the arithmetic in the model would fail here.
            ASSERT_EQ(rec->CounterWeightSum(1), logMean) << "SNR " << s;
        }
    }
}
