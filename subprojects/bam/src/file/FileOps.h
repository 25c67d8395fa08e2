#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace Quorin {
namespace BAM {

/// Path helpers of the BAM library. Paths are POSIX paths with '/' as the only
/// separator; nothing here normalises a path.
namespace FileOps {

/// The process's current working directory, absolute. Throws
/// std::runtime_error when the system cannot report it.
std::string WorkingDirectory();

/// The text before the last '/' of `path`, or "." when it has none.
std::string ParentDirectory(const std::string& path);

/// True when stat() succeeds on the path (links are followed). Never throws.
bool PathExists(const char* path);

/// True when the path names a directory (links are followed). A directory
/// opens as an input stream that yields nothing, so readers of files refuse
/// it as a file they cannot open. Never throws.
bool IsDirectory(const std::string& path);

/// The modification time in whole seconds. Throws std::runtime_error
/// "could not get file timestamp" when stat() fails.
std::chrono::system_clock::time_point ModificationTime(const char* path);

/// The file size in bytes. Throws std::runtime_error "could not determine
/// file size" when stat() fails.
int64_t FileSize(const char* path);

/// `path` with a leading "file://" dropped, then, unless absolute or empty,
/// with one leading "./" dropped and prefixed by `from` + "/". Throws
/// std::runtime_error "Malformed URI: scheme not at beginning" when "file://"
/// occurs anywhere but at the start.
std::string ResolvePath(const std::string& path, const std::string& from);

/// Every line of a file of file names, verbatim (no trimming, empty lines
/// kept). A read error ends the list like the end of the stream.
std::vector<std::string> ReadFofn(std::istream& in);

}  // namespace FileOps
}  // namespace BAM
}  // namespace Quorin
