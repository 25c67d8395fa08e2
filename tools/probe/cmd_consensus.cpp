/*
 * Registers probe subcommands over the consensus and sequence code: reverse complement, applying
 * mutations to a template, clipping a mutation to a window, and pairwise alignment. Each prints
 * one result line. Bad arguments throw through UsageError, ParseCount, ParseNumber or
 * ParseMutation and leave the command as an exception.
 */
#include "Probe.h"
#include "ProbeSupport.h"

#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/consensus/Align.h>
#include <quorin/consensus/Mutation.h>
#include <quorin/data/Sequence.h>

using Quorin::Consensus::Mutation;
using Probe::ParseCount;
using Probe::ParseMutation;
using Probe::UsageError;

PROBE_COMMAND("rc", "TEXT", [](const Probe::Args& args) {
    Probe::RequireArgs(args, 1, "rc TEXT");
    std::cout << Quorin::Data::ReverseComplement(args[0]) << '\n';
    return 0;
});

PROBE_COMMAND("apply", "TEMPLATE MUT... (D:start:len, I:start:BASES, S:start:BASES)",
              [](const Probe::Args& args) {
                  // Only the template is required, so a call with no mutations is allowed.
                  if (args.empty()) UsageError("apply TEMPLATE MUT...");
                  std::vector<Mutation> muts;
                  // Mutations keep their command-line order, e.g. "apply ACGT S:1:T D:3:1".
                  for (size_t k = 1; k < args.size(); ++k)
                      muts.push_back(ParseMutation(args[k]));
                  std::cout << Quorin::Consensus::ApplyMutationsToString(args[0], muts) << '\n';
                  return 0;
              });

PROBE_COMMAND("window", "MUT START LEN", [](const Probe::Args& args) {
    Probe::RequireArgs(args, 3, "window MUT START LEN");
    const auto clipped = Mutation::Window(ParseMutation(args[0]), ParseCount(args[1], "START"),
                                          ParseCount(args[2], "LEN"));
    // An empty result is printed as "none".
    if (clipped)
        std::cout << *clipped << '\n';
    else
        std::cout << "none\n";
    return 0;
});

PROBE_COMMAND("align", "[--linear] [--scores M,MM,I,D] TARGET QUERY", [](const Probe::Args& args) {
    const std::string usage = "align [--linear] [--scores M,MM,I,D] TARGET QUERY";
    bool linear = false;
    // The run starts from the linear-space setup, and --scores replaces only its scores. With
    // --linear, AlignInLinearSpace takes no setup, so any --scores is ignored.
    Quorin::Consensus::AlignSetup setup = Quorin::Consensus::LinearSpaceSetup();
    std::vector<std::string> texts;
    // Flags may appear anywhere. The other arguments are the texts, target first and then query.
    for (size_t k = 0; k < args.size(); ++k) {
        if (args[k] == "--linear") {
            linear = true;
        } else if (args[k] == "--scores") {
            if (k + 1 >= args.size()) UsageError(usage);
            std::vector<int32_t> v;
            std::string s = args[++k];
            size_t pos = 0;
            // Splits on commas: "2,-1,-2,-2" gives 2, -1, -2 and -2. An empty field, as in
            // "2,,1,1", fails ParseNumber.
            while (true) {
                const size_t comma = s.find(',', pos);
                v.push_back(Probe::ParseNumber<int>(s.substr(pos, comma - pos), "score"));
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
            // The values are passed to AlignScores in the order M, MM, I, D.
            if (v.size() != 4) throw std::invalid_argument("--scores needs four values M,MM,I,D");
            setup.Scores = Quorin::Consensus::AlignScores(v[0], v[1], v[2], v[3]);
        } else {
            texts.push_back(args[k]);
        }
    }
    if (texts.size() != 2) UsageError(usage);
    int32_t score = 0;
    const auto pair = linear ? Quorin::Consensus::AlignInLinearSpace(texts[0], texts[1], &score)
                             : Quorin::Consensus::Align(texts[0], texts[1], &score, setup);
    // Prints the transcript and the score, separated by a space.
    std::cout << pair->Transcript() << ' ' << score << '\n';
    return 0;
});
