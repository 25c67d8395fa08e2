#include <quorin/bam/dataset/DataSetDocument.h>
#include <quorin/bam/file/FastaReader.h>
#include <quorin/cli/Parser.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "readsets/Barcodes.h"
#include "readsets/ComplexDataSet.h"
#include "run/Options.h"
#include "Probe.h"
#include "readsets/RandomNumberGenerator.h"
#include "readsets/ReferenceGuidedDataSet.h"
#include "readsets/ReferenceSet.h"

using namespace Quorin;
using namespace Quorin::Tarsel;

namespace {

// The probe's own flags, taken out before the rest is parsed as a command
// line of the plain program (whose positional argument is INPUT).
struct ReadSetArgs
{
    bool fast = false;
    std::optional<BarcodePair> barcodes;
    std::string guide;
    std::string names;
    std::vector<std::string> rest;
};

ReadSetArgs SplitArgs(const Probe::Args& args)
{
    ReadSetArgs out;
    out.rest.push_back("tarsel");
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--fast") {
            out.fast = true;
        } else if (a == "--pair" && hasValue) {
            const std::vector<std::string> parts = SplitByPattern(args[++i], "--");
            if (parts.size() != 2) throw std::runtime_error("--pair takes F--R");
            out.barcodes = BarcodePair{static_cast<int16_t>(std::stoi(parts[0])),
                                       static_cast<int16_t>(std::stoi(parts[1]))};
        } else if (a == "--guide" && hasValue) {
            out.guide = args[++i];
        } else if (a == "--names" && hasValue) {
            out.names = args[++i];
        } else {
            out.rest.push_back(a);
        }
    }
    return out;
}

CLI::Results ParsePlain(const std::vector<std::string>& commandLine)
{
    const CLI::Interface interface = CreatePlainInterface();
    CLI::Parser parser{interface};
    return parser.Parse(commandLine);
}

// The parsed options and the one INPUT; std::runtime_error with the usage
// line otherwise.
std::pair<CLI::Results, std::string> ResultsAndInput(const ReadSetArgs& parsed,
                                                     const std::string& usage)
{
    CLI::Results results = ParsePlain(parsed.rest);
    const auto positional = results.PositionalArguments();
    if (positional.size() != 1) throw std::runtime_error("usage: " + usage);
    return {std::move(results), positional[0]};
}

}  // namespace

// Fills the read set of one sample and lists its sub-sets and stored reads:
// "subset NAME SIZE PASSED", then per read its id, length, accuracy, context
// flags, lowest SNR and chemistry.
static int ReadSetFillCommand(const Probe::Args& args)
{
    const ReadSetArgs parsed = SplitArgs(args);
    const auto [results, input] = ResultsAndInput(parsed, "readset-fill INPUT [options]");
    const BAM::DataSetDocument document{input};
    const uint64_t maxReads = results["max_reads"].get<uint64_t>();
    std::unique_ptr<ComplexDataSet> set;
    if (parsed.guide.empty())
        set = std::make_unique<ComplexDataSet>(results, maxReads, parsed.barcodes);
    else
        set = std::make_unique<ReferenceGuidedDataSet>(
            results, maxReads, std::make_shared<ReferenceSet>(results, parsed.guide),
            parsed.barcodes);
    set->Fill(document, parsed.fast);
    for (size_t k = 0; k < set->NumSubsets(); ++k) {
        const DataSet& subset = set->Subset(k);
        std::cout << "subset " << subset.Name() << ' ' << subset.Size() << ' '
                  << subset.PassedReadIds().size() << '\n';
        for (size_t i = 0; i < subset.Size(); ++i) {
            const ConstReadView row = subset.GetRead(i);
            const double lowest =
                std::min(std::min(row.Snr.A, row.Snr.C), std::min(row.Snr.G, row.Snr.T));
            std::cout << row.Id << '\t' << row.Sequence.size() << '\t' << row.Accuracy << '\t'
                      << int{row.ContextFlags} << '\t' << lowest << '\t' << row.Chemistry << '\n';
        }
    }
    return 0;
}
PROBE_COMMAND("readset-fill",
              "INPUT [--fast] [--pair F--R] [--guide GUIDE] [PLAIN PROGRAM OPTIONS...]",
              ReadSetFillCommand);

// The guide sequence and group of every record of a FASTA file of reads:
// "NAME SEQUENCE_INDEX GROUP_INDEX" (-1 for none).
PROBE_COMMAND("guide-assign", "GUIDE READS.fasta [PLAIN PROGRAM OPTIONS...]",
              [](const Probe::Args& args) {
                  if (args.size() < 2) {
                      std::cerr << "usage: guide-assign GUIDE READS.fasta [options]\n";
                      return 1;
                  }
                  std::vector<std::string> commandLine{"tarsel"};
                  commandLine.insert(commandLine.end(), args.begin() + 2, args.end());
                  const ReferenceSet reference(ParsePlain(commandLine), args[0]);
                  for (const BAM::FastaSequence& read : BAM::FastaReader::ReadAllRecords(args[1]))
                      std::cout << read.Name() << '\t' << reference.FindSequence(read.Bases())
                                << '\t' << reference.FindGroup(read.Bases()) << '\n';
                  return 0;
              });

// The barcode pairs a run analyses, "NAME LABEL" per pair, "none" for
// unbarcoded data; --names takes the barcode names from a FASTA file.
static int BarcodePairsCommand(const Probe::Args& args)
{
    const ReadSetArgs parsed = SplitArgs(args);
    const auto [results, input] = ResultsAndInput(parsed, "barcode-pairs INPUT [options]");
    const BAM::DataSetDocument document{input};
    std::optional<BarcodeNames> names;
    if (!parsed.names.empty()) names = ReadBarcodeNames(parsed.names);
    const auto pairs = GetBarcodePairs(results, document, parsed.fast, names);
    if (!pairs) {
        std::cout << "none\n";
        return 0;
    }
    for (const BarcodePair& pair : *pairs)
        std::cout << pair.Name << '\t' << pair.Label << '\n';
    return 0;
}
PROBE_COMMAND("barcode-pairs", "INPUT [--fast] [--names BARCODES.fasta] [PLAIN PROGRAM OPTIONS...]",
              BarcodePairsCommand);

// COUNT draws of NextBelow(BOUND) from a generator seeded with SEED.
PROBE_COMMAND("rng", "SEED BOUND COUNT", [](const Probe::Args& args) {
    if (args.size() != 3) {
        std::cerr << "usage: rng SEED BOUND COUNT\n";
        return 1;
    }
    RandomNumberGenerator rng{static_cast<uint32_t>(std::stoul(args[0]))};
    const uint32_t bound = static_cast<uint32_t>(std::stoul(args[1]));
    for (unsigned long i = 0, n = std::stoul(args[2]); i < n; ++i)
        std::cout << rng.NextBelow(bound) << '\n';
    return 0;
});
