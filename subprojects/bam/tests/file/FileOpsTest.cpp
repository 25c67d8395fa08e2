/*
 * Checks FileOps path helpers against fixed tables and real files. The tables cover finding a
 * parent directory, resolving a path against a base directory, and splitting a file-of-file-names
 * stream into lines. The stat-based queries and the working-directory lookup run on a scratch
 * directory that holds a five-byte file, a dangling symlink and a deep chain of nested
 * directories. The working-directory test changes the process's current directory and moves back
 * to the starting one at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <utility>
#include <sstream>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "support/HeaderTestSupport.h"
#include "file/FileOps.h"

namespace FileOps = Quorin::BAM::FileOps;


TEST(FileOps, ParentDirectoryIsTheTextBeforeTheLastSlash)
{
    // A name without a slash gets "." as its parent.
    EXPECT_EQ(".", FileOps::ParentDirectory("data.xml"));
    // A name directly under the root gets an empty parent, not "/".
    EXPECT_EQ("", FileOps::ParentDirectory("/data.xml"));
    EXPECT_EQ("run/in", FileOps::ParentDirectory("run/in/data.xml"));
    // Only the last slash counts, so with a trailing slash everything before it is the parent.
    EXPECT_EQ("a/b", FileOps::ParentDirectory("a/b/"));
}

TEST(FileOps, ResolvePathJoinsRelativePathsAndStripsTheFileScheme)
{
    const struct
    {
        const char* path;
        const char* from;
        const char* resolved;
    } cases[] = {
        {"a.bam", "/run", "/run/a.bam"},
        {"./a.bam", "/run", "/run/a.bam"},
        {"../a.bam", "/run", "/run/../a.bam"},
        {".hidden/a.bam", "/run", "/run/.hidden/a.bam"},
        {"././a.bam", "/run", "/run/./a.bam"},
        {"/abs/a.bam", "/run", "/abs/a.bam"},
        {"file:///abs/a.bam", "/run", "/abs/a.bam"},
        {"file://rel/a.bam", "/run", "/run/rel/a.bam"},
        {"", "/run", ""},
        {"a.bam", ".", "./a.bam"},
        {"a.bam", "", "/a.bam"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.resolved, FileOps::ResolvePath(c.path, c.from)) << c.path << " from " << c.from;

    // FAIL() returns from the test, so the catch only runs when ResolvePath threw as expected for
    // a scheme that is not at the start.
    try {
        FileOps::ResolvePath("x/file://a.bam", "/run");
        FAIL() << "a misplaced scheme was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Malformed URI: scheme not at beginning", e.what());
    }
}

TEST(FileOps, ReadFofnKeepsEveryLineVerbatim)
{
    // Each row is stream text and the exact lines ReadFofn must return.
    const struct
    {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a.bam\nb.bam\n", {"a.bam", "b.bam"}},
        {"a.bam\n\nb.bam", {"a.bam", "", "b.bam"}},
        {"a.bam\r\n", {"a.bam\r"}},
        {" a.bam \n# not a comment\n", {" a.bam ", "# not a comment"}},
    };
    for (const auto& c : cases) {
        std::istringstream in{c.text};
        EXPECT_EQ(c.lines, FileOps::ReadFofn(in)) << c.text;
    }
}

TEST(FileOps, StatBasedQueries)
{
    const ScratchDirectory scratch;
    const std::string dir = scratch.Path();
    const std::string file = dir + "/f.txt";
    // The temporary stream closes at the end of this statement, so all five bytes are on disk
    // before FileSize runs.
    std::ofstream{file} << "12345";
    // The link points at a name that is never created, so it is dangling.
    ASSERT_EQ(0, symlink((dir + "/missing").c_str(), (dir + "/dangling").c_str()));

    EXPECT_TRUE(FileOps::PathExists(file.c_str()));
    EXPECT_TRUE(FileOps::PathExists(dir.c_str()));
    EXPECT_FALSE(FileOps::PathExists((dir + "/missing").c_str()));
    // Because the dangling link reports false, PathExists looks at the link's target, not at the
    // link itself.
    EXPECT_FALSE(FileOps::PathExists((dir + "/dangling").c_str()));

    EXPECT_EQ(5, FileOps::FileSize(file.c_str()));

    struct stat status;
    // stat gives the reference timestamp to compare with ModificationTime.
    ASSERT_EQ(0, stat(file.c_str(), &status));
    const auto time = FileOps::ModificationTime(file.c_str());
    EXPECT_EQ(status.st_mtim.tv_sec,
              std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count());
    // The count of time_since_epoch must be a whole multiple of 1000000000, so only whole seconds
    // survive.
    EXPECT_EQ(0, time.time_since_epoch().count() % 1000000000) << "sub-second part kept";

    // Each pair is a call on a missing path and the exact message its runtime_error must carry.
    for (const auto& [call, message] :
         {std::pair<std::function<void()>, std::string>{
              [&] { FileOps::ModificationTime((dir + "/missing").c_str()); },
              "could not get file timestamp"},
          {[&] { FileOps::FileSize((dir + "/missing").c_str()); }, "could not determine file size"}}) {
        try {
            call();
            ADD_FAILURE() << "no error for a missing file";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(message, e.what());
        }
    }
}

TEST(FileOps, WorkingDirectoryHandlesLongPaths)
{
    // Saves the starting directory for the first comparison and for the final chdir back.
    char original[4096];
    ASSERT_NE(nullptr, getcwd(original, sizeof original));
    EXPECT_EQ(original, FileOps::WorkingDirectory());

    // Nest directories until the path is longer than the first buffer, then
    // beyond the last one.
    const ScratchDirectory scratch;
    const std::string root = scratch.Path();
    ASSERT_EQ(0, chdir(root.c_str()));
    // Each nesting level adds 201 characters: a slash and 200 'd's.
    const std::string segment(200, 'd');
    std::string expected = root;
    // Builds a path of at least 1500 characters that WorkingDirectory must still return whole.
    while (expected.size() < 1500) {
        ASSERT_EQ(0, mkdir(segment.c_str(), 0700));
        ASSERT_EQ(0, chdir(segment.c_str()));
        expected += '/' + segment;
    }
    EXPECT_EQ(expected, FileOps::WorkingDirectory());

    // Grows the path to at least 19500 characters, where WorkingDirectory is expected to throw
    // instead of returning.
    while (expected.size() < 19500) {
        ASSERT_EQ(0, mkdir(segment.c_str(), 0700));
        ASSERT_EQ(0, chdir(segment.c_str()));
        expected += '/' + segment;
    }
    try {
        FileOps::WorkingDirectory();
        ADD_FAILURE() << "an extremely long path was returned";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("could determine current working directory - extremely long path", e.what());
    }

    // Moves back to the starting directory so later tests run from where they began.
    ASSERT_EQ(0, chdir(original));
}
