#pragma once

// Files: takes the BAM and FASTA files a dataset names; gives them opened and
// checked, and their records in file order through readers and whole-dataset
// queries. Called by dataset/, index/, filter/, src/run/ and src/readsets/.

#include <cstdint>
#include <memory>
#include <string>

#include "quorin/bam/header/BamHeader.h"

namespace Quorin {
namespace BAM {

/// htslib's log level while BAM files are opened; -1 keeps htslib silent.
extern int HtsVerbositySetting;

namespace internal {
class BamInputPrivate;
}

/// One BAM file, opened and checked: it can be read, it is BAM, and it ends
/// with the BGZF end-of-file block. Holds the file name, the header and the
/// virtual offset of the first record; it keeps no file open. Read-only after
/// construction, so it may be read from several threads.
class BamInput
{
public:
    /// Opens and checks the file and reads its header. Throws
    /// std::runtime_error "could not open BAM file: <name>", "expected BAM,
    /// unknown format", "<name> : is missing EOF block\n", "<name> : unknown
    /// error while checking EOF block\n", and the header's parse errors.
    explicit BamInput(std::string filename);

    /// Copies open the other's file again by name (every check runs again).
    BamInput(const BamInput& other);
    BamInput& operator=(const BamInput& other);
    /// A moved-from input may only be destroyed or assigned to.
    BamInput(BamInput&& other) noexcept;
    BamInput& operator=(BamInput&& other) noexcept;
    ~BamInput();

    const std::string& Filename() const;
    const BamHeader& Header() const;
    /// BGZF virtual offset of the first record.
    int64_t FirstRecordOffset() const;
    /// True when the header declares a Quorin BAM version (@HD qr).
    bool IsQuorinBam() const;

    bool HasReference(const std::string& name) const;
    /// Throws std::runtime_error "sequence not found".
    int32_t ReferenceId(const std::string& name) const;
    /// Throws std::out_of_range for an id outside the @SQ list.
    std::string ReferenceName(int32_t id) const;
    /// The @SQ length as a number; throws std::out_of_range for an id outside
    /// the @SQ list and std::invalid_argument for a length that is no number.
    uint32_t ReferenceLength(int32_t id) const;
    uint32_t ReferenceLength(const std::string& name) const;

    /// The read index: the file name + ".qri".
    std::string QriFilename() const;
    bool QriFileExists() const;
    /// True when the read index is at least as new as the BAM file (whole
    /// seconds). Throws std::runtime_error when either cannot be examined.
    bool QriFileIsFresh() const;
    /// Builds the read index (BuildQriIndex at level -1 with 4 threads);
    /// its errors pass through, and no index is left behind after one.
    void CreateQriFile() const;
    void MakeQriFileIfMissing() const;

    /// The standard BAM index: the file name + ".bai".
    std::string BaiFilename() const;
    bool BaiFileExists() const;
    bool BaiFileIsFresh() const;
    /// Builds the standard index with htslib; throws std::runtime_error
    /// "could not build BAI index".
    void CreateBaiFile() const;
    void MakeBaiFileIfMissing() const;

    /// Whether the file ends with the BGZF end-of-file block; false for "-".
    bool HasEofBlock() const;

private:
    const internal::BamInputPrivate& Data() const;

    std::unique_ptr<internal::BamInputPrivate> d_;
};

}  // namespace BAM
}  // namespace Quorin
