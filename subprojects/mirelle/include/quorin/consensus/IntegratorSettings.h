#pragma once

namespace Quorin {
namespace Consensus {

// What every evaluator of an integrator is built with.
struct IntegratorSettings
{
    // Throws std::runtime_error "Score diff must be > 0" for a negative
    // score difference (0 is accepted).
    IntegratorSettings(double minZScore, double scoreDiff);

    double MinZScore;  // handed to each evaluator's z-score test
    double ScoreDiff;  // each recursor's band, as a log-likelihood difference
};

}  // namespace Consensus
}  // namespace Quorin
