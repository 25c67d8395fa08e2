/*
 * Handles the low-level I/O of QRI index files over BGZF, and the temporary file that a new index
 * is written to. Writing the header and the reference section lays out each value byte by byte in
 * little-endian order. Every write goes through CheckedBgzfWrite and every read through
 * ReadQriBytes. QriOutputFile makes a uniquely named file beside the target and gives it
 * umask-based permissions before wrapping it in BGZF. Commit then renames that file onto the
 * target, and otherwise the destructor removes it.
 */
#include "QriFileIo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace Quorin {
namespace BAM {
namespace internal {

namespace {

// Low byte first, and bits above `width` bytes are dropped. For example, 0x0102 with width 2 gives
// 02 01.
void PutLittleEndian(uint8_t* out, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The process's file-creation mask, read without changing it (umask() would
// have to set it for a moment, racing with other threads).
mode_t CurrentUmask()
{
    // The Umask line holds an octal value. If the file cannot be read or has no such line, the
    // loop ends and 022 is returned.
    std::ifstream status{"/proc/self/status"};
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "Umask:") == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

void CheckedBgzfWrite(BGZF* bgzf, const void* data, size_t length)
{
    // A zero-length write returns before bgzf_write, so empty columns cost nothing.
    if (length == 0) return;
    if (bgzf_write(bgzf, data, length) < 0)
        throw std::runtime_error{"Non-zero returned from bgzf_write(). Out of disk space?"};
}

void WriteQriHeader(BGZF* bgzf, uint32_t version, uint16_t sections, uint32_t numReads)
{
    // Zero-filled: bytes 0-3 hold the magic, 4-7 the version, 8-9 the sections, 10-13 numReads,
    // and 14-31 stay zero.
    std::array<uint8_t, QRI_HEADER_SIZE> header{};
    std::copy(QRI_MAGIC.begin(), QRI_MAGIC.end(), header.begin());
    PutLittleEndian(&header[4], version, 4);
    PutLittleEndian(&header[8], sections, 2);
    PutLittleEndian(&header[10], numReads, 4);
    CheckedBgzfWrite(bgzf, header.data(), header.size());
}

void WriteQriReferenceRanges(BGZF* bgzf, const std::vector<QriReferenceRange>& ranges)
{
    if (ranges.size() > UINT32_MAX)
        throw std::runtime_error{"QRI index error: too many reference entries"};
    // A 4-byte count, then 12 bytes per entry (tId, beginRow, endRow). For example, 2 ranges give
    // 28 bytes, built in memory and written at once.
    std::vector<uint8_t> bytes(4 + 12 * ranges.size());
    PutLittleEndian(bytes.data(), ranges.size(), 4);
    uint8_t* out = bytes.data() + 4;
    for (const QriReferenceRange& range : ranges) {
        PutLittleEndian(out, range.tId, 4);
        PutLittleEndian(out + 4, range.beginRow, 4);
        PutLittleEndian(out + 8, range.endRow, 4);
        out += 12;
    }
    CheckedBgzfWrite(bgzf, bytes.data(), bytes.size());
}

bool ReadQriBytes(BGZF* bgzf, void* data, size_t length, const std::string& what,
                  const std::string& fileName)
{
    // A short read returns false rather than throwing, so callers can report where the file ended.
    const ssize_t got = bgzf_read(bgzf, data, length);
    if (got < 0)
        throw std::runtime_error{"QRI index error: could not read " + what + " of " + fileName};
    return static_cast<size_t>(got) == length;
}

int MakeUniqueFile(std::string& nameTemplate, int suffixLength)
{
    // mkstemps needs a writable, NUL-terminated buffer. The template is updated only on success,
    // so a failure leaves it unchanged.
    std::vector<char> name(nameTemplate.begin(), nameTemplate.end());
    name.push_back('\0');
    const int fd = mkstemps(name.data(), suffixLength);
    if (fd >= 0) nameTemplate.assign(name.data());
    return fd;
}

QriOutputFile::QriOutputFile(std::string target, const std::string& mode,
                             const std::string& openError)
    : target_{std::move(target)}, tempName_{target_ + ".XXXXXX.tmp"}
{
    // The 4 is the length of ".tmp", the part after "XXXXXX".
    const int fd = MakeUniqueFile(tempName_, 4);
    if (fd < 0) throw std::runtime_error{openError};
    // mkstemp makes the file private; an index is as readable as any file
    // the user creates.
    if (fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
        close(fd);
        std::remove(tempName_.c_str());
        throw std::runtime_error{openError};
    }
    // On failure the BGZF layer has closed the descriptor already (except
    // when it ran out of memory before taking it over).
    bgzf_ = bgzf_dopen(fd, mode.c_str());
    if (!bgzf_) {
        std::remove(tempName_.c_str());
        throw std::runtime_error{openError};
    }
}

QriOutputFile::~QriOutputFile()
{
    // bgzf_ is non-null only if Commit never ran, so a committed file is neither closed again nor
    // removed.
    if (bgzf_) {
        bgzf_close(bgzf_);
        std::remove(tempName_.c_str());
    }
}

void QriOutputFile::Commit()
{
    // Cleared before closing, so the destructor does nothing afterwards, even when this method
    // throws.
    BGZF* const bgzf = std::exchange(bgzf_, nullptr);
    if (bgzf_close(bgzf) != 0) {
        std::remove(tempName_.c_str());
        throw std::runtime_error{"QRI index error: could not finish writing " + target_};
    }
    if (std::rename(tempName_.c_str(), target_.c_str()) != 0) {
        // errno is captured before remove, which may change it.
        const std::string reason = ErrnoText();
        std::remove(tempName_.c_str());
        throw std::runtime_error{"QRI index error: could not move the index into place as " +
                                 target_ + ": " + reason};
    }
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
