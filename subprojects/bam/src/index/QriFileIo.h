#pragma once

// Reading and writing the pieces of a read index file through BGZF. Values
// are little-endian in the file; a handle that says the host is big-endian
// swaps every value by its own width.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <htslib/bgzf.h>

#include "quorin/bam/index/QriReferenceRanges.h"

namespace Quorin {
namespace BAM {
namespace internal {

constexpr std::array<uint8_t, 4> QRI_MAGIC{{'Q', 'R', 'I', 0x01}};
constexpr size_t QRI_HEADER_SIZE = 32;
// Columns move through memory in pieces of this many bytes at most.
constexpr size_t QRI_CHUNK_BYTES = 65536;

template <typename T>
T ByteSwapped(T value)
{
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");
    std::array<unsigned char, sizeof(T)> bytes;
    std::memcpy(bytes.data(), &value, sizeof(T));
    std::reverse(bytes.begin(), bytes.end());
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

template <typename T>
void SwapAll(T* values, size_t count)
{
    if (sizeof(T) == 1) return;
    for (size_t i = 0; i < count; ++i)
        values[i] = ByteSwapped(values[i]);
}

/// Every write to an index goes through here. Throws std::runtime_error
/// "Non-zero returned from bgzf_write(). Out of disk space?" when the BGZF
/// layer reports an error.
void CheckedBgzfWrite(BGZF* bgzf, const void* data, size_t length);

/// The 32 header bytes.
void WriteQriHeader(BGZF* bgzf, uint32_t version, uint16_t sections, uint32_t numReads);

/// The reference section: the entry count, then the entries.
void WriteQriReferenceRanges(BGZF* bgzf, const std::vector<QriReferenceRange>& ranges);

/// `count` values, swapped into a copy on a big-endian handle.
template <typename T>
void WriteQriValues(BGZF* bgzf, const T* values, size_t count)
{
    if (!bgzf->is_be || sizeof(T) == 1) {
        CheckedBgzfWrite(bgzf, values, count * sizeof(T));
        return;
    }
    std::vector<T> chunk;
    const size_t perChunk = QRI_CHUNK_BYTES / sizeof(T);
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(perChunk, count - done);
        chunk.assign(values + done, values + done + n);
        SwapAll(chunk.data(), n);
        CheckedBgzfWrite(bgzf, chunk.data(), n * sizeof(T));
        done += n;
    }
}

/// Reads exactly `length` bytes. Returns false when the stream ends first;
/// throws std::runtime_error "QRI index error: could not read <what> of
/// <fileName>" when the BGZF layer reports an error.
bool ReadQriBytes(BGZF* bgzf, void* data, size_t length, const std::string& what,
                  const std::string& fileName);

/// Replaces `column` with `count` values read from the stream. The column
/// grows in bounded chunks by what was actually read, so a count that the
/// file cannot back costs no memory; a stream that ends early throws
/// std::runtime_error "QRI index error: <fileName> ends inside <label>".
template <typename T>
void ReadQriColumn(BGZF* bgzf, std::vector<T>& column, uint32_t count, const std::string& label,
                   const std::string& fileName)
{
    column.clear();
    const size_t perChunk = QRI_CHUNK_BYTES / sizeof(T);
    while (column.size() < count) {
        const size_t done = column.size();
        const size_t n = std::min<size_t>(perChunk, count - done);
        column.resize(done + n);
        if (!ReadQriBytes(bgzf, column.data() + done, n * sizeof(T), label, fileName))
            throw std::runtime_error{"QRI index error: " + fileName + " ends inside " + label};
        if (bgzf->is_be) SwapAll(column.data() + done, n);
    }
}

/// The index file under construction: a fresh file beside `target`, made
/// with mkstemp (never a predictable name, never through a link), opened as
/// BGZF with the given mode. Commit() closes it and renames it onto
/// `target`; an output dropped before that is closed and removed.
class QriOutputFile
{
public:
    /// Throws std::runtime_error `openError` when the file cannot be made.
    QriOutputFile(std::string target, const std::string& mode, const std::string& openError);
    QriOutputFile(const QriOutputFile&) = delete;
    QriOutputFile& operator=(const QriOutputFile&) = delete;
    ~QriOutputFile();

    BGZF* Bgzf() const { return bgzf_; }

    /// Throws std::runtime_error "QRI index error: ..." when closing or
    /// renaming fails; the temporary file is removed then.
    void Commit();

private:
    std::string target_;
    std::string tempName_;
    BGZF* bgzf_ = nullptr;
};

/// Makes a new, empty file from a template ending in "XXXXXX" followed by
/// `suffixLength` characters; the template is rewritten with the name
/// chosen. Returns the descriptor, or -1 with errno set.
int MakeUniqueFile(std::string& nameTemplate, int suffixLength);

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
