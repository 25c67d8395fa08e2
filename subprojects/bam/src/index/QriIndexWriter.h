#pragma once

// Writes the read index of a stream of BAM records without holding its
// columns in memory: every column goes to a temporary file of its own beside
// the index while records arrive, and closing copies the columns into the
// BGZF-compressed index. The index file is written under a temporary name and
// renamed onto its own name only once it is complete.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Quorin {
namespace BAM {

class BamInput;
class BamRecord;

namespace internal {
class QriIndexWriterPrivate;
}

class QriIndexWriter
{
public:
    /// A writer without reference ranges. `compressionLevel` -1 compresses
    /// at level 1; `numThreads` 0 means the hardware's thread count.
    /// Throws std::runtime_error "could not open temp file: <name>".
    QriIndexWriter(const std::string& fileName, int compressionLevel, size_t numThreads);

    /// A writer that keeps the row range of every reference as long as the
    /// records arrive sorted by coordinate, when `numReferenceSequences` is
    /// not 0.
    QriIndexWriter(const std::string& fileName, size_t numReferenceSequences,
                   int compressionLevel, size_t numThreads);

    QriIndexWriter(const QriIndexWriter&) = delete;
    QriIndexWriter& operator=(const QriIndexWriter&) = delete;

    /// Closes the writer when it was not closed (dropping the errors of that
    /// close) and removes the temporary files. A writer destroyed while an
    /// exception unwinds the stack writes no index: its rows may be
    /// incomplete.
    ~QriIndexWriter();

    /// Adds the row of `record`, read at BGZF virtual offset `offset`. Throws
    /// the errors of deriving the row (nothing of the row is added then),
    /// std::out_of_range "map::at" for a reference id the header does not
    /// list, and std::runtime_error when the row counter is full or a
    /// temporary file cannot be written (the writer is unusable after that).
    void AddRecord(const BamRecord& record, int64_t offset);

    /// Writes the index file. Throws std::runtime_error "could not open
    /// output file", "could not rewind temp file<name>", "Non-zero returned
    /// from bgzf_write(). Out of disk space?", and "QRI index error: ..." for
    /// a temporary file that is shorter than the rows added or an index that
    /// cannot be completed; nothing is left under the index name then.
    void Close();

private:
    std::unique_ptr<internal::QriIndexWriterPrivate> d_;
};

/// Writes the read index of `bam` to bam.QriFilename(), reading every record
/// from the first on. Errors reach the caller; after an error no index (old
/// or partial) and no temporary file is left.
void BuildQriIndex(const BamInput& bam, int compressionLevel, size_t numThreads);

}  // namespace BAM
}  // namespace Quorin
