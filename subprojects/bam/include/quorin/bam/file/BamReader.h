#pragma once

// Reads the records of one BAM file in file order into a caller-owned,
// reused BamRecord.
//
// The reader opens its own handle on the file of an already opened and
// checked BamInput and starts at the input's first record; records read
// share the input's header. Derived readers replace ReadRawData to visit
// selected parts of the file only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <htslib/bgzf.h>
#include <htslib/sam.h>

#include <quorin/bam/header/BamHeader.h>
#include <quorin/bam/file/BamInput.h>
#include <quorin/bam/record/BamRecord.h>

namespace Quorin {
namespace BAM {

namespace internal {
class BamReaderPrivate;
}

class BamReader
{
public:
    // Opens and checks the file (BamInput), then reads from its first record.
    explicit BamReader(std::string filename);
    explicit BamReader(BamInput input);
    // The same, with the file's blocks decompressed ahead of the reading
    // thread by that many worker threads of the file's own (1 or 0: none).
    // Records, and read errors, come as without them (an error may come
    // before records of the blocks in front of it); a pool that cannot be
    // started leaves the file to the reading thread. For reading straight
    // through only: every seek drops the blocks decompressed ahead, and
    // htslib's seek can wait forever once its reading thread has met a
    // damaged block.
    BamReader(BamInput input, size_t decompressionThreads);

    BamReader(const BamReader&) = delete;
    BamReader& operator=(const BamReader&) = delete;
    BamReader(BamReader&&) = delete;
    BamReader& operator=(BamReader&&) = delete;

    virtual ~BamReader();

    // Fills `record` with the next record; false at the end of the file.
    // Throws std::runtime_error "corrupted BAM file: ..." on a read error.
    bool GetNext(BamRecord& record);

    // BGZF virtual offsets: (block address << 16) | offset within the block.
    void VirtualSeek(int64_t virtualOffset);
    int64_t VirtualTell() const;

    const BamInput& File() const;
    const std::string& Filename() const;
    const BamHeader& Header() const;

    // The BGZF stream of the reader's handle.
    BGZF* Bgzf() const;

protected:
    // Reads one raw record: >= 0 a record, -1 the end, < -1 an error with the
    // codes of bam_read1 (-2 length field, -3 fixed part, -4 variable data
    // incomplete).
    virtual int ReadRawData(BGZF* bgzf, bam1_t* record);

private:
    std::unique_ptr<internal::BamReaderPrivate> d_;
};

}  // namespace BAM
}  // namespace Quorin
