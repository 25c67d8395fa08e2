/*
 * Tests of consensus polishing and its helpers: candidate generation, selection of well-separated
 * best mutations, windows around applied edits, the Polish and PolishRepeats loops, and consensus
 * QVs. Most cases run against ScriptedIntegrator, which fixes the template likelihood at 0 and
 * takes every mutation score from a closure, so each expected template follows from the script
 * alone. One case polishes a draft carrying three edits against reads sampled from a registered
 * SNR model. Texts turns mutations into short codes, so the expected lists read as strings.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quorin/consensus/Integrator.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/Polish.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/Snr.h>
#include <quorin/data/Sequence.h>
#include <quorin/exception/InvalidEvaluatorException.h>

#include "FormTestSupport.h"
#include "TestUtils.h"

using namespace Quorin::Consensus;
using Quorin::Data::SNR;
using TestUtils::ErrorOf;

namespace {

const IntegratorSettings Settings(std::numeric_limits<double>::quiet_NaN(), 12.5);

std::vector<std::string> Texts(const std::vector<Mutation>& muts)
{
    std::vector<std::string> out;
    for (const auto& m : muts) {
        std::ostringstream os;
        // A code is the kind letter, then the inserted or substituted bases (none for a deletion),
        // then the start. A deletion at 0 is "D0" and an insertion of A at 3 is "IA3".
        os << (m.IsDeletion() ? "D" : m.IsInsertion() ? "I" : "S") << (m.IsDeletion() ? "" : m.Bases()) << m.Start();
        out.push_back(os.str());
    }
    return out;
}

// An integrator whose likelihoods come from a script: LL is 0 and a
// mutation scores what the script says for the current template.
class ScriptedIntegrator : public Integrator
{
public:
    using Script = std::function<double(const std::string& tpl, const Mutation& m)>;
    ScriptedIntegrator(const std::string& tpl, Script script) : Integrator(tpl, Settings), script_(std::move(script)) {}

    double LL() const override { return 0.0; }
    // Counts calls so a test can check that nothing was scored. The script always sees the
    // template as it stands after the mutations applied so far.
    double MutatedLL(const Mutation& m) override
    {
        ++calls;
        return script_(forwardTemplate, m);
    }
    void ApplyMutation(const Mutation& m) override
    {
        // Only the template text changes, so later script calls score against the edited string.
        forwardTemplate = ApplyMutationsToString(forwardTemplate, std::vector<Mutation>{m});
    }
    void ApplyMutations(std::vector<Mutation>& muts) override
    {
        forwardTemplate = ApplyMutationsToString(forwardTemplate, muts);
    }

    // Public, so tests read it directly after polishing.
    int calls = 0;

private:
    Script script_;
};

}  // namespace

TEST(Candidates, SkipEditsThatRepeatANeighbour)
{
    // Over [0, 1) of ACG the list holds insertions of all four letters at 0, the deletion and
    // three substitutions of the A, and the insertions at 1 other than A, which would repeat the A
    // before it.
    EXPECT_EQ(Texts(CandidateMutations(Integrator("ACG", Settings), 0, 1, false)),
              (std::vector<std::string>{"IA0", "IC0", "IG0", "IT0", "D0", "SC0", "SG0", "ST0", "IC1", "IG1", "IT1"}));
    const auto at1 = Texts(CandidateMutations(Integrator("ACG", Settings), 1, 2, false));
    EXPECT_EQ(at1.front(), "IC1");  // no insertion of A after an A
    EXPECT_EQ(at1[3], "D1");

    // In AAT, deleting either A gives AT, so only D0 is kept. Inserting A at 1 gives the same AAAT
    // as IA0, so only IA0 stays; IA3 at the end is kept.
    const auto aat = Texts(CandidateMutations(Integrator("AAT", Settings), false));
    const auto has = [&](const std::string& t) { return std::find(aat.begin(), aat.end(), t) != aat.end(); };
    EXPECT_TRUE(has("IA0"));
    EXPECT_TRUE(has("D0"));
    EXPECT_FALSE(has("D1"));
    EXPECT_FALSE(has("IA1"));
    EXPECT_TRUE(has("IA3"));

    // N overlaps every base: no substitution of it and no insertion after it.
    const auto n = Texts(CandidateMutations(Integrator("ANG", Settings), 1, 3, false));
    EXPECT_EQ(std::count_if(n.begin(), n.end(), [](const std::string& t) { return t[0] == 'S' && t.back() == '1'; }), 0);
    EXPECT_EQ(std::count_if(n.begin(), n.end(), [](const std::string& t) { return t[0] == 'I' && t.back() == '2'; }), 0);

    // With ambiguity codes ten letters are proposed, compared by byte.
    EXPECT_EQ(CandidateMutations(Integrator("A", Settings), 0, 1, true).size(), 9u + 1 + 9 + 10);
    // An empty range yields no candidates, while a range ending past the three-base template
    // throws.
    EXPECT_TRUE(CandidateMutations(Integrator("ACG", Settings), 2, 2, false).empty());
    EXPECT_THROW(CandidateMutations(Integrator("ACG", Settings), 2, 4, false), std::out_of_range);
}

TEST(Candidates, BestMutationsKeepTheirSeparation)
{
    // Scores are 3, 2 and 1 at starts 5, 12 and 30. With separation 10, the best at 5 is taken, 12
    // lies within 10 of it and is dropped, and 30 is far enough to be kept.
    std::list<ScoredMutation> scored{Mutation::Substitution(5, 'A').ToScored(3),
                                     Mutation::Substitution(12, 'A').ToScored(2),
                                     Mutation::Substitution(30, 'A').ToScored(1)};
    EXPECT_EQ(Texts(BestMutations(scored, 10)), (std::vector<std::string>{"SA5", "SA30"}));
    // The input list is consumed by the selection.
    EXPECT_TRUE(scored.empty());

    std::list<ScoredMutation> ties{Mutation::Substitution(40, 'C').ToScored(1), Mutation::Substitution(2, 'G').ToScored(1)};
    // With equal scores and separation 1 both survive, in the order the test expects rather than
    // by start.
    EXPECT_EQ(Texts(BestMutations(ties, 1)), (std::vector<std::string>{"SC40", "SG2"}));
    std::list<ScoredMutation> one{Mutation::Deletion(1, 1).ToScored(0)};
    // A separation of 0 is refused with this message.
    EXPECT_EQ(ErrorOf([&] { BestMutations(one, 0); }), "nonzero separation required");
}

TEST(Candidates, NearbyMutationsFollowTheAppliedEdits)
{
    // The template is 101 bases long, so both windows below fit inside it.
    const Integrator ai(std::string(100, 'A') + "C", Settings);  // after the edits below
    std::vector<Mutation> applied{Mutation::Insertion(10, "GG"), Mutation::Substitution(60, 'C')};
    std::vector<Mutation> centres = applied;
    const auto muts = NearbyMutations(applied, centres, ai, 3, false);
    // An insertion ends where it starts, so it moves its own window too:
    // [9, 15); the substitution, moved by 2, opens [59, 66).
    ASSERT_FALSE(muts.empty());
    EXPECT_EQ(muts.front().Start(), 9u);
    // Starts past 20 can only come from the substitution's window. lo and hi start beyond any real
    // start, so the checks fail if no such mutation is found.
    size_t lo = 1000, hi = 0;
    for (const auto& m : muts)
        if (m.Start() > 20) {
            lo = std::min(lo, m.Start());
            hi = std::max(hi, m.Start());
        }
    EXPECT_EQ(lo, 59u);
    EXPECT_EQ(hi, 66u);  // the insertions at the window's end

    // Windows are limited to the template.
    std::vector<Mutation> edge{Mutation::Deletion(99, 1)};
    std::vector<Mutation> edgeCentres = edge;
    // A deletion at 99 with a radius of 20 would reach past the 101 bases, so every start must
    // stay at or below the template length.
    for (const auto& m : NearbyMutations(edge, edgeCentres, ai, 20, false))
        EXPECT_LE(m.Start(), ai.TemplateLength());
}

TEST(Polish, NoIterationsChangeNothing)
{
    // Every mutation would score 5, so any call or template change here could only come from an
    // iteration that should not run.
    ScriptedIntegrator ai("ACGTACGT", [](const std::string&, const Mutation&) { return 5.0; });
    const auto outcome = Polish(ai, PolishSettings(0, 10, 20, false));
    EXPECT_FALSE(outcome.Converged);
    EXPECT_EQ(outcome.MutationsTested, 0u);
    EXPECT_EQ(ai.TemplateString(), "ACGTACGT");
    EXPECT_EQ(ai.calls, 0);
}

TEST(Polish, ATemplateSeenBeforeTakesOneStep)
{
    // Positions 0 and 5 flip between A and C, each flip scoring 1.
    const auto flip = [](const std::string& tpl, const Mutation& m) {
        if (!m.IsSubstitution() || (m.Start() != 0 && m.Start() != 5)) return -1.0;
        // Scores 1 only for the substitution that swaps the current letter between A and C. After
        // a flip, the reverse flip scores 1 again, so the loop could cycle forever without the
        // revisit check.
        return m.Bases() == std::string(1, tpl[m.Start()] == 'A' ? 'C' : 'A') ? 1.0 : -1.0;
    };
    ScriptedIntegrator ai("AGGGGAGGGG", flip);
    const auto outcome = Polish(ai, PolishSettings(2, 1, 20, false));
    // Iteration 1 applies both flips (CGGGGCGGGG); iteration 2 would return
    // to the start, so it applies only the first.
    EXPECT_EQ(outcome.MutationsApplied, 3u);
    EXPECT_EQ(ai.TemplateString(), "AGGGGCGGGG");
    EXPECT_FALSE(outcome.Converged);
    // Each diagnostics vector holds one entry per iteration run.
    EXPECT_EQ(outcome.MaxAlphaPopulated.size(), 2u);
    EXPECT_EQ(outcome.MaxNumFlipFlops.size(), 2u);
}

TEST(Polish, AFailedEvaluatorRestartsTheScan)
{
    bool failed = false;
    ScriptedIntegrator ai("ACGTTGCA", [&](const std::string& tpl, const Mutation& m) {
        // Throws once, on the first scoring of any mutation at start 4; the expectations below
        // require the scan to start over and be counted only once.
        if (!failed && m.Start() == 4) {
            failed = true;
            throw Quorin::Exception::InvalidEvaluatorException("negative inf in mutation testing: 'x'");
        }
        // Only deleting the C at 6 of the original template gains, so ACGTTGCA becomes ACGTTGA.
        return tpl == "ACGTTGCA" && m.IsDeletion() && m.Start() == 6 ? 2.0 : -1.0;
    });
    // Counted on the unchanged template before polishing, to compare with MutationsTested.
    const size_t candidates = CandidateMutations(ai, false).size();
    const auto outcome = Polish(ai, PolishSettings(1, 10, 20, false));
    EXPECT_EQ(outcome.MutationsTested, candidates);  // the complete scan only
    EXPECT_EQ(ai.TemplateString(), "ACGTTGA");
    EXPECT_EQ(outcome.MutationsApplied, 1u);
}

TEST(Polish, AmbiguityCodesDemandAGain)
{
    // The two gains lie on either side of the value in the expectation, so one run applies Y and
    // the other keeps the T.
    for (const double gain : {12.8, 12.9}) {
        ScriptedIntegrator ai("ACGTTGCA", [gain](const std::string& tpl, const Mutation& m) {
            // Only substituting Y for the T at position 3 of the original template earns the gain.
            return tpl == "ACGTTGCA" && m.IsSubstitution() && m.Start() == 3 && m.Bases() == "Y" ? gain : -1.0;
        });
        Polish(ai, PolishSettings(3, 10, 20, true));
        EXPECT_EQ(ai.TemplateString(), gain > 12.838156466598651 ? "ACGYTGCA" : "ACGTTGCA") << gain;
    }
}

TEST(ConsensusQVs, FromTheEditsNotMade)
{
    // Every mutation scores 50 below the template, which the test expects to give 3077 in every
    // list and at every position.
    ScriptedIntegrator far("ACGT", [](const std::string&, const Mutation&) { return -50.0; });
    const auto qvs = ConsensusQVs(far);
    for (const auto* list : {&qvs.Qualities, &qvs.DeletionQVs, &qvs.InsertionQVs, &qvs.SubstitutionQVs})
        EXPECT_EQ(*list, (std::vector<int32_t>{3077, 3077, 3077, 3077}));

    ScriptedIntegrator one("ACGT", [](const std::string&, const Mutation& m) {
        // Deleting at 1 scores ln 9 below the template, giving QV 10 there. The T insertion at 2
        // scores above the template and leaves position 2 at 3077.
        return m.IsDeletion() && m.Start() == 1 ? -std::log(9.0) : m.Start() == 2 && m.IsInsertion() && m.Bases() == "T" ? 0.5 : -50.0;
    });
    const auto q = ConsensusQVs(one);
    EXPECT_EQ(q.Qualities[1], 10);
    EXPECT_EQ(q.DeletionQVs[1], 10);
    EXPECT_EQ(q.InsertionQVs[1], 3077);
    EXPECT_EQ(q.SubstitutionQVs[1], 3077);
    EXPECT_EQ(q.Qualities[2], 3077);  // a better edit does not count
    // ConsensusQualities must equal the Qualities list of ConsensusQVs.
    EXPECT_EQ(ConsensusQualities(one), q.Qualities);
}

TEST(ConsensusQVs, AFailedReadLeavesTheReferenceLikelihood)
{
    // A read with log-likelihood -100 fails while position 0 is scored; from
    // then on it counts neither in the template's likelihood nor in any
    // mutated one, so the deletion at 2, ln 9 below the template without
    // that read, still gives 10.
    struct FailingRead : ScriptedIntegrator
    {
        using ScriptedIntegrator::ScriptedIntegrator;
        // -110 while the failing read still counts, -10 after it is dropped.
        double LL() const override { return failed ? -10.0 : -110.0; }
        bool failed = false;
    };
    // Set only after construction, because the closure needs the object that stores it. It is
    // dereferenced only once ConsensusQVs starts scoring.
    FailingRead* self = nullptr;
    FailingRead ai("ACGT", [&self](const std::string&, const Mutation& m) {
        if (!self->failed) {
            self->failed = true;
            throw Quorin::Exception::InvalidEvaluatorException("negative inf in mutation testing: 'x'");
        }
        return m.IsDeletion() && m.Start() == 2 ? -10.0 - std::log(9.0) : -60.0;
    });
    self = &ai;
    const auto q = ConsensusQVs(ai);
    EXPECT_EQ(q.Qualities[2], 10);
    EXPECT_EQ(q.DeletionQVs[2], 10);
    // Position 3 sees only edits 50 below the template and keeps 3077.
    EXPECT_EQ(q.Qualities[3], 3077);
}

TEST(Polish, RecoversTheTruthFromSimulatedReads)
{
    // The SNR form must be registered before a model of that form is loaded and created.
    Snr::Register();
    const std::string key = FormTest::Register(FormTest::ModelText("snr.json", "POLISH-SNR"), "POLISH-SNR", "Snr");
    std::mt19937 rng(5);
    std::string truth(200, 'A');
    for (auto& c : truth)
        c = "ACGT"[rng() % 4];
    // The draft carries a substitution at 40, an insertion at 100 and a deletion at draft index
    // 160, three edits Polish must undo.
    std::string draft = truth;
    draft[40] = truth[40] == 'G' ? 'T' : 'G';
    draft.insert(100, "C");
    draft.erase(160, 1);

    const auto model = ModelRegistry::Create(key, SNR(8, 8, 8, 8));
    RandomGenerator gen(3);
    Integrator ai(draft, Settings);
    for (int k = 0; k < 20; ++k) {
        // Reads alternate strands. Even k samples the truth, odd k samples its reverse complement
        // and maps it to the reverse strand.
        const bool forward = k % 2 == 0;
        const auto sim = model->SampleRead(gen, forward ? truth : Quorin::Data::ReverseComplement(truth), "r");
        const Quorin::Data::Read read(sim.Read.Name, sim.Read.Seq, sim.Read.IPD, sim.Read.PulseWidth,
                                      SNR(8, 8, 8, 8), "POLISH-SNR");
        // Every read spans the draft from 0 to its length.
        ai.AddRead(Quorin::Data::MappedRead(read, forward ? Quorin::Data::StrandType::FORWARD
                                                          : Quorin::Data::StrandType::REVERSE,
                                            0, draft.size(), true, true));
    }
    const auto outcome = Polish(ai, PolishSettings(40, 10, 20, false));
    EXPECT_TRUE(outcome.Converged);
    EXPECT_EQ(ai.TemplateString(), truth);
    // At least the three edits must have been applied.
    EXPECT_GE(outcome.MutationsApplied, 3u);
    const auto qvs = ConsensusQVs(ai);
    ASSERT_EQ(qvs.Qualities.size(), truth.size());
    for (const auto qv : qvs.Qualities)
        EXPECT_GT(qv, 0);
}

TEST(Polish, RepeatMutationsAtRunStarts)
{
    const Integrator ai("GACACACTT", Settings);
    // In GACACACTT the AC repeat starts at 1. One more unit inserted there and one unit deleted
    // there are the only proposals.
    const auto muts = Texts(RepeatMutations(ai, RepeatPolishSettings{3, 3, 1}));
    EXPECT_EQ(muts, (std::vector<std::string>{"IAC1", "D1"}));
    ScriptedIntegrator scripted("GACACACTT", [](const std::string& tpl, const Mutation& m) {
        return tpl == "GACACACTT" && m.IsDeletion() && m.Length() == 2 ? 1.0 : -1.0;
    });
    // Only deleting a two-base unit from the original template gains, so GACACACTT becomes
    // GACACTT. The next pass finds nothing and the run converges.
    const auto outcome = PolishRepeats(scripted, RepeatPolishSettings{3, 3, 5});
    EXPECT_TRUE(outcome.Converged);
    EXPECT_EQ(outcome.MutationsApplied, 1u);
    EXPECT_EQ(scripted.TemplateString(), "GACACTT");
}
