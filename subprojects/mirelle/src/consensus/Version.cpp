#include <quorin/consensus/Version.h>

#include <algorithm>

#include <BuildInfo.h>

namespace Quorin {
namespace Consensus {

std::string MirelleVersion() { return "3.0.0"; }

std::tuple<int32_t, int32_t, int32_t> MirelleVersionTriple() { return {3, 0, 0}; }

std::string MirelleCommitId() { return Tarsel::BuildInfo::GitCommit(); }

std::string MirelleChangelog()
{
    // The build fills in no change log; the placeholder stays as it is.
    std::string log = "${MIRELLE_CHANGELOG}";
    std::replace(log.begin(), log.end(), ';', '\n');
    return log;
}

}  // namespace Consensus
}  // namespace Quorin
