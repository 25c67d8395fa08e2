#include "Probe.h"

#include <quorin/align/LocalAlignment.h>

#include <iostream>

using namespace Quorin::Consensus;

// Local alignment of QUERY against TARGET with the default scoring.
PROBE_COMMAND("local-align", "TARGET QUERY", [](const Probe::Args& args) {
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
});
