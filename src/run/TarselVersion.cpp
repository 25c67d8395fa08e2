/*
 * Supplies the version string, the version triple, the build's commit id and the change log. The
 * change log is the build-time text with each ';' replaced by a line end. It is empty when
 * TARSEL_CHANGELOG is not defined.
 */
#include "TarselVersion.h"

#include <algorithm>

#include "BuildInfo.h"

#ifndef TARSEL_CHANGELOG
#define TARSEL_CHANGELOG ""
#endif

namespace Quorin {
namespace Tarsel {

std::string TarselVersion() { return "2.4.2"; }

std::tuple<int32_t, int32_t, int32_t> TarselVersionTriple() { return {2, 4, 2}; }

std::string TarselCommitId() { return ::Tarsel::BuildInfo::GitCommit(); }

std::string TarselChangelog()
{
    std::string text = TARSEL_CHANGELOG;
    std::replace(text.begin(), text.end(), ';', '\n');
    return text;
}

}  // namespace Tarsel
}  // namespace Quorin
