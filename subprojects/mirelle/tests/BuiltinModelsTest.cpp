/*
 * Checks the built-in error models through the model registry. Helpers register every model and
 * create one by key and SNR, read back the four leaving probabilities of the first site of a
 * two-letter template, and wrap reads as mapped reads and evaluators. A StateError thrown while
 * building an evaluator becomes an evaluator in that state. The tests cover registration and
 * duplicate keys, the template and read rules all models share, each model's transition rows as
 * functions of its SNR channels and clamps, emission moments and read codes, every measured table
 * entry, the simulators, an exact recursion, the truth as a local optimum, and unmeasured SNR.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <quorin/consensus/AbstractRecursor.h>
#include <quorin/consensus/BuiltinModels.h>
#include <quorin/consensus/Evaluator.h>
#include <quorin/consensus/ModelKey.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/Mutation.h>
#include <quorin/consensus/Ncbi4na.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/Template.h>
#include <quorin/exception/ModelError.h>
#include <quorin/exception/StateError.h>

// The registrar is an implementation detail of the models; the duplicate-key
// path cannot be reached through the one-time Register functions.
#include "../src/models/BuiltinModelSupport.h"

#include "MarginalTables.h"
#include "ModelTestSupport.h"

using namespace Quorin::Consensus;
using Quorin::Data::MappedRead;
using Quorin::Data::Read;
using Quorin::Data::SNR;
using Quorin::Data::StrandType;

namespace {

// Registry keys join the chemistry name, the model form and Compiled with double colons, as the
// duplicate test shows for names registered with ModelForm::Snr.
const char* const K1R1 = "K1-R1::Snr::Compiled";
const char* const Beta = "M/K2-R2/beta::Marginal::Compiled";
const char* const V1 = "M/K2-R2.1::PwSnrA::Compiled";
const char* const V2 = "M/K2-R2.2::PwSnr::Compiled";
const char* const V5 = "M/K3-R3/5.0::PwSnr::Compiled";

// Registering twice is harmless, as RegisterUnderTheirChemistriesOnce checks, so Model calls this
// before every lookup and the tests need no set-up order.
void RegisterAll()
{
    K1R1NoCov::Register();
    M_K2R2Beta::Register();
    M_K2R2v1::Register();
    M_K2R2v2::Register();
    M_K3R3v5::Register();
}

// SNR 8 on every channel is used wherever a test does not depend on the transitions.
std::unique_ptr<ModelConfig> Model(const std::string& key, const SNR& snr = SNR(8, 8, 8, 8))
{
    RegisterAll();
    return ModelRegistry::Create(key, snr);
}

// The leaving probabilities of the first site of a two-letter template.
std::vector<double> Row(const ModelConfig& model, const std::string& pair)
{
    // The first site of a two-letter template is read because the last site of any template has
    // the fixed row Match 1 and the rest 0, as the one-letter templates and the third site of ACA
    // show. The row order is Match, Repeat, Stray, Skip throughout the file.
    const TemplateSite s = model.BuildPositions(pair).at(0);
    return {s.Match, s.Repeat, s.Stray, s.Skip};
}

std::vector<std::vector<double>> AllRows(const ModelConfig& model)
{
    std::vector<std::vector<double>> rows;
    for (const char a : std::string("ACGT"))
        for (const char b : std::string("ACGT"))
            rows.push_back(Row(model, std::string{a, b}));
    return rows;
}

void ExpectRowNear(const std::vector<double>& row, const std::vector<double>& want, double tol)
{
    ASSERT_EQ(row.size(), want.size());
    for (size_t k = 0; k < row.size(); ++k)
        EXPECT_NEAR(row[k], want[k], tol) << "move " << k;
}

MappedRead Mapped(const std::string& seq, const std::vector<uint8_t>& pw, size_t tplLength,
                  const std::string& chemistry)
{
    // Wraps the sequence with the given pulse widths and SNR 8 on every channel as a forward
    // mapped read over a template of tplLength bases.
    const Read read("r", seq, std::vector<uint8_t>(seq.size(), 1), pw, SNR(8, 8, 8, 8), chemistry);
    return MappedRead(read, StrandType::FORWARD, 0, tplLength, true, true);
}

MappedRead Mapped(const std::string& seq, const std::string& chemistry = "X")
{
    // Pulse width 2 on every base and a template length of 0, enough for the tests that only
    // create recursors from the read.
    return Mapped(seq, std::vector<uint8_t>(seq.size(), 2), 0, chemistry);
}

const double NoZ = std::numeric_limits<double>::quiet_NaN();

// The evaluator of a read against a whole template under a model.
Evaluator Evaluate(const std::string& key, const std::string& tpl, const MappedRead& read,
                   const SNR& snr = SNR(8, 8, 8, 8), double scoreDiff = 12.5)
{
    // Turning a StateError into an evaluator in that state lets tests read State() for impossible
    // reads instead of catching.
    try {
        return Evaluator(std::make_unique<Template>(tpl, Model(key, snr)), read, NoZ, scoreDiff);
    } catch (const Quorin::Exception::StateError& e) {
        return Evaluator(e.State());
    }
}

// For a read of two bases against a template of two, the only path matches
// both, and the last match carries no transition, so the log-likelihood is
// the sum of the two log emissions.
double TwoBaseLL(const std::string& key, const std::string& tpl, const std::string& seq,
                 const std::vector<uint8_t>& pw)
{
    // Read and template both have two bases, so the mapped read spans the whole template.
    const Evaluator e = Evaluate(key, tpl, Mapped(seq, pw, tpl.size(), "X"));
    EXPECT_TRUE(e.IsValid()) << tpl << " " << seq;
    return e.LL();
}

double CounterWeight(const ModelConfig& model)
{
    // The sum for zero bases must be 0. The sum for one base is the negative log of the per-base
    // weight, so exp of its negation returns that weight. The beta test shows the sum is linear:
    // ten bases give ten times the one-base value.
    const auto rec = model.CreateRecursor(Mapped("ACGT"), 12.5);
    EXPECT_DOUBLE_EQ(rec->CounterWeightSum(0), 0.0);
    return std::exp(-rec->CounterWeightSum(1));
}

double SumPLogP(const std::vector<double>& row, int moment)
{
    // Moment 0 is the sum of p ln p and moment 1 the sum of p (ln p)^2. Zero entries are skipped,
    // which matches both terms' limit of 0 as p goes to 0.
    double sum = 0.0;
    for (const double p : row)
        if (p > 0) sum += moment == 0 ? p * std::log(p) : p * std::log(p) * std::log(p);
    return sum;
}

void ExpectStateError(const ModelConfig& model, const MappedRead& read, EvaluatorState state,
                      const std::string& text)
{
    // Fails unless CreateRecursor throws a StateError carrying both the expected state and the
    // expected message.
    try {
        model.CreateRecursor(read, 12.5);
        ADD_FAILURE() << "no error for " << read.Seq;
    } catch (const Quorin::Exception::StateError& e) {
        EXPECT_EQ(e.State(), state);
        EXPECT_STREQ(e.what(), text.c_str());
    }
}

void ExpectInvalidArgument(const std::function<void()>& f, const std::string& text)
{
    // Fails unless the callable throws std::invalid_argument with exactly this message.
    try {
        f();
        ADD_FAILURE() << "no error, expected " << text;
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

// A do-nothing model, needed only as a type for the Registrar in the duplicate-key test; its
// simulator throws if it is ever called.
class Unused : public ModelConfig
{
public:
    explicit Unused(const SNR&) {}
    std::unique_ptr<AbstractRecursor> CreateRecursor(const MappedRead&, double) const override { return nullptr; }
    std::vector<TemplateSite> BuildPositions(const std::string&) const override { return {}; }
    SimulatedRead SampleRead(RandomGenerator&, const std::string&, const std::string&) const override
    {
        throw std::logic_error("unused");
    }
    double EmissionLLMoment(MoveType, uint8_t, uint8_t, uint8_t) const override { return 0; }
};

// The five keys the model-wide loops run over. M/K2-R2.3 and M/K3-R3 are left out, as
// TheThreeV2ChemistriesShareOneModel shows they give V2's results.
const std::vector<std::string> AllKeys = {K1R1, Beta, V1, V2, V5};

}  // namespace

TEST(BuiltinModels, RegisterUnderTheirChemistriesOnce)
{
    RegisterAll();
    RegisterAll();  // a second round is harmless
    // Five Register calls must yield the seven keys and seven chemistries below, including
    // M/K2-R2.3 and M/K3-R3 besides the five in AllKeys.
    const std::set<std::string> models = ModelRegistry::ListModels();
    for (const char* key : {K1R1, Beta, V1, V2, "M/K2-R2.3::PwSnr::Compiled", "M/K3-R3::PwSnr::Compiled", V5})
        EXPECT_EQ(models.count(key), 1u) << key;
    const std::set<std::string> chemistries = ModelRegistry::AvailableChemistries();
    for (const char* name : {"K1-R1", "M/K2-R2/beta", "M/K2-R2.1", "M/K2-R2.2", "M/K2-R2.3", "M/K3-R3", "M/K3-R3/5.0"})
        EXPECT_EQ(chemistries.count(name), 1u) << name;
}

TEST(BuiltinModels, DuplicateKeyThrowsWithTheName)
{
    using Registrar = BuiltinModels::Registrar<Unused>;
    // The DUPLICATE-TEST names are used only here, so they cannot collide with the built-in
    // models' keys.
    Registrar first(std::set<std::string>{"DUPLICATE-TEST-1"}, ModelForm::Snr);
    (void)first;
    try {
        // A std::set iterates in sorted order, so DUPLICATE-TEST-0 is registered before
        // DUPLICATE-TEST-1 is refused, and DUPLICATE-TEST-2 is never reached.
        Registrar second(std::set<std::string>{"DUPLICATE-TEST-0", "DUPLICATE-TEST-1", "DUPLICATE-TEST-2"},
                         ModelForm::Snr);
        ADD_FAILURE() << "duplicate accepted";
    } catch (const Quorin::Exception::DuplicateModel& e) {
        EXPECT_STREQ(e.what(), "duplicate model: 'DUPLICATE-TEST-1'");
    }
    // Names before the refused one stay, names after it are not registered.
    const auto models = ModelRegistry::ListModels();
    EXPECT_EQ(models.count("DUPLICATE-TEST-0::Snr::Compiled"), 1u);
    EXPECT_EQ(models.count("DUPLICATE-TEST-2::Snr::Compiled"), 0u);
}

TEST(BuiltinModels, TheThreeV2ChemistriesShareOneModel)
{
    const std::string tpl = "ACGGTCATTGCA";
    const MappedRead read = Mapped("ACGGTCTTGCA", std::vector<uint8_t>(11, 2), tpl.size(), "X");
    // Exact equality of the log-likelihoods, not mere nearness, shows the three keys give
    // identical results.
    const double ll = Evaluate(V2, tpl, read).LL();
    EXPECT_EQ(Evaluate("M/K2-R2.3::PwSnr::Compiled", tpl, read).LL(), ll);
    EXPECT_EQ(Evaluate("M/K3-R3::PwSnr::Compiled", tpl, read).LL(), ll);
}

// Checks that hold for every model: the template-site rules, errors, and
// finite, normalised tables for any SNR.
TEST(BuiltinModels, SitesAndErrorsOfEveryModel)
{
    for (const auto& key : AllKeys) {
        SCOPED_TRACE(key);
        const auto model = Model(key);
        // An empty template gives no sites. A single base has nowhere to move on to, so its site
        // matches with probability 1 and every other move has 0.
        EXPECT_TRUE(model->BuildPositions("").empty());
        const auto one = model->BuildPositions("g");
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].Base, 'g');
        // Site codes are NCBI4na bit codes (A 1, C 2, G 4, T 8, N 15), and lower case gets the
        // same code.
        EXPECT_EQ(one[0].Code, 4);
        EXPECT_EQ(one[0].Match, 1.0);
        EXPECT_EQ(one[0].Repeat + one[0].Stray + one[0].Skip, 0.0);

        // The message names the first invalid character, its ordinal as a char, and its position.
        // A byte above 127 therefore prints a negative ordinal where char is signed, and a
        // lower-case u is refused like U.
        ExpectInvalidArgument([&] { model->BuildPositions("AU"); },
                              "invalid character ('U', ordinal 85) in template at position 1!");
        ExpectInvalidArgument([&] { model->BuildPositions("uaX"); },
                              "invalid character ('u', ordinal 117) in template at position 0!");
        ExpectInvalidArgument([&] { model->BuildPositions("AXA"); },
                              "invalid character ('X', ordinal 88) in template at position 1!");
        ExpectInvalidArgument([&] { model->BuildPositions(std::string("AC\xC3")); },
                              "invalid character ('\xC3', ordinal -61) in template at position 2!");

        // Lower case behaves like upper case and keeps its letter.
        const auto lower = model->BuildPositions("acgt");
        const auto upper = model->BuildPositions("ACGT");
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(lower[k].Base, "acgt"[k]);
            EXPECT_EQ(lower[k].Code, upper[k].Code);
            EXPECT_EQ(lower[k].Match, upper[k].Match);
            EXPECT_EQ(lower[k].Skip, upper[k].Skip);
        }

        // An ambiguous letter averages the rows of the contexts it allows.
        const auto an = model->BuildPositions("AN");
        // The first site's row depends on the next letter, so an N there gives the mean of the
        // rows of A followed by each of the four bases, to within 1e-15.
        EXPECT_EQ(an[1].Code, 15);
        std::vector<double> mean(4, 0.0);
        for (const char b : std::string("ACGT")) {
            const auto row = Row(*model, std::string{'A', b});
            for (int m = 0; m < 4; ++m)
                mean[m] += row[m] / 4;
        }
        ExpectRowNear({an[0].Match, an[0].Repeat, an[0].Stray, an[0].Skip}, mean, 1e-15);

        // An N in a read is refused as ILLEGAL_BASE, while lower-case read bases are accepted.
        ExpectStateError(*model, Mapped("ACNT"), EvaluatorState::ILLEGAL_BASE, "invalid base in read!");
        EXPECT_NO_THROW(model->CreateRecursor(Mapped("acgt"), 12.5));

        RandomGenerator gen(5);
        // An empty template must throw before any random draw, so the generator's next value still
        // equals that of a fresh generator with the same seed.
        ExpectInvalidArgument([&] { model->SampleRead(gen, "", "r"); },
                              "Cannot pass empty template to the Simulator!");
        EXPECT_EQ(gen(), RandomGenerator(5)());  // untouched
        EXPECT_THROW(model->SampleRead(gen, "ACU", "r"), std::invalid_argument);

        // Any finite SNR, out of bounds included, gives normalised rows and
        // finite moments.
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> snrs(-5.0, 40.0);
        // SNRs from -5 to 40 reach past every model's bounds on both sides. Each row must still
        // sum to 1 within 2e-9 with every entry positive, and the moments must be finite for every
        // code pair f, 16 - f, from 1 and 15 to 15 and 1.
        for (int trial = 0; trial < 20; ++trial) {
            const auto m = Model(key, SNR(snrs(rng), snrs(rng), snrs(rng), snrs(rng)));
            for (const auto& row : AllRows(*m)) {
                EXPECT_NEAR(row[0] + row[1] + row[2] + row[3], 1.0, 2e-9);  // the fixed table's tolerance
                for (const double p : row)
                    EXPECT_GT(p, 0.0);
            }
            for (uint8_t f = 1; f < 16; ++f)
                for (const MoveType move : {MoveType::MATCH, MoveType::REPEAT, MoveType::STRAY})
                    for (uint8_t moment = 0; moment < 2; ++moment)
                        EXPECT_TRUE(std::isfinite(m->EmissionLLMoment(move, f, 16 - f, moment)));
            EXPECT_TRUE(std::isfinite(CounterWeight(*m)));
        }
    }
}

TEST(K1R1NoCov, TransitionsFollowTheSnrOfTheNextBase)
{
    const auto model = Model(K1R1, SNR(10, 3, 3, 3));
    // "CA": the next base A differs, so context (A, different) at SNR 10.
    const auto row = Row(*model, "CA");
    // The K1-R1 row by hand, at s = 10: three exponentiated cubics in s for Skip, Match and Stray,
    // and 1 for Repeat. So the row is e1, 1, e2 and e0, each divided by the total.
    const double s = 10;
    const double e0 = std::exp(2.35936060895653 - 0.463630601682986 * s + 0.0179206897766131 * s * s -
                               0.000230839937063052 * s * s * s);
    const double e1 = std::exp(3.22847830625841 - 0.0886820214931539 * s + 0.00555981712798726 * s * s -
                               0.000137686231186054 * s * s * s);
    const double e2 = std::exp(-0.101031042923432 - 0.0138783767832632 * s - 0.00153408019582419 * s * s +
                               7.66780338484727e-06 * s * s * s);
    const double total = 1 + e0 + e1 + e2;
    ExpectRowNear(row, {e1 / total, 1 / total, e2 / total, e0 / total}, 1e-14);
    // The same row to 0.005, as a readable check that Match dominates at SNR 10.
    ExpectRowNear(row, {0.88, 0.056, 0.038, 0.027}, 0.005);
    // Context (A, repeated) uses its own row, at the same channel.
    EXPECT_NE(Row(*model, "AA"), row);
    // Only the second base and whether it repeats the first choose the row, so CA and GA share one
    // and AA differs.
    EXPECT_EQ(Row(*model, "CA"), Row(*model, "GA"));

    // SNR clamp: C above 19 is 19, a negative SNR is 0.
    EXPECT_EQ(AllRows(*Model(K1R1, SNR(-1, 25, 4, 4))), AllRows(*Model(K1R1, SNR(0, 19, 4, 4))));
    EXPECT_NE(AllRows(*Model(K1R1, SNR(0, 18, 4, 4))), AllRows(*Model(K1R1, SNR(0, 19, 4, 4))));
}

TEST(K1R1NoCov, EmissionsAndMoments)
{
    const auto model = Model(K1R1);
    EXPECT_EQ(model->EmissionLLMoment(MoveType::MATCH, 1, 2, 0), -0.03729482052000359);
    EXPECT_EQ(model->EmissionLLMoment(MoveType::MATCH, 15, 2, 1), 0.2060474052097578);
    EXPECT_EQ(model->EmissionLLMoment(MoveType::STRAY, 1, 5, 0), -1.0986122886681098);
    EXPECT_EQ(model->EmissionLLMoment(MoveType::STRAY, 1, 1, 1), 1.206948960812582);
    // A REPEAT emits its base with certainty, so its moments are 0 for any moment index, even 5.
    // MATCH with moment 2 throws instead.
    EXPECT_EQ(model->EmissionLLMoment(MoveType::REPEAT, 3, 7, 5), 0.0);
    ExpectInvalidArgument([&] { model->EmissionLLMoment(MoveType::MATCH, 1, 1, 2); }, "invalid move!");
    ExpectInvalidArgument([&] { model->EmissionLLMoment(MoveType::SKIP, 1, 1, 0); }, "invalid move!");
    // The moments are those of the emission rows.
    const double m = 0.9949494754352703, x = 0.0016835081882432233;
    EXPECT_NEAR(SumPLogP({m, x, x, x}, 0), -0.03729482052000359, 1e-12);
    EXPECT_NEAR(SumPLogP({m, x, x, x}, 1), 0.2060474052097578, 1e-12);

    // A MATCH emits the template base with 0.99494..., another with 0.00168...
    EXPECT_NEAR(TwoBaseLL(K1R1, "CA", "CA", {1, 1}), 2 * std::log(m), 1e-12);
    EXPECT_NEAR(TwoBaseLL(K1R1, "CA", "CG", {1, 1}), std::log(m) + std::log(x), 1e-12);
    // Against an N every base is the template base once in four.
    EXPECT_NEAR(TwoBaseLL(K1R1, "CN", "CG", {1, 1}), std::log(m) + std::log((m + 3 * x) / 4), 1e-12);
}

TEST(K1R1NoCov, AmbiguousCodesAverageTheMomentConstants)
{
    // The moments are the same in every context, yet an ambiguous code is
    // still averaged over its base pairs: the mean of equal numbers can miss
    // them in the last bit.
    const auto model = Model(K1R1);
    for (const MoveType move : {MoveType::MATCH, MoveType::STRAY})
        for (uint8_t moment = 0; moment < 2; ++moment)
            for (const uint8_t f : {1, 3, 7, 15})
                for (const uint8_t s : {2, 6, 14, 15}) {
                    // The expected value rebuilds the model's averaging step by step. pairs is the
                    // number of base pairs the two codes allow; for f 15 and s 14 it is 4 × 3 =
                    // 12. The constant is added 12 times and divided by 12, which in floating
                    // point need not give the constant back.
                    const double plain = model->EmissionLLMoment(move, 1, 2, moment);
                    const int pairs = __builtin_popcount(f) * __builtin_popcount(s);
                    double sum = 0.0;
                    for (int k = 0; k < pairs; ++k)
                        sum += plain;
                    EXPECT_EQ(model->EmissionLLMoment(move, f, s, moment), sum / pairs)
                        << int(move) << " " << int(moment) << " " << int(f) << " " << int(s);
                }
    // For f 15 and s 14 the average does differ from the plain constant, which shows the averaging
    // path is taken.
    EXPECT_NE(model->EmissionLLMoment(MoveType::MATCH, 15, 14, 0), -0.03729482052000359);
}

TEST(M_K2R2Beta, FixedTablesIgnoreTheSnr)
{
    const auto model = Model(Beta, SNR(1.0, 20.0, 5.5, 10.65));
    const auto aca = model->BuildPositions("ACA");
    // Tolerance 0, because the beta rows are a fixed table used exactly. aca[0] is A before C, and
    // aca[2], the last site, has the fixed row.
    ExpectRowNear({aca[0].Match, aca[0].Repeat, aca[0].Stray, aca[0].Skip},
                  {0.846000625, 0.032981179, 0.076759732, 0.044258463}, 0);
    ExpectRowNear(Row(*model, "CA"), {0.857630366, 0.072058988, 0.036435296, 0.033875351}, 0);
    ExpectRowNear({aca[2].Match, aca[2].Repeat, aca[2].Stray, aca[2].Skip}, {1, 0, 0, 0}, 0);
    ExpectRowNear(Row(*model, "AA"), {0.888913751, 0.021169653, 0.034937054, 0.054979542}, 0);
    ExpectRowNear(Row(*model, "AT"), {0.8790878, 0.022178294, 0.057073518, 0.041660389}, 0);
    // AN averages the four A-followed-by-base rows; it is checked here only to 0.005.
    ExpectRowNear(Row(*model, "AN"), {0.87, 0.030, 0.052, 0.044}, 0.005);
    // Rows at SNR 4 on every channel equal those at the mixed SNR above.
    EXPECT_EQ(AllRows(*model), AllRows(*Model(Beta, SNR(4, 4, 4, 4))));

    // Every recursor has the same counter weight, whatever the SNR.
    EXPECT_NEAR(CounterWeight(*model), 1.264434, 1e-6);
    EXPECT_EQ(CounterWeight(*model), CounterWeight(*Model(Beta, SNR(9, 9, 9, 9))));
    const auto rec = model->CreateRecursor(Mapped("A"), 12.5);
    EXPECT_NEAR(rec->CounterWeightSum(10), 10 * -std::log(1.264434), 1e-5);
    EXPECT_NEAR(rec->CounterWeightSum(10), -2.35, 0.01);
}

TEST(M_K2R2Beta, EmissionsDependOnTheContext)
{
    // The first template base is matched after an A: context 5 for C.
    EXPECT_NEAR(TwoBaseLL(Beta, "CA", "CA", {1, 1}), std::log(0.984439781) + std::log(0.979840156), 1e-12);
    // Both entries come from the first betaMatch row in BaseOnlyModelsMatchAnExactRecursion: a C
    // read against the first A, then a matched A.
    EXPECT_NEAR(TwoBaseLL(Beta, "AA", "CA", {1, 1}), std::log(0.011537479) + std::log(0.98041757), 1e-12);
    EXPECT_NEAR(TwoBaseLL(Beta, "CC", "CC", {1, 1}), std::log(0.984439781) + std::log(0.972937583), 1e-12);
    // R stands for A or G: the mean of contexts 0 and 6.
    EXPECT_NEAR(TwoBaseLL(Beta, "AR", "AA", {1, 1}),
                std::log(0.98041757) + std::log((0.98041757 + 0.002667013) / 2), 1e-12);

    const auto model = Model(Beta);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::MATCH, 1, 1, 0),
                SumPLogP({0.98041757, 0.011537479, 0.005804964, 0.002239987}, 0), 1e-15);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::MATCH, 1, 1, 0), -0.11, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::MATCH, 1, 1, 1), 0.47, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::STRAY, 2, 2, 0), -0.93, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::STRAY, 2, 2, 1), 1.09, 0.01);
    // REPEAT moments are 0, and moment 2 on MATCH returns 0 here where K1-R1 throws. Only SKIP is
    // refused.
    EXPECT_EQ(model->EmissionLLMoment(MoveType::REPEAT, 4, 15, 0), 0.0);
    EXPECT_EQ(model->EmissionLLMoment(MoveType::REPEAT, 4, 15, 1), 0.0);
    EXPECT_EQ(model->EmissionLLMoment(MoveType::MATCH, 1, 1, 2), 0.0);
    ExpectInvalidArgument([&] { model->EmissionLLMoment(MoveType::SKIP, 1, 1, 0); }, "invalid move!");
    // p (ln p)^2 squares the logarithm before weighting it; in context 0
    // weighting first would give 0.46739407595128246.
    EXPECT_EQ(model->EmissionLLMoment(MoveType::MATCH, 1, 1, 1), 0.4673940759512824);
}

TEST(M_K2R2v1, TransitionsFollowChannelA)
{
    // V1 transitions follow channel A alone, clamped below at 4: A at 3 and at 4 agree whatever
    // the other channels hold.
    EXPECT_EQ(AllRows(*Model(V1, SNR(3.0, 12.0, 5.0, 0.0))), AllRows(*Model(V1, SNR(4.0, 10.65, 5.0, 4.0))));
    EXPECT_EQ(AllRows(*Model(V1, SNR(6, 4, 4, 4))), AllRows(*Model(V1, SNR(6, 9, 7, 10))));
    const auto a6 = AllRows(*Model(V1, SNR(6, 4, 4, 4)));
    const auto a7 = AllRows(*Model(V1, SNR(7, 4, 4, 4)));
    // Within the range every one of the 16 contexts changes with A. A at 11 and at 12 agree, both
    // above the upper bound of 10.65 listed in MeasuredRowsAreUsedAsGiven.
    for (size_t c = 0; c < 16; ++c)
        EXPECT_NE(a6[c], a7[c]) << c;
    EXPECT_EQ(AllRows(*Model(V1, SNR(11, 4, 4, 4))), AllRows(*Model(V1, SNR(12, 4, 4, 4))));

    const auto low = Model(V1, SNR(4, 4, 4, 4));
    ExpectRowNear(Row(*low, "AA"), {0.81, 0.018, 0.034, 0.14}, 0.005);
    ExpectRowNear(Row(*low, "TT"), {0.82, 0.081, 0.067, 0.032}, 0.005);
    ExpectRowNear(Row(*Model(V1, SNR(10.65, 4, 4, 4)), "AA"), {0.86, 0.089, 0.045, 0.0033}, 0.005);

    const auto model = Model(V1);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::MATCH, 1, 1, 0), -0.53, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::MATCH, 1, 1, 1), 1.37, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::REPEAT, 1, 1, 0), -1.03, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::REPEAT, 1, 1, 1), 1.31, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::STRAY, 1, 2, 0), -1.91, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::STRAY, 1, 2, 1), 4.17, 0.01);
    // Twelve entries, with code = 4 × (pulse width - 1) + base index and pulse widths above 3
    // counting as 3. ReadCodesCombineBaseAndPulseWidth shows pulse width 200 landing on code 9.
    const std::vector<double> matchAC = {0.00543436007, 0.011889156,   0.000101241451, 0.000115879948,
                                         0.0161576112,  0.0379073447,  0.00013138862,  0.000162963331,
                                         0.0238359857,  0.903407615,   0.000310425863, 0.00051517498};
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::MATCH, 1, 2, 0), SumPLogP(matchAC, 0), 1e-15);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::MATCH, 1, 2, 1), SumPLogP(matchAC, 1), 1e-15);
    double mean = 0;
    for (const uint8_t f : {1, 2, 4, 8})
        mean += model->EmissionLLMoment(MoveType::MATCH, f, 2, 0) / 4;
    // An ambiguous first code averages over the four plain codes 1, 2, 4 and 8, to within 1e-15.
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::MATCH, 15, 2, 0), mean, 1e-15);
    ExpectInvalidArgument([&] { model->EmissionLLMoment(MoveType::SKIP, 1, 1, 0); }, "invalid move!");

    const auto ana = model->BuildPositions("ANA");
    EXPECT_EQ(ana[0].Code, 1);
    EXPECT_EQ(ana[1].Code, 15);
    EXPECT_EQ(ana[2].Code, 1);
    // The N site's row averages the rows of each base followed by A, so an ambiguous first letter
    // is averaged too.
    std::vector<double> col(4, 0.0);
    for (const char b : std::string("ACGT")) {
        const auto row = Row(*model, std::string{b, 'A'});
        for (int m = 0; m < 4; ++m)
            col[m] += row[m] / 4;
    }
    ExpectRowNear({ana[1].Match, ana[1].Repeat, ana[1].Stray, ana[1].Skip}, col, 1e-15);
}

TEST(M_K2R2v1, ReadCodesCombineBaseAndPulseWidth)
{
    // Codes 0 and 5 (PulseWidth 1, 2), then 8 and 9 (PulseWidth 3 and 200).
    EXPECT_NEAR(TwoBaseLL(V1, "AC", "AC", {1, 2}), std::log(0.0516695237) + std::log(0.0379073447), 1e-12);
    EXPECT_NEAR(TwoBaseLL(V1, "AC", "AC", {3, 200}), std::log(0.864949369) + std::log(0.903407615), 1e-12);
    // A lower-case a reads like A, and T at pulse width 200 is code 11, the last AC entry.
    EXPECT_NEAR(TwoBaseLL(V1, "AC", "aT", {3, 200}), std::log(0.864949369) + std::log(0.00051517498), 1e-12);

    const auto model = Model(V1);
    // Pulse width 0 is illegal. The first bad position decides the error, and at one position the
    // pulse width is checked before the base: ACNT fails on the pulse width at its N, and ANGT on
    // its N before the zero.
    ExpectStateError(*model, Mapped("ACGT", {1, 0, 1, 1}, 0, "X"), EvaluatorState::ILLEGAL_PULSEWIDTH,
                     "invalid PulseWidth in read!");
    ExpectStateError(*model, Mapped("ACNT", {1, 1, 0, 1}, 0, "X"), EvaluatorState::ILLEGAL_PULSEWIDTH,
                     "invalid PulseWidth in read!");
    ExpectStateError(*model, Mapped("ANGT", {1, 1, 0, 1}, 0, "X"), EvaluatorState::ILLEGAL_BASE,
                     "invalid base in read!");
}

TEST(M_K2R2v2, SnrClampAndChannelsPerContext)
{
    // Each V2 channel is clamped to its own bounds. A at 2 rises to 4.000641, C at 20 and T at 30
    // fall to 17.958242 and 14.595276, and G at 4.5 lies inside. A one millionth above its lower
    // bound already changes the rows.
    EXPECT_EQ(AllRows(*Model(V2, SNR(2.0, 20.0, 4.5, 30.0))),
              AllRows(*Model(V2, SNR(4.000641, 17.958242, 4.5, 14.595276))));
    EXPECT_NE(AllRows(*Model(V2, SNR(4.000642, 17.958242, 4.5, 14.595276))),
              AllRows(*Model(V2, SNR(4.000641, 17.958242, 4.5, 14.595276))));
    EXPECT_EQ(AllRows(*Model(V2, SNR(5, 20, 5, 8))), AllRows(*Model(V2, SNR(5, 30, 5, 8))));

    const auto base = AllRows(*Model(V2, SNR(6, 8, 6, 8)));
    const SNR changed[4] = {SNR(7, 8, 6, 8), SNR(6, 9, 6, 8), SNR(6, 8, 7, 8), SNR(6, 8, 6, 9)};
    for (int ch = 0; ch < 4; ++ch) {
        const auto rows = AllRows(*Model(V2, changed[ch]));
        // AllRows lists contexts with the first base major, so c % 4 is the second base. Each
        // context follows the channel of its second base and only that one.
        for (int c = 0; c < 16; ++c)
            EXPECT_EQ(rows[c] != base[c], c % 4 == ch) << "channel " << ch << " context " << c;
    }

    ExpectRowNear(Row(*Model(V2, SNR(8, 5.654043, 8, 8)), "AC"), {0.75, 0.065, 0.10, 0.077}, 0.005);
    ExpectRowNear(Row(*Model(V2, SNR(8, 17.958242, 8, 8)), "AC"), {0.93, 0.010, 0.050, 0.0062}, 0.005);
    ExpectRowNear(Row(*Model(V2, SNR(4.000641, 8, 8, 8)), "AA"), {0.74, 0.034, 0.054, 0.17}, 0.005);

    const auto model = Model(V2);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::MATCH, 1, 2, 0), -0.45, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::MATCH, 1, 2, 1), 1.45, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::REPEAT, 1, 1, 0), -0.98, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::REPEAT, 1, 1, 1), 1.26, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::STRAY, 1, 2, 0), -1.95, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::STRAY, 1, 2, 1), 4.26, 0.01);
    // MATCH AC, codes 1 (C, PulseWidth 1) and 9 (C, PulseWidth 3); the
    // second emission is the same in both.
    EXPECT_NEAR(TwoBaseLL(V2, "CA", "CA", {1, 3}) - TwoBaseLL(V2, "CA", "CA", {3, 3}),
                std::log(0.0139517191) - std::log(0.904879566), 1e-12);
}

TEST(M_K3R3v5, ZeroPatternAndClamp)
{
    // V5 clamps each channel to the bounds listed in MeasuredRowsAreUsedAsGiven.
    EXPECT_EQ(AllRows(*Model(V5, SNR(2.0, 20.0, 4.5, 30.0))),
              AllRows(*Model(V5, SNR(3.91070819, 15.2471046, 4.5, 11.3469543))));
    const auto base = AllRows(*Model(V5, SNR(6, 10, 5, 8)));
    const auto c = AllRows(*Model(V5, SNR(6, 11, 5, 8)));
    // Raising C changes exactly the contexts whose second base is C.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(c[k] != base[k], k % 4 == 1) << k;

    ExpectRowNear(Row(*Model(V5, SNR(3.91070819, 10, 5, 8)), "AA"), {0.80, 0.0025, 0.019, 0.17}, 0.005);
    ExpectRowNear(Row(*Model(V5, SNR(8.06702614, 10, 5, 8)), "AA"), {0.90, 0.0023, 0.012, 0.085}, 0.005);
    ExpectRowNear(Row(*Model(V5, SNR(6, 7.37540293, 5, 8)), "AC"), {0.94, 0.020, 0.022, 0.022}, 0.005);

    const auto model = Model(V5);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::MATCH, 1, 1, 0), -0.19, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::MATCH, 1, 1, 1), 0.71, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::REPEAT, 1, 1, 0), -0.27, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::REPEAT, 1, 1, 1), 0.51, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::STRAY, 1, 1, 0), -1.56, 0.01);
    EXPECT_NEAR(model->EmissionLLMoment(MoveType::STRAY, 1, 1, 1), 2.99, 0.01);

    // MATCH AA: codes 4 and 8 are A at PulseWidth 2 and 3.
    EXPECT_NEAR(TwoBaseLL(V5, "AA", "AA", {2, 3}), std::log(0.00352197085) + std::log(0.964232358), 1e-12);
    // An A or a G at PulseWidth 1 is impossible after any template base, so
    // no path explains the read; at PulseWidth 2 every context allows it.
    struct Case
    {
        const char* seq;
        std::vector<uint8_t> pw;
    };
    // V5's MATCH AA row holds zeros at codes 0 and 2, which are A and G at pulse width 1. Each
    // case has one such base, so evaluation ends in ALPHA_BETA_MISMATCH for every template tried.
    // The same reads at pulse width 2 or 3 get finite likelihoods.
    const Case impossible[] = {{"CA", {2, 1}}, {"GG", {2, 1}}, {"AC", {1, 2}}, {"GT", {1, 3}}};
    for (const char* tpl : {"AA", "AC", "GG", "TA", "CT", "TG"})
        for (const Case& c : impossible) {
            const Evaluator bad = Evaluate(V5, tpl, Mapped(c.seq, c.pw, 2, "X"));
            EXPECT_EQ(bad.State(), EvaluatorState::ALPHA_BETA_MISMATCH) << tpl << " " << c.seq;
            EXPECT_TRUE(std::isfinite(TwoBaseLL(V5, tpl, c.seq, {2, 2}))) << tpl << " " << c.seq;
            EXPECT_TRUE(std::isfinite(TwoBaseLL(V5, tpl, c.seq, {3, 3}))) << tpl << " " << c.seq;
        }
    // C and T at PulseWidth 1 are possible.
    EXPECT_TRUE(std::isfinite(TwoBaseLL(V5, "AC", "CT", {1, 1})));
    // The same holds for a base inserted between two template bases: with
    // two template bases, the middle of three read bases is an insertion.
    for (const char* tpl : {"CT", "AA", "GC"}) {
        // In the first loop the middle base is A or G at pulse width 1 and must fail. At pulse
        // width 2 any middle base is valid.
        for (const char* seq : {"CAT", "CGT"})
            EXPECT_EQ(Evaluate(V5, tpl, Mapped(seq, {2, 1, 2}, 2, "X")).State(), EvaluatorState::ALPHA_BETA_MISMATCH)
                << tpl << " " << seq;
        for (const char* seq : {"CAT", "CGT", "CCT", "CTT"})
            EXPECT_TRUE(Evaluate(V5, tpl, Mapped(seq, {2, 2, 2}, 2, "X")).IsValid()) << tpl << " " << seq;
    }
}

// The measured rows of the pulse-width and K1-R1 tables, entry by entry:
// the transition rows they give at SNRs across each channel's range
// (computed in the models' order of operations), the moments of the given
// emission rows and, for MATCH rows, every emission probability.
TEST(BuiltinModels, MeasuredRowsAreUsedAsGiven)
{
    struct CoefficientRow
    {
        const char* key;
        const char* pair;
        size_t channel;  // the SNR channel the row follows
        double c[3][4];  // K1-R1: SKIP, MATCH, STRAY; pulse-width models: REPEAT, STRAY, SKIP
    };
    // Each row holds, for one context of one model, the four cubic coefficients of each of the
    // three exponentiated moves, constant term first.
    const CoefficientRow coefficientRows[] = {
        {K1R1, "CA", 0, {{2.35936060895653, -0.463630601682986, 0.0179206897766131, -0.000230839937063052}, {3.22847830625841, -0.0886820214931539, 0.00555981712798726, -0.000137686231186054}, {-0.101031042923432, -0.0138783767832632, -0.00153408019582419, 7.66780338484727e-06}}},
        {K1R1, "AA", 0, {{3.76122480667588, -0.536010820176981, 0.0275375059387171, -0.000470200724345621}, {3.57517725358548, -0.0257545295375707, -0.000163673803286944, 5.3256984681724e-06}, {0.858421613302247, -0.0276654216841666, -8.85549766507732e-05, -4.85355908595337e-05}}},
        {K1R1, "TT", 3, {{5.39308368236762, -1.32931568057267, 0.107844580241936, -0.00316462903462847}, {4.21031404956015, -0.347546363361823, 0.0293839179303896, -0.000893802212450644}, {2.33143889851302, -0.586068444099136, 0.040044954697795, -0.000957298861394191}}},
        {V1, "AA", 0, {{-11.8402163277545, 4.12000773672109, -0.661725654820908, 0.0337357107347639}, {-3.10509518253287, 0.275600076181856, -0.101980967380149, 0.00728037713082447}, {8.79817734479091, -4.80619827278369, 0.668699377698361, -0.0323014351665758}}},
        {V1, "AC", 0, {{3.76105501880563, -3.52354687054574, 0.518155785867385, -0.0259189282231727}, {1.14984691288476, -1.86148610164711, 0.282410704404651, -0.0137482001748907}, {8.87581132716677, -6.06418672877366, 0.934174708128712, -0.047710831271599}}},
        {V1, "TT", 0, {{-2.23386221240998, -0.150165813792347, 0.0503325945637299, -0.00444264897626409}, {1.66643125707819, -2.11840547506457, 0.345196264109573, -0.0190747089705634}, {-1.9903454046927, -0.489297962270134, 0.0503913801733079, -0.00174698908180932}}},
        {V2, "AA", 0, {{5.85956362, -4.41463293, 0.683309462, -0.0346718671}, {7.06499623, -4.40259797, 0.607137416, -0.027878395}, {1.73648922, -0.935476496, 0.0264529997, 0.00196800649}}},
        {V2, "AC", 1, {{2.68872981, -1.33398847, 0.0860003242, -0.00189734598}, {3.55997286, -1.60728992, 0.130435583, -0.00340039547}, {4.95711278, -1.98021021, 0.144128237, -0.00360784403}}},
        {V2, "CC", 1, {{-7.2469072, 1.26130953, -0.111198017, 0.0031739936}, {-5.43347752, 0.980596171, -0.0930509844, 0.00284106343}, {-4.62125702, 0.536176189, -0.0532120198, 0.00156457856}}},
        {V5, "AA", 0, {{-4.59501616, -0.703891003, 0.13968334, -0.00910714009}, {-0.835790459, -1.17248459, 0.124455964, -0.00401216571}, {3.88047539, -2.33656165, 0.290541278, -0.011987587}}},
        {V5, "AC", 1, {{-2.5356158, -0.190661406, -0.00315560034, 0.000680398602}, {-5.11602184, 0.444105013, -0.0467995812, 0.00158711075}, {-3.20478858, -0.0507252816, -0.00694193567, 0.000524056995}}},
        {V5, "CC", 1, {{-5.09916013, 0.469087647, -0.0281528727, 0.000554733756}, {-5.33795356, 0.562756071, -0.0371942269, 0.000737215698}, {-0.243107121, -0.522616567, 0.0365308646, -0.000838424089}}},
    };
    struct Range
    {
        const char* key;
        SNR lower, upper;
    };
    const Range ranges[] = {{K1R1, SNR(0, 0, 0, 0), SNR(20, 19, 20, 20)},
                            {V1, SNR(4, 4, 4, 4), SNR(10.65, 10.65, 10.65, 10.65)},
                            {V2, SNR(4.000641, 5.654043, 4.000119, 5.751278),
                             SNR(9.799212, 17.958242, 9.744069, 14.595276)},
                            {V5, SNR(3.91070819, 7.37540293, 3.84641552, 6.2754283),
                             SNR(8.06702614, 15.2471046, 7.02776623, 11.3469543)}};
    for (const CoefficientRow& row : coefficientRows) {
        SCOPED_TRACE(std::string(row.key) + " " + row.pair);
        const Range& range = *std::find_if(std::begin(ranges), std::end(ranges),
                                           [&](const Range& r) { return std::string(r.key) == row.key; });
        // SNRs at 0, 0.3, 0.75 and 1 of the channel's range. t of 1 uses hi itself, because lo +
        // (hi - lo) can miss it by rounding. The other channels stay at their upper bounds.
        for (const double t : {0.0, 0.3, 0.75, 1.0}) {
            const double lo = range.lower[row.channel], hi = range.upper[row.channel];
            const double s = t == 1.0 ? hi : lo + t * (hi - lo);
            double v[4] = {range.upper.A, range.upper.C, range.upper.G, range.upper.T};
            v[row.channel] = s;
            const auto model = Model(row.key, SNR(v[0], v[1], v[2], v[3]));
            const double s2 = s * s, s3 = s2 * s;
            double w[3];
            std::vector<double> want;
            if (std::string(row.key) == K1R1) {
                // K1-R1 sums c0 first, while the pulse-width branch below adds c1 s first. The
                // rows are compared with EXPECT_EQ, so each branch must repeat its model's order
                // of additions.
                for (int q = 0; q < 3; ++q)
                    w[q] = std::exp(row.c[q][0] + row.c[q][1] * s + row.c[q][2] * s2 + row.c[q][3] * s3);
                const double total = 1.0 + w[0] + w[1] + w[2];
                want = {w[1] / total, 1.0 / total, w[2] / total, w[0] / total};
            } else {
                for (int q = 0; q < 3; ++q)
                    w[q] = std::exp(row.c[q][1] * s + row.c[q][0] + row.c[q][2] * s2 + row.c[q][3] * s3);
                const double total = 1.0 + w[0] + w[1] + w[2];
                // Pulse-width models put 1 on Match and the three exponentials on Repeat, Stray
                // and Skip in that order.
                want = {1.0 / total, w[0] / total, w[1] / total, w[2] / total};
            }
            EXPECT_EQ(Row(*model, row.pair), want) << "SNR " << s;
        }
    }

    struct EmissionRow
    {
        const char* key;
        MoveType move;
        const char* pair;
        std::vector<double> p;
    };
    const EmissionRow emissionRows[] = {
        {V1, MoveType::MATCH, "AA", {0.0516695237, 0.000856759021, 0.000805765869, 6.40098033e-05, 0.0735681929, 0.000490647727, 0.00171763848, 1.66588276e-05, 0.864949369, 0.00298262543, 0.0027926093, 6.28389773e-05}},
        {V1, MoveType::MATCH, "AC", {0.00543436007, 0.011889156, 0.000101241451, 0.000115879948, 0.0161576112, 0.0379073447, 0.00013138862, 0.000162963331, 0.0238359857, 0.903407615, 0.000310425863, 0.00051517498}},
        {V1, MoveType::REPEAT, "AA", {0.337545783, 0.000189833088, 0.000189833088, 0.000189833088, 0.167897832, 0.000189833088, 0.000189833088, 0.000189833088, 0.491898721, 0.000189833088, 0.000189833088, 0.000189833088}},
        {V1, MoveType::STRAY, "AC", {0.13839578, 9.92440537e-05, 0.329722566, 0.0318555909, 0.0371088704, 9.92440537e-05, 0.148457457, 0.0195393534, 0.112987247, 9.92440537e-05, 0.103583418, 0.0775557653}},
        {V2, MoveType::MATCH, "AC", {0.00462830888, 0.0139517191, 0.000101186697, 5.67650713e-05, 0.0160684007, 0.0406243136, 0.000138793033, 5.62552642e-05, 0.0190043135, 0.904879566, 0.000174480994, 0.000295282359}},
        {V2, MoveType::REPEAT, "AA", {0.271862342, 0.000108958984, 0.000108958984, 0.000108958984, 0.160747222, 0.000108958984, 0.000108958984, 0.000108958984, 0.56586501, 0.000108958984, 0.000108958984, 0.000108958984}},
        {V2, MoveType::STRAY, "AC", {0.142966063, 6.82261622e-05, 0.318828309, 0.0291750067, 0.0612651332, 6.82261622e-05, 0.132226999, 0.0222891262, 0.108765546, 6.82261622e-05, 0.107092044, 0.0768459636}},
        {V5, MoveType::MATCH, "AA", {0, 0.000180313185, 0, 1.01091615e-06, 0.00352197085, 0.019010118, 7.33665722e-06, 2.45437478e-05, 0.964232358, 0.012245689, 0.000606040406, 0.000170618772}},
        {V5, MoveType::REPEAT, "AA", {0, 0, 0, 0, 0.0761051598, 0, 0, 0, 0.92389484, 0, 0, 0}},
        {V5, MoveType::REPEAT, "AC", {0, 0.0133502664, 0, 0, 0, 0.137719726, 0, 0, 0, 0.848930007, 0, 0}},
        {V5, MoveType::STRAY, "AA", {0, 0.00627065742, 0, 0.00577886791, 0, 0.0961851139, 0.0196517555, 0.0623361085, 0, 0.300764084, 0.342927482, 0.16608593}},

    };
    for (const EmissionRow& row : emissionRows) {
        SCOPED_TRACE(std::string(row.key) + " " + std::to_string(int(row.move)) + " " + row.pair);
        const auto model = Model(row.key);
        // The pair's letters as NCBI4na codes, lower case allowed, are the f and s arguments of
        // EmissionLLMoment.
        const uint8_t f = AsciiToNcbi4na(row.pair[0], true), s = AsciiToNcbi4na(row.pair[1], true);
        double m0 = 0.0;
        for (const double p : row.p)
            if (p > 0) m0 += p * std::log(p);
        // Moment 0 must match exactly when summed in the row's order; moment 1 only to 1e-14.
        EXPECT_EQ(model->EmissionLLMoment(row.move, f, s, 0), m0);
        EXPECT_NEAR(model->EmissionLLMoment(row.move, f, s, 1), SumPLogP(row.p, 1), 1e-14);
        if (row.move != MoveType::MATCH || row.pair[0] != 'A') continue;
        // Two read bases against the template of the row's pair: the second
        // is the MATCH in the row's context, the first the same for every
        // code, so log-likelihoods differ by the log ratio of the entries.
        const size_t top = std::max_element(row.p.begin(), row.p.end()) - row.p.begin();
        // Read A at pulse width 3, then base code % 4 at pulse width code / 4 + 1; code 9, for
        // example, is AC at pulse widths 3 and 3.
        const auto ll = [&](size_t code) {
            const std::string seq{'A', "ACGT"[code % 4]};
            return Evaluate(row.key, row.pair, Mapped(seq, {3, static_cast<uint8_t>(code / 4 + 1)}, 2, "X"));
        };
        // Only the second emission changes between codes, so each likelihood differs from the top
        // code's by the log ratio of their entries. A zero entry leaves no path, hence the
        // mismatch state.
        const double topLL = ll(top).LL();
        for (uint8_t code = 0; code < 12; ++code) {
            const Evaluator e = ll(code);
            if (row.p[code] == 0.0) {
                EXPECT_EQ(e.State(), EvaluatorState::ALPHA_BETA_MISMATCH) << int(code);
            } else {
                ASSERT_TRUE(e.IsValid()) << int(code);
                EXPECT_NEAR(e.LL() - topLL, std::log(row.p[code] / row.p[top]), 1e-12) << int(code);
            }
        }
    }

    // Every row of the beta model's transition table.
    const double betaTransitions[8][4] = {
        {0.888913751, 0.021169653, 0.034937054, 0.054979542}, {0.835822697, 0.036126801, 0.091992041, 0.036058461},
        {0.886427657, 0.022596867, 0.039619893, 0.051355584}, {0.821252207, 0.072798639, 0.068161389, 0.037787765},
        {0.857630366, 0.072058988, 0.036435296, 0.033875351}, {0.846000625, 0.032981179, 0.076759732, 0.044258463},
        {0.881462348, 0.042444137, 0.039293952, 0.036799562}, {0.8790878, 0.022178294, 0.057073518, 0.041660389}};
    const auto beta = Model(Beta);
    for (int c = 0; c < 8; ++c) {
        const char second = "ACGT"[c % 4];
        const char first = c < 4 ? second : "CAAA"[c % 4];
        EXPECT_EQ(Row(*beta, std::string{first, second}),
                  std::vector<double>(std::begin(betaTransitions[c]), std::end(betaTransitions[c])))
            << c;
    }
}

// Reads simulated by each model's own simulator: the reads carry the
// model's SNR bounds and pulse features, the forward and backward passes
// agree, and the true template explains most reads better than a one-base
// mutant of it.
TEST(BuiltinModels, SimulatedReadsScoreTheTruthHighest)
{
    struct Bounds
    {
        const char* key;
        SNR lower, upper;
    };
    // Beta's bounds are the same as V1's.
    const Bounds bounds[] = {{K1R1, SNR(0, 0, 0, 0), SNR(20, 19, 20, 20)},
                             {Beta, SNR(4, 4, 4, 4), SNR(10.65, 10.65, 10.65, 10.65)},
                             {V1, SNR(4, 4, 4, 4), SNR(10.65, 10.65, 10.65, 10.65)},
                             {V2, SNR(4.000641, 5.654043, 4.000119, 5.751278),
                              SNR(9.799212, 17.958242, 9.744069, 14.595276)},
                             {V5, SNR(3.91070819, 7.37540293, 3.84641552, 6.2754283),
                              SNR(8.06702614, 15.2471046, 7.02776623, 11.3469543)}};
    std::mt19937 rng(11);
    std::string truth(1000, 'A');
    for (char& b : truth)
        b = "ACGT"[rng() % 4];

    for (const auto& b : bounds) {
        SCOPED_TRACE(b.key);
        RandomGenerator gen(42);
        // The simulator is created at SNR 30 on every channel, above every upper bound, yet each
        // read's SNR must lie within [lower, upper), so reads carry SNRs drawn within the model's
        // bounds.
        const auto simulator = Model(b.key, SNR(30, 30, 30, 30));
        int better = 0, reads = 0;
        for (int r = 0; r < 12; ++r) {
            const SimulatedRead sim = simulator->SampleRead(gen, truth, "sim");
            const Read& read = sim.Read;
            EXPECT_EQ(read.Chemistry, "simulate");
            ASSERT_FALSE(sim.Moves.empty());
            // A read starts with a MATCH, and every move except SKIP emits one base, so the
            // non-SKIP moves count the read's bases.
            EXPECT_EQ(sim.Moves[0], MoveType::MATCH);
            size_t emitted = 0;
            for (const MoveType m : sim.Moves)
                emitted += m != MoveType::SKIP;
            EXPECT_EQ(emitted, read.Seq.size());
            for (size_t ch = 0; ch < 4; ++ch) {
                EXPECT_GE(read.SignalToNoise[ch], b.lower[ch]);
                EXPECT_LT(read.SignalToNoise[ch], b.upper[ch]);
            }
            for (size_t k = 0; k < read.Seq.size(); ++k) {
                EXPECT_GE(read.PulseWidth[k], 1);
                EXPECT_LE(read.PulseWidth[k], 3);
                EXPECT_GE(read.IPD[k], 1);
                EXPECT_LE(read.IPD[k], 5);
            }

            const MappedRead mapped(read, StrandType::FORWARD, 0, truth.size(), true, true);
            const Evaluator e = Evaluate(b.key, truth, mapped, read.SignalToNoise);
            ASSERT_TRUE(e.IsValid()) << e.State();
            const double ll = e.LL();
            std::string mutant = truth;
            // A single substitution between positions 100 and 899, turning A into C and any other
            // base into A.
            const size_t pos = 100 + rng() % 800;
            mutant[pos] = mutant[pos] == 'A' ? 'C' : 'A';
            const Evaluator m = Evaluate(b.key, mutant, mapped, read.SignalToNoise);
            // An invalid evaluation of the mutant does not count as the truth winning.
            if (m.IsValid() && ll > m.LL()) ++better;
            ++reads;
        }
        // At least 9 of the 12 reads must favour the truth.
        EXPECT_GE(better, reads * 3 / 4);

        // The same generator state and template give the same read.
        RandomGenerator g1(9), g2(9);
        const auto s1 = simulator->SampleRead(g1, truth.substr(0, 50), "a");
        const auto s2 = simulator->SampleRead(g2, truth.substr(0, 50), "a");
        EXPECT_EQ(s1.Read.Seq, s2.Read.Seq);
        EXPECT_EQ(s1.Read.PulseWidth, s2.Read.PulseWidth);
        EXPECT_EQ(s1.Moves, s2.Moves);
        // Equal reads and equal generator states afterwards show the draws depend only on the seed
        // and the template.
        EXPECT_EQ(g1(), g2());
    }
}

TEST(BuiltinModels, SimulatorDrawsInTheDocumentedOrder)
{
    // A one-base template: eight SNR steps, no move draw, then the base
    // (two steps), and for base-only models PulseWidth and IPD (one step each
    // barring rejection), for pulse-width models the code and the IPD.
    for (const auto& key : AllKeys) {
        SCOPED_TRACE(key);
        RandomGenerator gen(77), ref(77);
        const auto sim = Model(key)->SampleRead(gen, "C", "one");
        ASSERT_EQ(sim.Read.Seq.size(), 1u);
        EXPECT_EQ(sim.Moves, std::vector<MoveType>{MoveType::MATCH});
        const bool pulseWidths = std::string(key).find("PwSnr") != std::string::npos;
        // For this one-base template that is 8 + 2 + 1 = 11 draws for pulse-width models and 12
        // for the others.
        ref.discard(8 + 2 + (pulseWidths ? 1 : 2));
        EXPECT_EQ(gen(), ref());
    }
}

// The base-only models against the plain, unbanded forward recursion of the
// test support, fed with the model's own transition rows (read back from
// template sites) and its emission probabilities written out here. Both
// models' contexts map onto the support's (second base, repeated or not).
TEST(BuiltinModels, BaseOnlyModelsMatchAnExactRecursion)
{
    // MATCH emission rows by context, indexed like betaTransitions, with the read bases A, C, G
    // and T as columns.
    const double betaMatch[8][4] = {{0.98041757, 0.011537479, 0.005804964, 0.002239987},
                                    {0.026122324, 0.972937583, 0.000367796, 0.000572296},
                                    {0.002544283, 0.002239375, 0.962042375, 0.033173967},
                                    {0.000509814, 0.001489097, 0.094228328, 0.903772761},
                                    {0.979840156, 0.012582917, 0.005185205, 0.002391722},
                                    {0.015528755, 0.984439781, 0.000000791, 0.0000307},
                                    {0.002667013, 0.002095727, 0.961571053, 0.033666207},
                                    {0.000506358, 0.001057035, 0.11612434, 0.882312267}};
    // STRAY rows are zero at the context's own base, column x % 4.
    const double betaStray[8][4] = {{0, 0.254503401, 0.574809968, 0.170686631},
                                    {0.399446202, 0, 0.510664061, 0.089889737},
                                    {0.505214805, 0.188597323, 0, 0.306187872},
                                    {0.361855644, 0.132870306, 0.50527405, 0},
                                    {0, 0.21067635, 0.615161689, 0.17416196},
                                    {0.357451562, 0, 0.473482915, 0.169065523},
                                    {0.577147745, 0.169785817, 0, 0.253066438},
                                    {0.446834358, 0.144605809, 0.408559833, 0}};
    const SNR snr(7.5, 12.0, 3.0, 16.0);
    std::mt19937 rng(17);
    for (const char* key : {K1R1, Beta}) {
        SCOPED_TRACE(key);
        const auto model = Model(key, snr);
        TestFiles::MarginalTables tables(1);
        for (int x = 0; x < 8; ++x) {
            const char second = "ACGT"[x % 4];
            const char first = x < 4 ? second : "CAAA"[x % 4];
            const auto row = Row(*model, std::string{first, second});
            for (int m = 0; m < 4; ++m)
                tables.tr[x][m] = row[m];
            for (int r = 0; r < 4; ++r) {
                const bool same = r == x % 4;
                const bool k1 = std::string(key) == K1R1;
                // em holds the MATCH, REPEAT and STRAY emissions in that order. REPEAT always
                // emits the context base, and K1-R1's STRAY spreads evenly, 1/3 each, over the
                // other three bases.
                tables.em[0][x][r] = k1 ? (same ? 0.9949494754352703 : 0.0016835081882432233) : betaMatch[x][r];
                tables.em[1][x][r] = same ? 1.0 : 0.0;
                tables.em[2][x][r] = k1 ? (same ? 0.0 : 1.0 / 3.0) : betaStray[x][r];
            }
        }
        RandomGenerator gen(23);
        for (int trial = 0; trial < 25; ++trial) {
            const std::string tpl = TestFiles::RandomBases(rng, 5 + rng() % 120);
            const SimulatedRead sim = model->SampleRead(gen, tpl, "r");
            // Reads of fewer than two bases are skipped.
            if (sim.Read.Seq.size() < 2) continue;
            const double exact = TestFiles::ExactLogLikelihood(tables, tpl, sim.Read.Seq);
            const MappedRead read(sim.Read, StrandType::FORWARD, 0, tpl.size(), true, true);
            // scoreDiff is raised from the default 12.5 to 200 for this comparison.
            const Evaluator e = Evaluate(key, tpl, read, snr, 200.0);
            ASSERT_TRUE(e.IsValid()) << tpl << " / " << sim.Read.Seq;
            EXPECT_NEAR(e.LL(), exact, 1e-6) << tpl << " / " << sim.Read.Seq;
        }
    }
}

// What polishing needs of a model: with reads simulated from the truth, the
// truth is the best template in reach of one edit. Every one-base
// substitution, insertion and deletion at sampled positions lowers the
// summed log-likelihood.
TEST(BuiltinModels, TruthIsALocalOptimumOfTheSummedLikelihood)
{
    std::mt19937 rng(5);
    const std::string truth = TestFiles::RandomBases(rng, 300);
    for (const auto& key : AllKeys) {
        SCOPED_TRACE(key);
        RandomGenerator gen(101);
        const auto simulator = Model(key);
        std::vector<Evaluator> evals;
        double total = 0.0;
        for (int r = 0; r < 20; ++r) {
            const SimulatedRead sim = simulator->SampleRead(gen, truth, "r");
            const MappedRead read(sim.Read, StrandType::FORWARD, 0, truth.size(), true, true);
            evals.push_back(Evaluate(key, truth, read, sim.Read.SignalToNoise));
            ASSERT_TRUE(evals.back().IsValid());
            total += evals.back().LL();
        }
        for (int trial = 0; trial < 25; ++trial) {
            // Positions 5 to 294 keep each mutation away from both ends of the 300-base truth.
            const size_t pos = 5 + rng() % 290;
            // Per position: one deletion, four insertions and three substitutions, eight mutations
            // in all.
            std::vector<Mutation> muts = {Mutation::Deletion(pos, 1)};
            for (const char b : std::string("ACGT")) {
                muts.push_back(Mutation::Insertion(pos, b));
                if (b != truth[pos]) muts.push_back(Mutation::Substitution(pos, b));
            }
            for (const Mutation& mut : muts) {
                double mutated = 0.0;
                // The sum of MutatedLL over the 20 reads must fall strictly below the truth's
                // total.
                for (Evaluator& e : evals)
                    mutated += e.MutatedLL(mut);
                EXPECT_LT(mutated, total) << mut;
            }
        }
    }
}

// A channel without a measurement (NaN) stays NaN through the clamp; a read
// whose model it reaches is left out as a mismatch instead of giving a
// likelihood that is not a number.
TEST(BuiltinModels, AnUnmeasuredSnrLeavesTheReadOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string tpl = "ACGTTGCAACGGTACA";
    // Beta is left out here because it ignores its SNR.
    for (const auto& key : {K1R1, V1, V2, V5}) {
        SCOPED_TRACE(key);
        const Evaluator e = Evaluate(key, tpl, Mapped(tpl, std::vector<uint8_t>(tpl.size(), 2), tpl.size(), "X"),
                                     SNR(nan, nan, nan, nan));
        EXPECT_EQ(e.State(), EvaluatorState::ALPHA_BETA_MISMATCH);
    }
    // The beta model never reads its SNR.
    EXPECT_TRUE(Evaluate(Beta, tpl, Mapped(tpl), SNR(nan, nan, nan, nan)).IsValid());
}
