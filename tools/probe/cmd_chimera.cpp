#include "Probe.h"

#include <quorin/align/LocalAlignment.h>
#include <quorin/chimera/ChimeraLabeler.h>

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace Quorin::Consensus;

namespace {

// Local alignment of QUERY against TARGET with the default scoring.
int LocalAlign(const Probe::Args& args)
{
    if (args.size() != 2) {
        std::cerr << "usage: tarsel-probe local-align TARGET QUERY\n";
        return 1;
    }
    const LocalAlignHit hit = AlignLocally(args[0], args[1], LocalAlignScoring::Default());
    std::cout << "score " << hit.Score << '\n'
              << "target " << hit.TargetBegin << ' ' << hit.TargetEnd << '\n'
              << "query " << hit.QueryBegin << ' ' << hit.QueryEnd << '\n'
              << "cigar " << hit.CigarText << '\n';
    return 0;
}

// Labels the sequences of standard input, one "NAME ABUNDANCE SEQUENCE" per
// line, in the order given, with the driver's settings (threshold 1.0,
// abundance limit 100, 4 chunks). Prints per sequence:
//   NAME CHIMERIC(0|1) PARENT_A PARENT_B CROSSOVER SCORE
int LabelChimeras(const Probe::Args& args)
{
    if (!args.empty()) {
        std::cerr << "usage: tarsel-probe chimera < LINES OF 'NAME ABUNDANCE SEQUENCE'\n";
        return 1;
    }
    ChimeraLabeler labeler{1.0, 100, 4, false};
    std::string line;
    for (size_t lineNumber = 1; std::getline(std::cin, line); ++lineNumber) {
        std::istringstream fields{line};
        std::string name, abundance, sequence, extra;
        if (!(fields >> name)) continue;  // blank line
        if (!(fields >> abundance >> sequence) || (fields >> extra) ||
            abundance.find_first_not_of("0123456789") != std::string::npos)
            throw std::invalid_argument{"line " + std::to_string(lineNumber) +
                                        ": expected 'NAME ABUNDANCE SEQUENCE'"};
        const ChimeraLabel label = labeler.LabelChimera(name, sequence, std::stoull(abundance));
        std::cout << label.SequenceId << ' ' << (label.IsChimera ? 1 : 0) << ' '
                  << label.ParentSequenceA << ' ' << label.ParentSequenceB << ' '
                  << label.CrossoverPosition << ' ' << label.ChimeraScore << '\n';
    }
    return 0;
}

}  // namespace

PROBE_COMMAND("local-align", "TARGET QUERY", LocalAlign);
PROBE_COMMAND("chimera", "< LINES OF 'NAME ABUNDANCE SEQUENCE'", LabelChimeras);
