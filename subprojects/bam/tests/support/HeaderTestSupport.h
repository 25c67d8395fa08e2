#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "TestSupport.h"

// Helpers shared by the header, read-group and BAM input tests.

// The message of the std::runtime_error (or derived) that `fn` throws, or
// "no error".
template <typename Fn>
std::string RuntimeErrorText(Fn&& fn)
{
    return BamTest::RuntimeMessage(std::forward<Fn>(fn), "no error");
}

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when
// the object goes.
class ScratchDirectory
{
public:
    ScratchDirectory()
    {
        const char* tmp = std::getenv("TMPDIR");
        path_ = std::string{tmp && *tmp ? tmp : "/tmp"} + "/quorinbam-test.XXXXXX";
        if (mkdtemp(path_.data()) == nullptr) throw std::runtime_error{"mkdtemp failed"};
    }
    ~ScratchDirectory()
    {
        // rm copes with trees deeper than PATH_MAX.
        if (std::system(("rm -rf '" + path_ + "'").c_str()) != 0) {
        }
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + '/' + name; }

private:
    std::string path_;
};
