#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <quorin/consensus/AlignSetup.h>
#include <quorin/consensus/AlignedPair.h>

namespace Quorin {
namespace Consensus {

// Full-matrix alignment in GLOBAL or SEMIGLOBAL mode (LOCAL throws
// std::invalid_argument). Ties in the traceback prefer the diagonal, then
// the insertion. `score`, when given, receives the last cell of the matrix.
// Needs (|target| + 1) x (|query| + 1) cells: meant for short texts.
std::unique_ptr<AlignedPair> Align(const std::string& target, const std::string& query,
                                   int32_t* score, const AlignSetup& setup);
std::unique_ptr<AlignedPair> Align(const std::string& target, const std::string& query,
                                   const AlignSetup& setup = AlignSetup::Default());

// Global alignment in memory linear in the target length, always under
// LinearSpaceSetup(); the setup argument does not change the result.
std::unique_ptr<AlignedPair> AlignInLinearSpace(const std::string& target,
                                                const std::string& query,
                                                const AlignSetup& setup = LinearSpaceSetup());
std::unique_ptr<AlignedPair> AlignInLinearSpace(const std::string& target,
                                                const std::string& query, int32_t* score,
                                                const AlignSetup& setup = LinearSpaceSetup());

// Rebuilds the gapped texts from a transcript; null when the transcript does
// not fit the two texts (wrong letter, an 'M' over different bytes, an 'R'
// over equal ones, or a length that does not match).
std::unique_ptr<AlignedPair> AlignmentFromTranscript(const std::string& transcript,
                                                     const std::string& target,
                                                     const std::string& query);

}  // namespace Consensus
}  // namespace Quorin
