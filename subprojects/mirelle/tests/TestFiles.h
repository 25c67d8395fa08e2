#pragma once

// Temporary directories and model files for the model tests.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include <quorin/consensus/ModelRegistry.h>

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

// Writes the model text to a file of a temporary directory kept for the
// whole run and loads it; returns the number of models registered.
inline size_t LoadModelText(const std::string& text, const std::string& name)
{
    static TempDir dir;
    return Quorin::Consensus::ModelRegistry::LoadModels(dir.Write(name + ".json", text));
}

// Registers the model text as one FromFile model and returns its full key.
inline std::string RegisterModelText(const std::string& text, const std::string& chemistry, const std::string& form)
{
    if (LoadModelText(text, chemistry) != 1) throw std::runtime_error("cannot register test model " + chemistry);
    return chemistry + "::" + form + "::FromFile";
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
