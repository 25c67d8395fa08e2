/*
 * Implements the path and file helpers declared in FileOps.h on top of POSIX getcwd and stat.
 */
#include "FileOps.h"

#include <cerrno>
#include <istream>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace Quorin {
namespace BAM {
namespace FileOps {

std::string WorkingDirectory()
{
    static const char* const failed = "could not determine current working directory path";

    char stackBuffer[1024];
    // Most paths fit this 1024-byte stack buffer, so no allocation is needed; getcwd sets ERANGE
    // only when the buffer is too small.
    if (getcwd(stackBuffer, sizeof stackBuffer) != nullptr) return stackBuffer;
    if (errno != ERANGE) throw std::runtime_error{failed};

    // Deeply nested directories: grow the buffer a kilobyte at a time, up to
    // a bound that keeps a runaway path from eating memory.
    for (std::size_t size = 2048; size < 20480; size += 1024) {
        // The loop tries sizes 2048, 3072, … up to 19456, which is 18 attempts in all, before it
        // gives up.
        const std::unique_ptr<char[]> buffer{new char[size]};
        if (getcwd(buffer.get(), size) != nullptr) return buffer.get();
        if (errno != ERANGE) throw std::runtime_error{failed};
    }
    throw std::runtime_error{"could determine current working directory - extremely long path"};
}

std::string ParentDirectory(const std::string& path)
{
    const auto slash = path.rfind('/');
    // For example, "a/b/c.bam" gives "a/b", and "c.bam" gives ".".
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash);
}

bool PathExists(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0;
}

bool IsDirectory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::chrono::system_clock::time_point ModificationTime(const char* path)
{
    struct stat status;
    if (stat(path, &status) != 0) throw std::runtime_error{"could not get file timestamp"};
    // Only tv_sec is kept, so two writes within the same second compare equal.
    return std::chrono::system_clock::time_point{std::chrono::seconds{status.st_mtim.tv_sec}};
}

int64_t FileSize(const char* path)
{
    struct stat status;
    if (stat(path, &status) != 0) throw std::runtime_error{"could not determine file size"};
    return static_cast<int64_t>(status.st_size);
}

std::string ResolvePath(const std::string& path, const std::string& from)
{
    static const std::string scheme{"file://"};

    std::string result = path;
    const auto schemeAt = result.find(scheme);
    if (schemeAt == 0)
        result.erase(0, scheme.size());
    else if (schemeAt != std::string::npos)
        throw std::runtime_error{"Malformed URI: scheme not at beginning"};

    if (result.empty() || result.front() == '/') return result;
    if (result.compare(0, 2, "./") == 0) result.erase(0, 2);
    return from + '/' + result;
}

std::vector<std::string> ReadFofn(std::istream& in)
{
    std::vector<std::string> names;
    std::string line;
    // getline drops the '\n' but keeps any '\r' at the end of the line.
    while (std::getline(in, line))
        names.push_back(line);
    return names;
}

}  // namespace FileOps
}  // namespace BAM
}  // namespace Quorin
