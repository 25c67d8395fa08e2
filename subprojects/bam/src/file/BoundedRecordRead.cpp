#include "file/BoundedRecordRead.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace Quorin {
namespace BAM {
namespace internal {
namespace {

void SeekBack(BGZF* bgzf, int64_t offset)
{
    if (bgzf_seek(bgzf, offset, SEEK_SET) != 0)
        throw std::runtime_error{"could not seek in BAM file"};
}

// What PeekLengthField found.
enum class Peek
{
    Field,       // the four bytes are in `field`
    NoField,     // the stream ends, or ends inside the field: bam_read1 tells which
    BlockFailed  // a block could not be read or decompressed
};

// The record's 4-byte length field, read without moving the stream. A block
// that fails here is reported, never left behind: bam_read1 would go on with
// the block after it, or meet the end of the file, and lose the error.
Peek PeekLengthField(BGZF* bgzf, uint8_t (&field)[4])
{
    if (bgzf->block_offset >= bgzf->block_length) {
        if (bgzf_read_block(bgzf) != 0)
            return Peek::BlockFailed;
        if (bgzf->block_length == 0)
            return Peek::NoField;
    }
    if (bgzf->block_length - bgzf->block_offset >= 4) {
        std::memcpy(field, static_cast<const uint8_t*>(bgzf->uncompressed_block) + bgzf->block_offset, 4);
        return Peek::Field;
    }
    // The field runs into the next block: read it and go back.
    const int64_t start = bgzf_tell(bgzf);
    const ssize_t got = bgzf_read(bgzf, field, 4);
    if (got < 0)
        return Peek::BlockFailed;
    SeekBack(bgzf, start);
    return got == 4 ? Peek::Field : Peek::NoField;
}

// True when `count` more bytes can be read from the stream; the stream ends
// where it started.
bool StreamHolds(BGZF* bgzf, int64_t count)
{
    const int64_t start = bgzf_tell(bgzf);
    std::vector<uint8_t> chunk(65536);
    while (count > 0) {
        const auto wanted = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(chunk.size())));
        const ssize_t got = bgzf_read(bgzf, chunk.data(), wanted);
        if (got <= 0)
            break;
        count -= got;
    }
    SeekBack(bgzf, start);
    return count == 0;
}

}  // namespace

int ReadRecordBounded(BGZF* bgzf, bam1_t* record)
{
    uint8_t field[4];
    const Peek peek = PeekLengthField(bgzf, field);
    if (peek == Peek::BlockFailed)
        return -2;
    if (peek == Peek::Field) {
        const uint32_t claimed = static_cast<uint32_t>(field[0]) | static_cast<uint32_t>(field[1]) << 8 |
                                 static_cast<uint32_t>(field[2]) << 16 | static_cast<uint32_t>(field[3]) << 24;
        if (claimed > LargeRecordBytes && !StreamHolds(bgzf, 4 + int64_t{claimed}))
            return -4;
    }
    const int result = bam_read1(bgzf, record);
    // htslib keeps a stream's errors: an end met after one is no end.
    if (result == -1 && bgzf->errcode != 0)
        return -2;
    return result;
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
