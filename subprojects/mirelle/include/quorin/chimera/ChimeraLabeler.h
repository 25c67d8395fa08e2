#pragma once

// Labels the consensus sequences of one sample as chimeras, in order of
// decreasing abundance. Each sequence is cut into ChunkCount equal chunks;
// every chunk proposes the kept parent (in either orientation) that aligns
// best to it. With two or more proposals, the proposed parents are aligned to
// the whole sequence, and every pair of them and every cross-over column is
// scored by the votes of the columns where the sequence agrees with one parent
// and not the other. A sequence scoring above ScoreThreshold is chimeric;
// every other sequence becomes a parent of the sequences after it.

#include <quorin/chimera/ChimeraLabel.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Quorin {
namespace Consensus {

// A plain aggregate: its owner fills the settings, e.g.
// ChimeraLabeler{threshold, 100, 4, false}. One thread at a time.
struct ChimeraLabeler
{
    double ScoreThreshold = 1.0;   // chimeric when the score is strictly above
    uint64_t AbundanceLimit = 100;  // more abundant sequences are assumed real
    uint64_t ChunkCount = 4;        // chunks that propose parents; at least 1
    bool Verbose = false;           // also print every decision to standard output

    std::vector<std::string> ParentIds{};
    // Two slots per parent: 2p holds the sequence of ParentIds[p], 2p + 1 its
    // reverse complement.
    std::vector<std::string> ParentSequences{};
    // Smallest abundance among the kept parents.
    uint64_t LastAbundance = std::numeric_limits<uint64_t>::max();

    // Labels one sequence and keeps it as a parent unless it is chimeric.
    // Throws std::runtime_error "Sequences analyzed out of order!" for an
    // abundance above LastAbundance (nothing changes then), and
    // std::invalid_argument when ChunkCount is 0 and chunks are needed.
    ChimeraLabel LabelChimera(const std::string& id, const std::string& sequence,
                              uint64_t abundance);

    // Keeps a sequence as a possible parent. Throws std::invalid_argument for
    // a letter without a complement, before anything is kept.
    void AddParent(const std::string& id, const std::string& sequence, uint64_t abundance);

    // Gapped rows of one common length: row 0 is the sequence, row i + 1 the
    // better orientation of proposed slot i aligned to it, with insertions
    // against the sequence padded to the same width in every row. Throws
    // std::out_of_range for a slot beyond ParentSequences.
    std::vector<std::string> AlignToParents(const std::string& sequence,
                                            const std::vector<size_t>& proposed) const;

    // The best-scoring pair of proposed slots and cross-over for the sequence;
    // IsChimera is left false. Fewer than two proposals give ChimeraLabel(id).
    ChimeraLabel ScoreChimera(const std::string& id, const std::string& sequence,
                              const std::vector<size_t>& proposed) const;
};

}  // namespace Consensus
}  // namespace Quorin
