#pragma once

// Reading one BAM record without trusting its length field.

#include <htslib/bgzf.h>
#include <htslib/sam.h>

namespace Quorin {
namespace BAM {
namespace internal {

// Records that claim more bytes than this are read through once before
// htslib reads them.
constexpr int64_t LargeRecordBytes = int64_t{16} << 20;

// bam_read1, with the same results, except that a record claiming more than
// LargeRecordBytes must first show that the file holds that many bytes:
// htslib sizes the record's buffer from the length field alone, so one
// damaged field would otherwise take up to 2 GB before the read fails. A
// record the file cannot hold gives -4 (variable data incomplete) with the
// record's buffer unchanged. A block that cannot be read or decompressed
// gives -2 (probably truncated), as does an end of the stream met after such
// a failure: -1 is only ever the real end. Throws std::runtime_error "could not seek in BAM
// file" when the stream cannot go back to the record's start.
int ReadRecordBounded(BGZF* bgzf, bam1_t* record);

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
