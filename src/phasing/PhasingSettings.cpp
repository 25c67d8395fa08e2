/*
 * Builds the phasing settings from parsed command-line results, deriving the on/off switch and the
 * minimum z-score through the helpers below and fixing MaxHaplotypes at 4.
 */
#include "PhasingSettings.h"

#include <limits>

#include "run/Options.h"

namespace Quorin {
namespace Tarsel {

namespace {

// Phasing is on only when "phasing" is set and "no_phasing" is not, so "no_phasing" wins when both
// are given.
bool PhasingOn(const CLI::Results& results)
{
    if (!results["phasing"].get<bool>()) return false;
    return !results["no_phasing"].get<bool>();
}

float MinZScoreOf(const CLI::Results& results)
{
    const auto& value = results["min_z_score"];
    // An unset "min_z_score" becomes NaN, which then reaches both MinZScore and the integrator
    // configuration.
    if (value.is_null()) return std::numeric_limits<float>::quiet_NaN();
    return value.get<float>();
}

}  // namespace

PhasingSettings::PhasingSettings(const CLI::Results& results)
    : Phasing{PhasingOn(results)}
    , IntegratorConfig{static_cast<double>(MinZScoreOf(results)), 12.5}
    , IgnoreEnds{results["ignore_ends"].get<uint64_t>()}
    , MaxHaplotypes{4}
    , MaxPhasingReads{results["max_phasing_reads"].get<uint64_t>()}
    , MinQScore{results["min_q_score"].get<float>()}
    , MinPrevalence{results["min_prevalence"].get<float>()}
    , MinSplitReads{results["min_split_reads"].get<uint64_t>()}
    , MinSplitFraction{results["min_split_fraction"].get<float>()}
    , MinSplitScore{results["min_split_score"].get<float>()}
    , MinZScore{MinZScoreOf(results)}
    , NumThreads{Tarsel::NumThreads(results)}
    , RngSeed{results["rng_seed"].get<int32_t>()}
{}

}  // namespace Tarsel
}  // namespace Quorin
