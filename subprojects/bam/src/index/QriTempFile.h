#pragma once

// One column of an index under construction, kept in a temporary file beside
// the index until the index is written. Values are kept in the host's byte
// order and pass through a buffer of 64 KiB.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <htslib/bgzf.h>

#include "QriFileIo.h"

namespace Quorin {
namespace BAM {
namespace internal {

/// Makes a new temporary file "<indexName>.<column>.XXXXXX.tmp" with
/// mkstemp and opens it for reading and writing; rewrites `name` with the
/// name chosen. Throws std::runtime_error "could not open temp file: <name>".
FILE* OpenTempColumnFile(const std::string& indexName, const char* column, std::string& name);

template <typename T>
class QriTempFile
{
public:
    static constexpr size_t BUFFER_VALUES = QRI_CHUNK_BYTES / sizeof(T);

    QriTempFile(const std::string& indexName, const char* column)
        : file_{OpenTempColumnFile(indexName, column, name_)}
    {
        buffer_.reserve(BUFFER_VALUES);
    }

    QriTempFile(const QriTempFile&) = delete;
    QriTempFile& operator=(const QriTempFile&) = delete;

    ~QriTempFile()
    {
        std::remove(name_.c_str());
        std::fclose(file_);
    }

    const std::string& Name() const { return name_; }

    /// Values written so far, buffered ones included.
    size_t Count() const { return count_ + buffer_.size(); }

    void Write(T value)
    {
        buffer_.push_back(value);
        if (buffer_.size() == BUFFER_VALUES) Flush();
    }

    /// Copies the first `rows` values into `out`, swapped on a big-endian
    /// handle. Throws std::runtime_error "could not rewind temp file<name>"
    /// and "QRI index error: ..." when the file holds fewer values.
    void CopyTo(BGZF* out, uint32_t rows)
    {
        Flush();
        if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)
            throw std::runtime_error{"could not rewind temp file" + name_};
        std::vector<T> chunk(std::min<size_t>(BUFFER_VALUES, rows));
        for (size_t copied = 0; copied < rows;) {
            const size_t want = std::min<size_t>(chunk.size(), rows - copied);
            const size_t got = std::fread(chunk.data(), sizeof(T), want, file_);
            // A file that runs dry would otherwise be asked for the same
            // values forever.
            if (got == 0)
                throw std::runtime_error{"QRI index error: temp file " + name_ + " holds " +
                                         std::to_string(copied) + " of " + std::to_string(rows) +
                                         " values"};
            if (out->is_be) SwapAll(chunk.data(), got);
            CheckedBgzfWrite(out, chunk.data(), got * sizeof(T));
            copied += got;
        }
        // Leave the file ready for values added after this copy.
        if (std::fseek(file_, 0, SEEK_END) != 0)
            throw std::runtime_error{"QRI index error: could not reposition temp file " + name_};
    }

private:
    void Flush()
    {
        if (buffer_.empty()) return;
        const size_t written = std::fwrite(buffer_.data(), sizeof(T), buffer_.size(), file_);
        count_ += written;
        const bool complete = written == buffer_.size();
        buffer_.clear();
        if (!complete)
            throw std::runtime_error{"QRI index error: could not write temp file " + name_};
    }

    std::string name_;
    FILE* file_;
    std::vector<T> buffer_;
    size_t count_ = 0;
};

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
