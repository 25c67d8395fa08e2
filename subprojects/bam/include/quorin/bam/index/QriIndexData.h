#pragma once

// Read index: takes the records of a BAM file, or its ".qri" sidecar; gives
// the index's columns, one row per record. Built by src/run/ through file/'s
// BamInput; read by filter/ and by src/readsets/.

// The read index of a BAM file in memory: the header fields of its ".qri"
// sidecar and its columns, one row per BAM record in file order.
//
// File layout (a BGZF stream; every value little-endian, no padding):
//   header, 32 bytes: "QRI" 0x01, version (uint32), sections (uint16),
//                     numReads (uint32), 18 reserved zero bytes
//   then, only when numReads is not 0, each section whose bit is set:
//   basic      rgId qStart qEnd holeNumber readQual ctxt_flag fileOffset
//   MAPPED     tId tStart tEnd aStart aEnd revStrand nM nMM mapQV
//   REFERENCE  uint32 count, then count x {tId, beginRow, endRow} (uint32)
//   BARCODE    bc_forward bc_reverse bc_qual
// Each column is one array of numReads elements of the column's type.

#include <cstdint>
#include <string>

#include <quorin/bam/index/BarcodeData.h>
#include <quorin/bam/index/BasicData.h>
#include <quorin/bam/index/MappedData.h>
#include <quorin/bam/index/QriReferenceRanges.h>
#include <quorin/bam/index/QriSectionBits.h>

namespace Quorin {
namespace BAM {

class DataSetDocument;

/// A plain value: the fields are the index. An index is complete when its
/// constructor returns and is only read afterwards.
class QriIndexData
{
public:
    /// Format version 3.0.1: major in bits 16-23, minor 8-15, revision 0-7.
    static constexpr uint32_t CURRENT_VERSION = 0x00030001;

    /// An empty index: version 3.0.1, all three section bits, no rows.
    QriIndexData();

    /// Loads the index file `fileName` (see LoadFromFile).
    explicit QriIndexData(std::string fileName);

    /// The index of a whole dataset (see LoadFromDataSet).
    explicit QriIndexData(const DataSetDocument& dataset);

    /// Replaces version, sections and numReads with those of the file and
    /// fills the sections it carries. The name must end in ".qri" (any case).
    /// Throws std::runtime_error: "unsupported file extension on <name>",
    /// "could not open QRI file: <name>for reading", "expected QRI file, found
    /// unknown format instead", and "QRI index error: ..." for a file that
    /// ends early or cannot be decompressed. Counts in the file are never
    /// trusted for allocation: columns grow by what was actually read.
    void LoadFromFile(const std::string& fileName);

    /// Replaces the index with the indexes of all BAM files of `dataset`, in
    /// resource order, one after another: every row keeps the offset into its
    /// own file, and fileNumber tells the file (0 for the first). A file
    /// without barcode or mapped columns adds the values a record without
    /// barcodes or alignment would have. Sections become MAPPED and BARCODE,
    /// without reference ranges. Throws the errors of opening the BAM files
    /// and of loading each index (a missing index fails with "could not open
    /// QRI file: ..."), and std::runtime_error "QRI index error: ..." for more
    /// than 65536 files or more rows than 32 bits count. The index is
    /// unchanged when it throws.
    void LoadFromDataSet(const DataSetDocument& dataset);

    /// Writes the index to `fileName`, replacing it only when everything was
    /// written: the file appears under its name complete or not at all.
    /// Throws std::runtime_error "could not open QRI file: <name>for
    /// writing", the column-length error of CheckColumnLength for a column
    /// of a written section that disagrees with numReads, and "QRI index
    /// error: ..." when writing fails.
    void SaveToFile(const std::string& fileName) const;

    std::string fileName;  // the file the index was loaded from, if any
    uint32_t version = CURRENT_VERSION;
    uint16_t sections = QriSectionBits::MAPPED | QriSectionBits::REFERENCE | QriSectionBits::BARCODE;
    uint32_t numReads = 0;
    BarcodeData barcodeData;
    MappedData mappedData;
    QriReferenceRanges referenceData;
    BasicData basicData;
};

/// An index loaded from `fileName`, which is not kept in the result.
QriIndexData LoadQriIndexData(const std::string& fileName);

/// Throws std::runtime_error "QRI index error: expected <expected> records in
/// <label> field, but found <actual> instead" when the counts differ.
void CheckColumnLength(const std::string& label, size_t expected, size_t actual);

}  // namespace BAM
}  // namespace Quorin
