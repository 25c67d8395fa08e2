#pragma once

#include <cstdint>

#include <quorin/cli/Results.h>

#if __has_include(<quorin/consensus/IntegratorSettings.h>)
#include <quorin/consensus/IntegratorSettings.h>
#define TARSEL_HAS_INTEGRATOR_SETTINGS 1
#endif

namespace Quorin {
namespace Tarsel {

#ifdef TARSEL_HAS_INTEGRATOR_SETTINGS
using IntegratorSettings = Quorin::Consensus::IntegratorSettings;
#else
// The two settings every phase's integrator and evaluators take.
struct IntegratorSettings
{
    double MinZScore;
    double ScoreDiff;
    IntegratorSettings(double minZScore, double scoreDiff);
};
#endif

// The phasing options, read once per sample and handed to fine phasing.
struct PhasingSettings
{
    bool Phasing;
    IntegratorSettings IntegratorConfig;
    uint64_t IgnoreEnds;
    uint64_t MaxHaplotypes;
    uint64_t MaxPhasingReads;
    float MinQScore;
    float MinPrevalence;
    uint64_t MinSplitReads;
    float MinSplitFraction;
    float MinSplitScore;
    float MinZScore;
    int32_t NumThreads;
    int32_t RngSeed;

    explicit PhasingSettings(const CLI::Results& results);
};

}  // namespace Tarsel
}  // namespace Quorin
