#pragma once

#include <cstddef>
#include <cstdint>

#include <quorin/cli/Results.h>
#include <quorin/consensus/IntegratorSettings.h>

namespace Quorin {
namespace Tarsel {

using Consensus::IntegratorSettings;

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
    // Heap bytes the phases' matrices may hold together before the phases
    // not being worked on give theirs back (to be filled again, to the
    // same bits, when their turn comes). Costs time, never changes results.
    size_t MatrixBudget = 640 * (size_t{1} << 20);

    explicit PhasingSettings(const CLI::Results& results);
};

}  // namespace Tarsel
}  // namespace Quorin
