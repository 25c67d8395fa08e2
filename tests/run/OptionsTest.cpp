/*
 * Tests the two command-line front ends, the guided one (tarselgc) and the plain one (tarsel). It
 * covers option groups, defaults, positional arguments and version text, then their tool
 * contracts, and then the thread-count rule and how NumThreads reads it from the command line or a
 * contract. It also checks PhasingSettings defaults and switches, BarcodePair naming, labelling
 * and ordering, and ConsensusResult FASTA names with PredictedAccuracyOf. The helpers read each
 * option's id and default out of its JSON form, group by group.
 */
#include <gtest/gtest.h>

#include <quorin/cli/Option.h>

#include "readsets/BarcodePair.h"
#include "phasing/Consensus.h"
#include "run/Options.h"
#include "phasing/PhasingSettings.h"
#include "support/TestSupport.h"
#include "common/ThreadCount.h"

using namespace Quorin;
using namespace Quorin::Tarsel;

namespace {

// Keeps the ids in the order GroupOptions returns them, so the vector comparisons below also check
// registration order.
std::vector<std::string> GroupIds(const CLI::Interface& interface, const std::string& title)
{
    std::vector<std::string> ids;
    for (const auto& option : interface.GroupOptions(title))
        ids.push_back(option.ToJson().at("id").get<std::string>());
    return ids;
}

const nlohmann::json& DefaultOf(const CLI::Interface& interface, const std::string& group,
                                const std::string& id)
{
    // The options are held in a static vector, so they still exist while the caller uses the
    // returned reference. The next call overwrites the vector, so each result has to be used
    // before DefaultOf is called again.
    static std::vector<CLI::Option> keep;
    keep = interface.GroupOptions(group);
    for (const auto& option : keep)
        if (option.ToJson().at("id") == id) return option.ToJson().at("defaultValue");
    throw std::runtime_error("no option " + id);
}

}  // namespace

TEST(Interfaces, GroupsInOrderAndProgramDifferences)
{
    const auto guided = CreateGuidedInterface();
    const auto plain = CreatePlainInterface();
    // Both programs must expose the same eight groups in the same order.
    const std::vector<std::string> groups{"Options",
                                          "General Options",
                                          "Barcode Options",
                                          "Data Filtering Options",
                                          "Coarse Clustering Options",
                                          "Fine Phasing Options",
                                          "Post-Processing Options",
                                          "Result Options"};
    EXPECT_EQ(guided.OptionGroupNames(), groups);
    EXPECT_EQ(plain.OptionGroupNames(), groups);

    EXPECT_EQ(GroupIds(guided, "Data Filtering Options"),
              (std::vector<std::string>{"min_length", "max_length", "min_read_score", "min_snr",
                                        "min_guide_score", "min_guide_span", "whitelist"}));
    // The plain program adds cluster_guide between min_snr and min_guide_score, with short flag g.
    // The guided program registers neither that option nor the g flag.
    EXPECT_EQ(GroupIds(plain, "Data Filtering Options"),
              (std::vector<std::string>{"min_length", "max_length", "min_read_score", "min_snr",
                                        "cluster_guide", "min_guide_score", "min_guide_span",
                                        "whitelist"}));
    EXPECT_FALSE(guided.HasOptionRegistered("clusterGuide"));
    EXPECT_FALSE(guided.HasOptionRegistered("g"));
    EXPECT_TRUE(plain.HasOptionRegistered("g"));

    EXPECT_EQ(GroupIds(guided, "Fine Phasing Options"),
              (std::vector<std::string>{"ignore_ends", "max_phasing_reads", "min_q_score",
                                        "min_prevalence", "min_split_reads", "min_split_fraction",
                                        "min_split_score", "min_z_score", "phasing",
                                        "no_phasing"}));
    // Lists the plain program's clustering group, including the
    // do_cluster/clustering/no_clustering switch options, in registration order.
    EXPECT_EQ(GroupIds(plain, "Coarse Clustering Options"),
              (std::vector<std::string>{"max_reads", "max_clustering_reads",
                                        "full_length_preference", "full_length_clustering",
                                        "cluster_inflation", "cluster_loop_weight", "skip_rate",
                                        "min_cluster_size", "do_cluster", "clustering",
                                        "no_clustering"}));

    // The two programs share option ids but not every default: max_reads is 1000 guided and 2000
    // plain.
    EXPECT_EQ(DefaultOf(guided, "Coarse Clustering Options", "max_reads"), 1000);
    EXPECT_EQ(DefaultOf(plain, "Coarse Clustering Options", "max_reads"), 2000);
    // These dumps are the double images of float values, for example 0.95f widens to
    // 0.949999988079071. The defaults are therefore stored as float, and the expected text changes
    // if they become double.
    EXPECT_EQ(DefaultOf(plain, "Post-Processing Options", "min_predicted_accuracy").dump(),
              "0.949999988079071");
    EXPECT_EQ(DefaultOf(plain, "Fine Phasing Options", "min_prevalence").dump(),
              "0.09000000357627869");
    EXPECT_EQ(DefaultOf(plain, "Coarse Clustering Options", "cluster_loop_weight").dump(),
              "0.0010000000474974513");
    // Option defaults can be strings: "None" for whitelist and an empty string for log_file.
    EXPECT_EQ(DefaultOf(plain, "Data Filtering Options", "whitelist"), "None");
    EXPECT_EQ(DefaultOf(plain, "Result Options", "log_file"), "");

    // The guided program takes two positional arguments with GUIDE first. The plain program takes
    // only INPUT.
    ASSERT_EQ(guided.RegisteredPositionalArgs().size(), 2u);
    EXPECT_EQ(guided.RegisteredPositionalArgs()[0].syntax, "GUIDE");
    ASSERT_EQ(plain.RegisteredPositionalArgs().size(), 1u);
    EXPECT_EQ(plain.RegisteredPositionalArgs()[0].syntax, "INPUT");

    EXPECT_EQ(guided.ApplicationName(), "tarselgc");
    EXPECT_EQ(plain.ApplicationName(), "tarsel");
    EXPECT_EQ(guided.AlternativeToolContractName(), "qrtarsel_gc");
    EXPECT_EQ(plain.AlternativeToolContractName(), "qrtarsel");
    EXPECT_EQ(guided.ApplicationVersion(), plain.ApplicationVersion());
    // Both programs report the same version string. It starts with the qrtarsel version and
    // commit, followed by a mirelle section.
    EXPECT_EQ(guided.ApplicationVersion().rfind("qrtarsel 2.4.2 (commit ", 0), 0u);
    EXPECT_NE(guided.ApplicationVersion().find(") | mirelle 3.0.0 (commit "), std::string::npos);
}

TEST(Interfaces, ToolContracts)
{
    const auto guided = CreateGuidedInterface().ToolContractConfig().task;
    const auto plain = CreatePlainInterface().ToolContractConfig().task;
    // The contracts differ by two options. min_guide_score appears only in the guided one,
    // locus_report_file is in the plain one, and no_phasing is absent from the plain contract.
    EXPECT_EQ(guided.options.size(), 38u);
    EXPECT_EQ(plain.options.size(), 36u);
    EXPECT_EQ(guided.options.count("min_guide_score"), 1u);
    EXPECT_EQ(plain.options.count("min_guide_score"), 0u);
    EXPECT_EQ(plain.options.count("locus_report_file"), 1u);
    EXPECT_EQ(plain.options.count("no_phasing"), 0u);
    EXPECT_EQ(plain.options.at("clustering"), "Clustering");
    // Settings shared by both contracts: eight processors, distributed, standard task, and no
    // input file options.
    for (const auto* task : {&guided, &plain}) {
        EXPECT_EQ(task->nproc, 8);
        EXPECT_TRUE(task->isDistributed);
        EXPECT_EQ(task->taskType, CLI::ToolContract::TaskKind::STANDARD);
        EXPECT_TRUE(task->inputFileOptions.empty());
    }
    EXPECT_EQ(guided.taskId, "qrtarsel.tasks.tarselgc");
    EXPECT_EQ(plain.taskId, "qrtarsel.tasks.tarsel");
    ASSERT_EQ(guided.inputTypes.size(), 2u);
    EXPECT_EQ(guided.inputTypes[0].id, "reference_set");
    ASSERT_EQ(plain.inputTypes.size(), 1u);
    EXPECT_EQ(plain.inputTypes[0].id, "subread_set");
    // The guided contract has one more output than the plain one. Its index 4 is
    // locus_report_file, while the plain contract has no index 4 and puts report_file at index 2.
    EXPECT_EQ(guided.outputTypes.size(), 5u);
    EXPECT_EQ(plain.outputTypes.size(), 4u);
    EXPECT_EQ(guided.outputFileOptions.at(4), "locus_report_file");
    EXPECT_EQ(plain.outputFileOptions.count(4), 0u);
    EXPECT_EQ(plain.outputFileOptions.at(2), "report_file");
}

TEST(ThreadCount, RuleForAMaximumOfEight)
{
    // Rule with a maximum of 8. A positive request is capped at 8 (16 becomes 8). Zero means all
    // 8. A negative n means 8 + n floored at 1, so -1 gives 7, -8 gives 0 raised to 1, and
    // INT32_MIN also ends at 1.
    const std::vector<std::pair<int32_t, int32_t>> cases{
        {3, 3}, {8, 8}, {16, 8}, {100, 8}, {0, 8}, {-1, 7}, {-2, 6}, {-7, 1}, {-8, 1}, {-20, 1},
        {INT32_MIN, 1}};
    for (const auto& [requested, expected] : cases)
        EXPECT_EQ(detail::ThreadCountFor(requested, 8), expected) << requested;
}

TEST(ThreadCount, MaximumIsReadOnce)
{
    // The maximum behind EffectiveThreadCount(0) is taken once, so a later SetThreadCount(1) must
    // not change it.
    const int32_t all = EffectiveThreadCount(0);
    SetThreadCount(1);
    EXPECT_EQ(EffectiveThreadCount(0), all);
    // Restores the count for the tests that run after this one, before checking that zero is
    // rejected.
    SetThreadCount(all);
    EXPECT_THROW(SetThreadCount(0), std::invalid_argument);
}

TEST(ThreadCount, NumThreadsFromCommandLineAndContract)
{
    const auto interface = CreatePlainInterface();
    EXPECT_EQ(NumThreads(TarselTest::Parse(interface, {"-n", "1", "in.bam"})), 1);
    // Without -n the thread count is EffectiveThreadCount(-1), one below the maximum by the rule
    // above.
    EXPECT_EQ(NumThreads(TarselTest::Parse(interface, {"in.bam"})), EffectiveThreadCount(-1));

    CLI::Results fromContract{interface};
    // When the results come from a tool contract, NumProcessors wins over the stored num_threads
    // of 1. It is not capped, so 1000 stays 1000, and 0 throws.
    fromContract.IsFromRTC(true).NumProcessors(4).StoreValue("num_threads", 1);
    EXPECT_EQ(NumThreads(fromContract), 4);
    fromContract.NumProcessors(1000);
    EXPECT_EQ(NumThreads(fromContract), 1000);
    fromContract.NumProcessors(0);
    EXPECT_THROW(NumThreads(fromContract), std::invalid_argument);
}

TEST(PhasingSettings, DefaultsAndSwitches)
{
    const auto interface = CreateGuidedInterface();
    // Default parse of the guided program with a guide and an input and no other flags.
    const PhasingSettings s{TarselTest::Parse(interface, {"guide.fasta", "in.bam"})};
    EXPECT_TRUE(s.Phasing);
    EXPECT_EQ(s.IgnoreEnds, 0u);
    EXPECT_EQ(s.MaxHaplotypes, 4u);
    EXPECT_EQ(s.MaxPhasingReads, 500u);
    EXPECT_EQ(s.MinQScore, 20.0f);
    EXPECT_EQ(s.MinPrevalence, 0.09f);
    EXPECT_EQ(s.MinSplitReads, 20u);
    EXPECT_EQ(s.MinSplitFraction, 0.1f);
    EXPECT_EQ(s.MinSplitScore, 500.0f);
    EXPECT_EQ(s.MinZScore, -10.0f);
    EXPECT_EQ(s.RngSeed, 42);
    // The integrator's MinZScore follows the phasing MinZScore of -10, and its ScoreDiff defaults
    // to 12.5.
    EXPECT_EQ(s.IntegratorConfig.MinZScore, -10.0);
    EXPECT_EQ(s.IntegratorConfig.ScoreDiff, 12.5);

    // Phasing can be turned off by the --noPhasing flag or by storing false under the positive key
    // "phasing".
    EXPECT_FALSE(PhasingSettings{TarselTest::Parse(interface, {"--noPhasing", "g", "i"})}.Phasing);
    CLI::Results off = TarselTest::Parse(interface, {"g", "i"});
    off.StoreValue("phasing", false);
    EXPECT_FALSE(PhasingSettings{off}.Phasing);
}

TEST(BarcodePair, NamesAndLabels)
{
    // Name joins forward and reverse with "--", while ForwardName holds the forward side alone.
    const BarcodePair zero{0, 0};
    EXPECT_EQ(zero.ForwardName, "0");
    EXPECT_EQ(zero.Name, "0--0");
    EXPECT_EQ(zero.Label, "0--0");

    // If either side is negative, Label becomes "0" even though Name still shows both numbers.
    EXPECT_EQ(BarcodePair(-1, 5).Name, "-1--5");
    EXPECT_EQ(BarcodePair(-1, 5).Label, "0");
    EXPECT_EQ(BarcodePair(5, -1).Label, "0");
    EXPECT_EQ(BarcodePair(std::make_pair<int16_t, int16_t>(3, 5)).Name, "3--5");

    const BarcodeNames names{{0, "lbc1"}, {1, "lbc2"}};
    // With a name map, Name uses the names, but Label keeps the numbers (0--1).
    const BarcodePair named{0, 1, names};
    EXPECT_EQ(named.Name, "lbc1--lbc2");
    EXPECT_EQ(named.Label, "0--1");

    EXPECT_EQ(BarcodePair(0, 0, BarcodeNames{{0, ""}}).Name, "0");

    try {
        // A number missing from the map throws. The message names the forward barcode, 2, which is
        // the first side looked up.
        BarcodePair(2, 7, names);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid barcode (2) not found in barcode reference");
    }

    // A default pair is -1/-1, and both its Name and Label are "0".
    const BarcodePair none;
    EXPECT_EQ(none.Forward, -1);
    EXPECT_EQ(none.Reverse, -1);
    EXPECT_EQ(none.Name, "0");
    EXPECT_EQ(none.Label, "0");

    BarcodePair renamed{0, 1};
    // Applying names afterwards gives the same Name as passing them to the constructor.
    renamed.ApplyNames(names);
    EXPECT_EQ(renamed.Name, "lbc1--lbc2");
}

TEST(BarcodePair, OrderingUsesNumbersOnly)
{
    // Ordering ignores names: the named and unnamed (1,0) pairs compare equal, so the set keeps
    // only the first one inserted, the named "b--a".
    std::set<BarcodePair> pairs;
    pairs.insert(BarcodePair(1, 0, BarcodeNames{{0, "a"}, {1, "b"}}));
    pairs.insert(BarcodePair(1, 0));
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs.begin()->Name, "b--a");
    // Forward is compared first, so (0,9) < (1,0), and -1 sorts before 0.
    EXPECT_TRUE(BarcodePair(0, 9) < BarcodePair(1, 0));
    EXPECT_TRUE(BarcodePair(-1, 0) < BarcodePair(0, 0));
}

TEST(ConsensusResult, FastaNameAndPredictedAccuracy)
{
    ConsensusResult r;
    r.BarcodeName = "bc1--bc2";
    r.CoarseCluster = 3;
    r.Phase = 1;
    r.NumReads = 57;
    // FASTA names follow Barcode<name>_Cluster<n>_Phase<n>_NumReads<n> with no separator after
    // each prefix.
    EXPECT_EQ(ConsensusResult::FastaName(r), "Barcodebc1--bc2_Cluster3_Phase1_NumReads57");
    r.BarcodeName = "0";
    r.CoarseCluster = 0;
    r.Phase = 0;
    r.NumReads = 120;
    EXPECT_EQ(ConsensusResult::FastaName(r), "Barcode0_Cluster0_Phase0_NumReads120");

    // The qualities are averaged as error probabilities, not as Phred values. For {10, 30} the
    // errors are 0.1 and 0.001, their mean is 0.0505, and the accuracy is 0.9495. An empty list
    // yields NaN.
    EXPECT_NEAR(PredictedAccuracyOf({30, 30, 30}), 0.999, 1e-12);
    EXPECT_NEAR(PredictedAccuracyOf({20, 20}), 0.99, 1e-12);
    EXPECT_NEAR(PredictedAccuracyOf({10, 30}), 0.9495, 1e-12);
    EXPECT_TRUE(std::isnan(PredictedAccuracyOf({})));
}
