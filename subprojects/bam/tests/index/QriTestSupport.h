#pragma once

// Raw read index files for the loader tests, and reading an index back as
// uncompressed bytes.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <dirent.h>

#include <htslib/bgzf.h>

namespace QriTest {

// Little-endian bytes, appended piece by piece.
class Bytes
{
public:
    Bytes& U8(uint8_t v) { return Put(v, 1); }
    Bytes& U16(uint16_t v) { return Put(v, 2); }
    Bytes& U32(uint32_t v) { return Put(v, 4); }
    Bytes& U64(uint64_t v) { return Put(v, 8); }
    Bytes& Raw(const std::string& s)
    {
        data += s;
        return *this;
    }
    // Magic, version, flags, read count and the 18 reserved bytes.
    Bytes& Header(uint32_t numReads, uint16_t sections, uint32_t version = 0x00030001)
    {
        Raw(std::string{"QRI\x01", 4}).U32(version).U16(sections).U32(numReads);
        return Raw(std::string(18, '\0'));
    }

    std::string data;

private:
    Bytes& Put(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            data.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
};

inline void WriteBgzf(const std::string& path, const std::string& bytes)
{
    BGZF* out = bgzf_open(path.c_str(), "w");
    if (!out) throw std::runtime_error{"cannot write " + path};
    if (bgzf_write(out, bytes.data(), bytes.size()) < 0 || bgzf_close(out) != 0)
        throw std::runtime_error{"cannot write " + path};
}

inline std::string ReadBgzf(const std::string& path)
{
    BGZF* in = bgzf_open(path.c_str(), "r");
    if (!in) throw std::runtime_error{"cannot read " + path};
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = bgzf_read(in, buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<size_t>(n));
    bgzf_close(in);
    if (n < 0) throw std::runtime_error{"cannot read " + path};
    return result;
}

// The names in a directory, "." and ".." left out.
inline std::vector<std::string> DirectoryEntries(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    return names;
}

}  // namespace QriTest
