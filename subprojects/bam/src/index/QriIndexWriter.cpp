/*
 * Builds a read index from BAM records one row at a time. QriIndexWriterPrivate opens one
 * temporary column file per field. AddRecord derives a basic, a mapped and a barcode row from each
 * record and appends every value to its column. Close writes the header, then copies the columns,
 * plus the reference ranges while the records stayed sorted, into one BGZF stream. QriIndexWriter
 * forwards to this private part and closes it from its destructor unless an exception is
 * unwinding, and BuildQriIndex drives it over a whole BAM file, unlinking the index name on any
 * error.
 */
#include "QriIndexWriter.h"

#include <climits>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <unistd.h>

#include "quorin/bam/file/BamInput.h"
#include "quorin/bam/file/BamReader.h"
#include "quorin/bam/record/BamRecord.h"
#include "quorin/bam/index/QriIndexData.h"
#include "quorin/bam/index/QriSectionBits.h"

#include "QriFileIo.h"
#include "QriReferenceRangeBuilder.h"
#include "QriRow.h"
#include "QriTempFile.h"

namespace Quorin {
namespace BAM {
namespace internal {

FILE* OpenTempColumnFile(const std::string& indexName, const char* column, std::string& name)
{
    name = indexName + "." + column + ".XXXXXX.tmp";
    const int fd = MakeUniqueFile(name, 4);
    if (fd < 0) throw std::runtime_error{"could not open temp file: " + name};
    FILE* const file = fdopen(fd, "w+b");
    // Once fdopen fails, no FILE owns the descriptor, so it is closed here and the file just
    // created is removed before throwing.
    if (!file) {
        close(fd);
        std::remove(name.c_str());
        throw std::runtime_error{"could not open temp file: " + name};
    }
    return file;
}

class QriIndexWriterPrivate
{
public:
    // The last row number must stay below 0xFFFFFFFF, which marks "no row"
    // in the reference ranges.
    static constexpr uint32_t MAX_ROWS = 0xFFFFFFFE;

    // Columns open in declaration order, rgId first; if one throws, the columns already opened are
    // destroyed and QriTempFile's destructor removes their files. The uncaught-exception count is
    // recorded so the destructor can tell an unwind that began later.
    QriIndexWriterPrivate(const std::string& name, size_t numReferences, bool sorted, int level,
                          size_t threads)
        : rgId{name, "rgId"}
        , qStart{name, "qStart"}
        , qEnd{name, "qEnd"}
        , holeNumber{name, "holeNum"}
        , readQual{name, "rq"}
        , ctxtFlag{name, "ctxt"}
        , fileOffset{name, "offset"}
        , tId{name, "tId"}
        , tStart{name, "tStart"}
        , tEnd{name, "tEnd"}
        , aStart{name, "aStart"}
        , aEnd{name, "aEnd"}
        , revStrand{name, "revStrand"}
        , nM{name, "nm"}
        , nMM{name, "nmm"}
        , mapQV{name, "mapQual"}
        , bcForward{name, "bcForward"}
        , bcReverse{name, "bcReverse"}
        , bcQual{name, "bcQual"}
        , fileName{name}
        , compressionLevel{level}
        , numThreads{threads}
        , uncaughtAtConstruction{std::uncaught_exceptions()}
    {
        // Without a builder Close writes no REFERENCE section.
        if (numReferences != 0 && sorted)
            rangeBuilder = std::make_unique<QriReferenceRangeBuilder>(numReferences);
    }

    void AddRecord(const BamRecord& record, int64_t offset);
    void Close();

    QriTempFile<int32_t> rgId;
    QriTempFile<int32_t> qStart;
    QriTempFile<int32_t> qEnd;
    QriTempFile<int32_t> holeNumber;
    QriTempFile<float> readQual;
    QriTempFile<uint8_t> ctxtFlag;
    QriTempFile<int64_t> fileOffset;
    QriTempFile<int32_t> tId;
    QriTempFile<uint32_t> tStart;
    QriTempFile<uint32_t> tEnd;
    QriTempFile<uint32_t> aStart;
    QriTempFile<uint32_t> aEnd;
    QriTempFile<uint8_t> revStrand;
    QriTempFile<uint32_t> nM;
    QriTempFile<uint32_t> nMM;
    QriTempFile<uint8_t> mapQV;
    QriTempFile<int16_t> bcForward;
    QriTempFile<int16_t> bcReverse;
    QriTempFile<int8_t> bcQual;

    std::unique_ptr<QriReferenceRangeBuilder> rangeBuilder;
    std::string fileName;
    int compressionLevel;
    size_t numThreads;
    // Rows added so far: the row number of the next record and the row count in the header.
    uint32_t currentRow = 0;
    bool isClosed = false;
    bool hasBarcodeData = false;
    bool hasMappedData = false;
    // A temporary file that missed a value no longer lines up with the rows.
    bool failed = false;
    int uncaughtAtConstruction;
};

void QriIndexWriterPrivate::AddRecord(const BamRecord& record, int64_t offset)
{
    if (failed)
        throw std::runtime_error{"QRI index error: writing " + fileName + " failed earlier"};
    // Checked before anything is derived, so a full writer throws without advancing the range
    // builder.
    if (currentRow >= MAX_ROWS)
        throw std::runtime_error{"QRI index error: too many records for one index (at most " +
                                 std::to_string(MAX_ROWS) + ")"};

    // BuildQriIndex refills one BamRecord for every record, so the aligned positions and pulse map
    // cached from the previous record are cleared before deriving.
    record.Impl().RebuildTagOffsets();
    record.ResetCachedPositions();

    // The whole row is derived before anything is written, so a record that
    // cannot be indexed leaves the columns in line.
    const QriBasicRow basic = DeriveBasicRow(record, offset);
    const QriMappedRow mapped = DeriveMappedRow(record);
    const QriBarcodeRow barcode = DeriveBarcodeRow(record, false);
    // This also runs before the writes, so a reference id the builder does not know throws with no
    // column touched. At the first unsorted record the builder is dropped for good.
    if (rangeBuilder && !rangeBuilder->AddRecord(record, currentRow)) rangeBuilder.reset();

    try {
        rgId.Write(basic.rgId);
        qStart.Write(basic.qStart);
        qEnd.Write(basic.qEnd);
        holeNumber.Write(basic.holeNumber);
        readQual.Write(basic.readQual);
        ctxtFlag.Write(basic.ctxtFlag);
        fileOffset.Write(basic.fileOffset);
        tId.Write(mapped.tId);
        tStart.Write(mapped.tStart);
        tEnd.Write(mapped.tEnd);
        aStart.Write(mapped.aStart);
        aEnd.Write(mapped.aEnd);
        revStrand.Write(mapped.revStrand);
        nM.Write(mapped.nM);
        nMM.Write(mapped.nMM);
        mapQV.Write(mapped.mapQV);
        bcForward.Write(barcode.forward);
        bcReverse.Write(barcode.reverse);
        bcQual.Write(barcode.quality);
    } catch (...) {
        // Some columns may already hold this value and others not, so AddRecord and Close refuse
        // the writer from now on.
        failed = true;
        throw;
    }
    // A section is written only if some row needs it: only unmapped records (tId -1) or no
    // barcodes mean no mapped or barcode columns.
    if (mapped.tId >= 0) hasMappedData = true;
    if (barcode.present) hasBarcodeData = true;
    ++currentRow;
}

void QriIndexWriterPrivate::Close()
{
    if (failed)
        throw std::runtime_error{"QRI index error: writing " + fileName + " failed earlier"};

    // The BGZF layer takes the first digit of the mode as the level: -1 gives 1.
    QriOutputFile output{fileName, "wb" + std::to_string(compressionLevel),
                         "could not open output file"};
    BGZF* const bgzf = output.Bgzf();

    // With 0 the hardware count is used; if that is 0 or 1, compression stays single-threaded.
    // bgzf_mt returns non-zero when htslib cannot start its workers.
    const size_t threads = numThreads != 0 ? numThreads : std::thread::hardware_concurrency();
    if (threads > 1 && bgzf_mt(bgzf, static_cast<int>(std::min<size_t>(threads, INT_MAX)), 256) != 0)
        throw std::runtime_error{"QRI index error: could not start compression threads"};

    // Each optional bit is set exactly when its section is copied below, in the order basic,
    // mapped, reference ranges, barcode.
    uint16_t sections = QriSectionBits::BASIC;
    if (hasMappedData) sections |= QriSectionBits::MAPPED;
    if (rangeBuilder) sections |= QriSectionBits::REFERENCE;
    if (hasBarcodeData) sections |= QriSectionBits::BARCODE;
    WriteQriHeader(bgzf, QriIndexData::CURRENT_VERSION, sections, currentRow);

    // Every CopyTo copies exactly this many values and throws if its file holds fewer.
    const uint32_t rows = currentRow;
    rgId.CopyTo(bgzf, rows);
    qStart.CopyTo(bgzf, rows);
    qEnd.CopyTo(bgzf, rows);
    holeNumber.CopyTo(bgzf, rows);
    readQual.CopyTo(bgzf, rows);
    ctxtFlag.CopyTo(bgzf, rows);
    fileOffset.CopyTo(bgzf, rows);
    if (hasMappedData) {
        tId.CopyTo(bgzf, rows);
        tStart.CopyTo(bgzf, rows);
        tEnd.CopyTo(bgzf, rows);
        aStart.CopyTo(bgzf, rows);
        aEnd.CopyTo(bgzf, rows);
        revStrand.CopyTo(bgzf, rows);
        nM.CopyTo(bgzf, rows);
        nMM.CopyTo(bgzf, rows);
        mapQV.CopyTo(bgzf, rows);
    }
    if (rangeBuilder) WriteQriReferenceRanges(bgzf, rangeBuilder->Ranges());
    if (hasBarcodeData) {
        bcForward.CopyTo(bgzf, rows);
        bcReverse.CopyTo(bgzf, rows);
        bcQual.CopyTo(bgzf, rows);
    }
    // isClosed is set only after Commit, so a Close that threw leaves the writer unclosed.
    output.Commit();
    isClosed = true;
}

}  // namespace internal

QriIndexWriter::QriIndexWriter(const std::string& fileName, int compressionLevel, size_t numThreads)
    : d_{std::make_unique<internal::QriIndexWriterPrivate>(fileName, 0, false, compressionLevel,
                                                            numThreads)}
{}

// Sortedness is not the caller's claim: the builder checks the order of the records itself.
QriIndexWriter::QriIndexWriter(const std::string& fileName, size_t numReferenceSequences,
                               int compressionLevel, size_t numThreads)
    : d_{std::make_unique<internal::QriIndexWriterPrivate>(
          fileName, numReferenceSequences, numReferenceSequences != 0, compressionLevel,
          numThreads)}
{}

QriIndexWriter::~QriIndexWriter()
{
    // Rows added before an exception interrupted the caller are not the
    // whole file; such an index must not appear under the index name.
    const bool unwinding = std::uncaught_exceptions() > d_->uncaughtAtConstruction;
    // Comparing with the count at construction rather than with zero lets a writer built and
    // destroyed inside a destructor during an unwind still close.
    if (!d_->isClosed && !unwinding) {
        try {
            d_->Close();
        } catch (...) {
        }
    }
}

void QriIndexWriter::AddRecord(const BamRecord& record, int64_t offset)
{
    d_->AddRecord(record, offset);
}

void QriIndexWriter::Close() { d_->Close(); }

void BuildQriIndex(const BamInput& bam, int compressionLevel, size_t numThreads)
{
    const std::string indexName = bam.QriFilename();
    try {
        QriIndexWriter writer{indexName, bam.Header().Sequences().size(), compressionLevel,
                              numThreads};
        BamReader reader{BamInput{bam}};
        BamRecord record;
        while (true) {
            // The offset is taken before GetNext, so it marks the start of the record that call
            // reads; after the last record it is discarded.
            const int64_t offset = reader.VirtualTell();
            if (!reader.GetNext(record)) break;
            writer.AddRecord(record, offset);
        }
        // Inside the try, so a failing Close also removes the index name.
        writer.Close();
    } catch (...) {
        // An index left from before would describe some other content of the
        // BAM file; later runs must not trust it.
        // unlink, not remove: a directory of that name is not ours to delete.
        unlink(indexName.c_str());
        // The writer was already destroyed during unwinding, so it wrote no index and removed its
        // temp files; the original error is passed on.
        throw;
    }
}

}  // namespace BAM
}  // namespace Quorin
