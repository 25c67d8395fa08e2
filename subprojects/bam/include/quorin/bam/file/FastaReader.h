#pragma once

#include <memory>
#include <string>
#include <vector>

#include "quorin/bam/file/FastaSequence.h"

namespace Quorin {
namespace BAM {

namespace internal {
class FastaReaderPrivate;
}

/// Reads the records of one FASTA file in file order, one record ahead.
/// Every '>' line starts a record, even one with an empty name and no bases,
/// so record positions are kept. Blank lines before the first header are
/// skipped; text before the first header forms a record with an empty name.
/// Sequence characters are taken as they stand, white space removed.
class FastaReader
{
public:
    /// Throws std::runtime_error "FastaReader - could not open <name> for
    /// reading".
    explicit FastaReader(const std::string& filename);
    FastaReader(const FastaReader&) = delete;
    FastaReader& operator=(const FastaReader&) = delete;
    ~FastaReader();

    /// Hands out the next record and returns true, or returns false (leaving
    /// `record` alone) when none is left. A read error ends the file like its
    /// end does.
    bool FetchNext(FastaSequence& record);

    /// All records of a file, in file order.
    static std::vector<FastaSequence> ReadAllRecords(const std::string& filename);

private:
    std::unique_ptr<internal::FastaReaderPrivate> d_;
};

}  // namespace BAM
}  // namespace Quorin
