#pragma once

// Temporary directories and model files for the model tests.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace TestFiles {

class TempDir
{
public:
    TempDir()
    {
        char pattern[] = "/tmp/mirelle-test-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }

    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::string file = path_ + "/" + name;
        std::ofstream(file) << content;
        return file;
    }

    void Mkdir(const std::string& name) const { ::mkdir((path_ + "/" + name).c_str(), 0755); }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test model of tests/data with another chemistry name.
inline std::string MarginalModelJson(const std::string& chemistry)
{
    std::string text = ReadFile(std::string(TEST_DATA_DIR) + "/marginal.json");
    const std::string from = "\"TEST-MARGINAL\"";
    text.replace(text.find(from), from.size(), "\"" + chemistry + "\"");
    return text;
}

}  // namespace TestFiles
