/*
 * Adds a "phase" probe command that runs the plain program's clustering and phasing on reads from
 * a FASTA file. Every argument except --chemistry is parsed as the plain program's command line.
 * The reads become a DataSet, are grouped by GeneCluster, refined by PoaCluster, and each refined
 * cluster is phased by FinePhaser using settings from the same parsed options.
 */
#include <quorin/bam/file/FastaReader.h>
#include <quorin/cli/Parser.h>

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "readsets/DataSet.h"
#include "phasing/FinePhaser.h"
#include "clustering/GeneCluster.h"
#include "run/Options.h"
#include "phasing/PhasingSettings.h"
#include "clustering/PoaCluster.h"
#include "Probe.h"
#include "readsets/RandomNumberGenerator.h"

using namespace Quorin;
using namespace Quorin::Tarsel;

namespace {

// Every FASTA record is one full-length subread of its own ZMW (hole numbers
// from 1), with the given chemistry, SNR 10 in every channel and pulse codes
// of 10, which base-only models ignore.
DataSet ReadSetOfFasta(const CLI::Results& results, const std::string& path,
               const std::string& chemistry)
{
    const auto records = BAM::FastaReader::ReadAllRecords(path);
    DataSet set{results, records.size(), std::nullopt};
    // Seed 1 makes repeated runs on the same file build the same read set.
    RandomNumberGenerator rng{1};
    const auto movie = std::make_shared<const std::string>("probe");
    for (size_t i = 0; i < records.size(); ++i) {
const std::string& seq = records[i].Bases();
const std::vector<uint8_t> codes(seq.size(), 10);
// Each read id covers the whole sequence, [0, length). The record index plus one serves as the
// hole number and as the last argument.
set.AddRead(Data::ReadId{movie, i + 1, {0, seq.size()}}, seq, codes, codes, 0.9f, 0x3,
            Data::SNR(10, 10, 10, 10), chemistry, rng, i + 1);
    }
    return set;
}

int Phase(const Probe::Args& args)
{
    // "tarsel" takes the program-name slot, so the parser sees the probe's arguments as the plain
    // program's own.
    std::vector<std::string> commandLine{"tarsel"};
    std::string chemistry = "K1-R1";
    for (size_t i = 0; i < args.size(); ++i) {
        // A trailing --chemistry with no value is not consumed here; it is passed on to the plain
        // program's parser instead.
        if (args[i] == "--chemistry" && i + 1 < args.size())
            chemistry = args[++i];
        else
            commandLine.push_back(args[i]);
    }
    const CLI::Interface interface = CreatePlainInterface();
    const CLI::Results results = CLI::Parser{interface}.Parse(commandLine);
    const auto positional = results.PositionalArguments();
    // The plain parser must leave exactly one positional argument, the FASTA path.
    if (positional.size() != 1)
        throw std::runtime_error("usage: phase READS.fasta [--chemistry NAME] [options]");

    const DataSet reads = ReadSetOfFasta(results, positional[0], chemistry);
    const GeneCluster coarse{results, reads};
    const PoaCluster clusters{results, reads, coarse.Clusters, 0};
    const PhasingSettings settings{results};
    // One line per consensus: cluster, phase, reads, converged, sequence.
    for (size_t c = 0; c < clusters.Clusters.size(); ++c)
        for (const auto& result : FinePhaser(reads, clusters.Clusters[c], c, settings))
            std::cout << result.CoarseCluster << '\t' << result.Phase << '\t' << result.NumReads
                      << '\t' << (result.Converged ? 1 : 0) << '\t' << result.Sequence << '\n';
    return 0;
}

}  // namespace

PROBE_COMMAND("phase", "phase READS.fasta [--chemistry NAME] [options of the plain program]",
              Phase);
