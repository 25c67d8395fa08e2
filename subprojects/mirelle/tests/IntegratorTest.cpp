/*
 * Tests Integrator, which keeps a template, its reverse complement and one evaluator per added
 * read. Mutation scores are checked against fresh integrators built on the mutated text. The tests
 * also check how mutations and read windows are mirrored onto the reverse strand, and which states
 * and errors come back when reads are added or scored. One test chemistry is registered lazily
 * from the Snr model file, and every helper read carries that chemistry name, so all reads resolve
 * to the same model. Simulated reads alternate strands and are each mapped over the whole
 * template.
 */
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quorin/consensus/AbstractTemplate.h>
#include <quorin/consensus/Integrator.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/Snr.h>
#include <quorin/consensus/Template.h>
#include <quorin/data/Sequence.h>
#include <quorin/exception/InvalidEvaluatorException.h>
#include <quorin/exception/ModelError.h>

#include "FormTestSupport.h"
#include "TestUtils.h"

using namespace Quorin::Consensus;
using Quorin::Data::MappedRead;
using Quorin::Data::Read;
using Quorin::Data::SNR;
using Quorin::Data::StrandType;
using TestUtils::ErrorOf;

namespace {

const std::string& Chemistry()
{
    // The initializer of a function-local static runs once, so the form and model are registered
    // on the first call only; later calls just return the name. If registration throws, the
    // exception leaves the first caller.
    static const std::string chemistry = [] {
        Snr::Register();
        // FormTest::Register throws unless exactly one model was loaded from the renamed text.
        FormTest::Register(FormTest::ModelText("snr.json", "INTEGRATOR-SNR"), "INTEGRATOR-SNR", "Snr");
        return std::string("INTEGRATOR-SNR");
    }();
    return chemistry;
}

// The second argument is the score difference, which IntegratorSettings refuses when it is
// negative.
const IntegratorSettings Settings(std::numeric_limits<double>::quiet_NaN(), 12.5);

Read ReadOf(const std::string& seq, const std::string& name = "read")
{
    const std::vector<uint8_t> ones(seq.size(), 1);
    // Read name, sequence, IPD and pulse widths all set to 1, SNR 8 on every channel, and the test
    // chemistry name, so the registry finds the test model.
    return Read(name, seq, ones, ones, SNR(8, 8, 8, 8), Chemistry());
}

MappedRead Mapped(const std::string& seq, StrandType strand, size_t start, size_t end, const std::string& name = "read")
{
    // Both trailing flags are true. For reverse reads the integrator swaps their roles, as the
    // window check in the mirror test shows.
    return MappedRead(ReadOf(seq, name), strand, start, end, true, true);
}

std::string RandomBases(std::mt19937& rng, size_t n)
{
    std::string s(n, 'A');
    // Each position is independently one of the four bases, drawn from the caller's generator so
    // results repeat for a given seed.
    for (auto& c : s)
        c = "ACGT"[rng() % 4];
    return s;
}

// Reads simulated from the truth on alternating strands, each mapped to the
// whole template.
std::vector<MappedRead> SimulatedReads(const std::string& truth, size_t tplLength, int n, unsigned seed)
{
    // One model at SNR 8 simulates all n reads. The generator is seeded from the argument, so the
    // same seed gives the same reads.
    const auto model = ModelRegistry::Create(Chemistry(), SNR(8, 8, 8, 8));
    RandomGenerator gen(seed);
    std::vector<MappedRead> reads;
    for (int k = 0; k < n; ++k) {
        // Even k gives a forward read and odd k a reverse one. Reverse reads are simulated from
        // the reverse complement, so each read is in its own strand's orientation.
        const bool forward = k % 2 == 0;
        const auto sim = model->SampleRead(gen, forward ? truth : Quorin::Data::ReverseComplement(truth), "r");
        // Every read is mapped over 0 to tplLength whatever its simulated length, and named r0,
        // r1, and so on.
        reads.push_back(Mapped(sim.Read.Seq, forward ? StrandType::FORWARD : StrandType::REVERSE, 0, tplLength,
                               "r" + std::to_string(k)));
    }
    return reads;
}

// Exposes the evaluators so that a test can place one the base would not.
class OpenIntegrator : public Integrator
{
public:
    using Integrator::Integrator;
    using Integrator::evaluators;
    using Integrator::reverseTemplate;
};

}  // namespace

TEST(Integrator, SettingsRefuseANegativeScoreDifference)
{
    EXPECT_NO_THROW(IntegratorSettings(0.0, 0.0));
    // Zero passes, but any negative score difference throws with this exact message.
    EXPECT_EQ(ErrorOf([] { IntegratorSettings(0.0, -0.5); }), "Score diff must be > 0");
}

TEST(Integrator, WithoutReads)
{
    Integrator ai("ACGTACGT", Settings);
    EXPECT_EQ(ai.LL(), 0.0);
    EXPECT_EQ(ai.MutatedLL(Mutation::Substitution(3, 'A')), 0.0);
    // The deletion covers positions 6 to 10 of an 8-base template. With no evaluators, nothing
    // checks it and the sum stays 0.
    EXPECT_EQ(ai.MutatedLL(Mutation::Deletion(6, 5)), 0.0);  // reaches past the end: still nothing to score
    EXPECT_EQ(ai.PeakFlipFlops(), 0);
    EXPECT_EQ(ai.MaxAlphaPopulated(), 0.0f);
    EXPECT_TRUE(ai.LLs().empty());
    EXPECT_EQ(ai.TemplateLength(), 8u);
    EXPECT_EQ(ai.TemplateBase(3), 'T');
}

TEST(Integrator, MirrorsMutationsAndWindowsOntoTheReverseStrand)
{
    // Template length 10. A mutation at start p of length n mirrors to start 10 - p - n, with its
    // bases reverse complemented.
    const Integrator ai("AACCGGTTAC", Settings);
    const struct
    {
        Mutation in;
        Mutation out;
    } cases[] = {
        {Mutation::Deletion(3, 2), Mutation::Deletion(5, 2)},
        {Mutation::Insertion(0, "AC"), Mutation::Insertion(10, "GT")},
        {Mutation::Insertion(10, "G"), Mutation::Insertion(0, "C")},
        {Mutation::Substitution(9, 'A'), Mutation::Substitution(0, 'T')},
        {Mutation::Substitution(2, "CG"), Mutation::Substitution(6, "CG")},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(ai.ReverseComplementMutation(c.in).Equals(c.out)) << c.in << " gave " << ai.ReverseComplementMutation(c.in);
    // A deletion of 2 at 9 would reach position 11, past the end, so the mirror throws
    // out_of_range.
    EXPECT_THROW(ai.ReverseComplementMutation(Mutation::Deletion(9, 2)), std::out_of_range);

    // A reverse read over 2 to 7 becomes the reverse window 10 - 7 = 3 to 10 - 2 = 8. The start
    // and end anchor flags trade places.
    const auto tpl = ai.TemplateForRead(MappedRead(ReadOf("ACGTA"), StrandType::REVERSE, 2, 7, true, false));
    EXPECT_EQ(tpl->Start(), 3u);
    EXPECT_EQ(tpl->End(), 8u);
    EXPECT_FALSE(tpl->AnchoredStart());
    EXPECT_TRUE(tpl->AnchoredEnd());
    EXPECT_EQ(tpl->Text(), Quorin::Data::ReverseComplement("AACCGGTTAC").substr(3, 5));
    EXPECT_EQ(ErrorOf([&] { ai.TemplateForRead(Mapped("ACGT", StrandType::UNMAPPED, 0, 4)); }), "read is unmapped!");
}

TEST(Integrator, AddReadStatesAndRefusals)
{
    Integrator ai("ACGTACGTAC", Settings);
    // A window from 3 to 4 spans one base. That read is refused with a state and no evaluator is
    // kept, so States stays empty.
    EXPECT_EQ(ai.AddRead(Mapped("ACGT", StrandType::FORWARD, 3, 4)), EvaluatorState::TEMPLATE_TOO_SMALL);
    EXPECT_TRUE(ai.States().empty());
    // A one-base read throws rather than returning a state, as does an unmapped read.
    EXPECT_EQ(ErrorOf([&] { ai.AddRead(Mapped("A", StrandType::FORWARD, 0, 10)); }), "read span < 2!");
    EXPECT_EQ(ErrorOf([&] { ai.AddRead(Mapped("ACGT", StrandType::UNMAPPED, 0, 10)); }), "read is unmapped!");
    // A derived integrator that pairs a window with a read itself meets the
    // span check of the evaluator it adds.
    struct Direct : Integrator
    {
        using Integrator::AddEvaluator;
        using Integrator::Integrator;
    } direct("ACGTACGTAC", Settings);
    EXPECT_EQ(ErrorOf([&] {
                  // The window spans 0 to 4 but the read is mapped 3 to 4. The evaluator added
                  // directly rejects that one-base span.
                  direct.AddEvaluator(direct.TemplateForRead(Mapped("ACGT", StrandType::FORWARD, 0, 4)),
                                      Mapped("ACGT", StrandType::FORWARD, 3, 4));
              }),
              "template span < 2!");
    // An unknown chemistry name throws ChemistryNotFound instead of yielding a state.
    EXPECT_THROW(ai.AddRead(MappedRead(Read("x", "ACGT", {1, 1, 1, 1}, {1, 1, 1, 1}, SNR(8, 8, 8, 8), "NO-SUCH"),
                                       StrandType::FORWARD, 0, 10)),
                 Quorin::Exception::ChemistryNotFound);

    EXPECT_EQ(ai.AddRead(Mapped("ACGTACGTAC", StrandType::FORWARD, 0, 10, "good")), EvaluatorState::VALID);
    // The illegal base still adds an evaluator, giving two states. That evaluator's log-likelihood
    // is minus infinity and LL() equals the valid read's alone. Its name and strand then read as
    // inactive and UNMAPPED.
    EXPECT_EQ(ai.AddRead(Mapped("ACGTNCGTAC", StrandType::REVERSE, 0, 10, "bad")), EvaluatorState::ILLEGAL_BASE);
    ASSERT_EQ(ai.States().size(), 2u);
    const auto lls = ai.LLs();
    EXPECT_TRUE(std::isfinite(lls[0]));
    EXPECT_EQ(lls[1], -std::numeric_limits<double>::infinity());
    EXPECT_EQ(ai.LL(), lls[0]);
    EXPECT_EQ(ai.ReadNames(), (std::vector<std::string>{"good", "*Inactive evaluator*"}));
    EXPECT_EQ(ai.StrandTypes(), (std::vector<StrandType>{StrandType::FORWARD, StrandType::UNMAPPED}));
    // The inactive evaluator's normal parameters carry minus infinity too, while the mean z-score
    // over the reads stays finite.
    EXPECT_EQ(ai.NormalParameters()[1].first, -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isfinite(ai.MeanZScore()));
    EXPECT_GT(ai.MaxAlphaPopulated(), 0.0f);
    EXPECT_LE(ai.MaxBetaPopulated(), 1.0f);
}

// The scores of mutations equal the likelihoods of a fresh integrator on the
// mutated template, on both strands; applying them keeps the two texts in
// step and the likelihood equal to the fresh one.
TEST(Integrator, MutationScoresMatchFreshIntegratorsOnBothStrands)
{
    std::mt19937 rng(41);
    const std::string truth = RandomBases(rng, 60);
    // Eight reads from seed 9, mapped over the full 60 bases and alternating strands, so both
    // strand paths are used.
    const auto reads = SimulatedReads(truth, truth.size(), 8, 9);
    Integrator ai(truth, Settings);
    for (const auto& r : reads)
        ASSERT_EQ(ai.AddRead(r), EvaluatorState::VALID);

    const size_t L = truth.size();
    std::vector<Mutation> muts;
    // Positions at both ends and one inside. Each gets a substitution to a different base, a
    // one-base deletion and a G insertion.
    for (const size_t pos : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{17}, L - 3, L - 2, L - 1}) {
        muts.push_back(Mutation::Substitution(pos, truth[pos] == 'A' ? 'C' : 'A'));
        muts.push_back(Mutation::Deletion(pos, 1));
        muts.push_back(Mutation::Insertion(pos, 'G'));
    }
    // Also an insertion at L that appends after the last base, plus a three-base deletion and a
    // three-base insertion inside.
    muts.push_back(Mutation::Insertion(L, 'T'));
    muts.push_back(Mutation::Deletion(20, 3));
    muts.push_back(Mutation::Insertion(30, "TTA"));
    for (const auto& m : muts) {
        const std::string mutated = ApplyMutationsToString(truth, std::vector<Mutation>{m});
        Integrator fresh(mutated, Settings);
        for (const auto& r : reads)
            fresh.AddRead(MappedRead(r, r.Strand, 0, mutated.size(), true, true));
        const double expected = fresh.LL();
        // Compared with a relative tolerance of 1e-6 of the fresh likelihood.
        EXPECT_NEAR(ai.MutatedLL(m), expected, 1e-6 * std::abs(expected)) << m;
    }

    OpenIntegrator applied(truth, Settings);
    for (const auto& r : reads)
        applied.AddRead(r);
    // The substitution at 40 shifts no positions. The deletion at 5 and insertion at 25 are
    // applied together, as ApplyMutationsToString applies all three to the original truth.
    std::vector<Mutation> edits{Mutation::Substitution(40, truth[40] == 'A' ? 'C' : 'A'), Mutation::Deletion(5, 1),
                                Mutation::Insertion(25, 'C')};
    applied.ApplyMutation(edits[0]);
    std::vector<Mutation> rest{edits[1], edits[2]};
    applied.ApplyMutations(rest);
    const std::string mutated = ApplyMutationsToString(truth, edits);
    EXPECT_EQ(applied.TemplateString(), mutated);
    // The reverse text must follow every applied edit, or reverse-strand evaluators would score a
    // stale template.
    EXPECT_EQ(applied.reverseTemplate, Quorin::Data::ReverseComplement(mutated));
    Integrator fresh(mutated, Settings);
    for (const auto& r : reads)
        fresh.AddRead(MappedRead(r, r.Strand, 0, mutated.size(), true, true));
    EXPECT_NEAR(applied.LL(), fresh.LL(), 1e-6 * std::abs(fresh.LL()));
}

TEST(Integrator, AnUnmappedEvaluatorIsInvalidatedBeforeItsErrorLeaves)
{
    OpenIntegrator ai("ACGTACGTAC", Settings);
    ai.AddRead(Mapped("ACGTACGTAC", StrandType::FORWARD, 0, 10, "good"));
    const MappedRead lost = Mapped("ACGTACGTAC", StrandType::UNMAPPED, 0, 10, "lost");
    // AddRead would refuse an unmapped read, so this evaluator is placed directly. It starts
    // valid.
    ai.evaluators.emplace_back(std::make_unique<Template>("ACGTACGTAC", ModelRegistry::CreateForRead(lost)), lost,
                               std::numeric_limits<double>::quiet_NaN(), 12.5);
    ASSERT_TRUE(ai.evaluators.back().IsValid());

    const Mutation m = Mutation::Substitution(4, 'C');
    // The first scoring throws, but it marks that evaluator INVALID before the exception leaves.
    // The second call then skips it without throwing and reports minus infinity for it.
    EXPECT_EQ(ErrorOf([&] { ai.MutatedLL(m); }), "Unmapped read in mutation testing");
    EXPECT_EQ(ai.States().back(), EvaluatorState::INVALID);
    EXPECT_NO_THROW(ai.MutatedLL(m));
    EXPECT_EQ(ai.MutatedLLs(m).back(), -std::numeric_limits<double>::infinity());
}

TEST(Integrator, BaseHistogramCountsThePreferredBase)
{
    std::mt19937 rng(43);
    const std::string truth = RandomBases(rng, 50);
    std::string draft = truth;
    // The draft differs from the truth only at 25, by a base that is never the true one.
    draft[25] = truth[25] == 'A' ? 'C' : 'A';
    Integrator ai(draft, Settings);
    for (const auto& r : SimulatedReads(truth, draft.size(), 10, 13))
        ai.AddRead(r);
    const auto histogram = ai.BaseHistogram(25, MutationType::SUBSTITUTION);
    // One entry for each substitution base. The first entry is the one most reads favour, here the
    // true base for at least 8 of the 10 reads.
    ASSERT_EQ(histogram.size(), 4u);
    EXPECT_EQ(histogram[0].first, std::string(1, truth[25]));
    EXPECT_GE(histogram[0].second, 8);
    // Histograms are limited to substitution; a deletion has no base to count.
    EXPECT_EQ(ErrorOf([&] { ai.BaseHistogram(25, MutationType::DELETION); }),
              "Cannot create a histogram over a deletion mutation");
}
