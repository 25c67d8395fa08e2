#pragma once

// Shared pieces of the read-set tests: parsed options, a scratch directory,
// BAM files that samtools writes from SAM text, and a captured log.

#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <quorin/cli/Results.h>
#include <quorin/logging/Logging.h>

#include "run/Options.h"
#include "TestSupport.h"

namespace ReadSetTest {

// Options of the plain program, parsed from `args` (its defaults otherwise).
inline Quorin::CLI::Results PlainResults(const std::vector<std::string>& args = {})
{
    return TarselTest::Parse(Quorin::Tarsel::CreatePlainInterface(), args);
}

// The message of the exception `call` throws, or "no error".
inline std::string ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// A fresh directory under /tmp, removed with its contents at the end.
class ScratchDir
{
public:
    ScratchDir()
    {
        char pattern[] = "/tmp/readset-test-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // Writes `text` to the named file and returns its path.
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = File(name);
        std::ofstream out{path, std::ios::binary};
        out << text;
        if (!out) throw std::runtime_error("could not write " + path);
        return path;
    }

    // Has samtools turn the SAM text into `name` (a BAM file); returns its path.
    std::string Bam(const std::string& name, const std::string& sam) const
    {
        const std::string samPath = Write(name + ".sam", sam);
        const std::string path = File(name);
        Run("samtools view -b -o '" + path + "' '" + samPath + "'");
        return path;
    }

    static void Run(const std::string& command)
    {
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("command failed: " + command);
    }

private:
    std::string path_;
};

// Every log line written while it lives, at DEBUG and above.
class LogCapture
{
public:
    LogCapture()
    {
        Quorin::Logging::Logger::Current(
            new Quorin::Logging::Logger(stream_, Quorin::Logging::LogSeverity::DEBUG));
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture() { Finish(); }

    // Stops capturing (the captured logger drains first) and returns the text.
    std::string Text()
    {
        Finish();
        return stream_.str();
    }

    // The captured lines that contain `part`.
    std::vector<std::string> Lines(const std::string& part)
    {
        std::vector<std::string> lines;
        std::istringstream in{Text()};
        std::string line;
        while (std::getline(in, line))
            if (line.find(part) != std::string::npos) lines.push_back(line);
        return lines;
    }

private:
    void Finish()
    {
        if (finished_) return;
        finished_ = true;
        Quorin::Logging::Logger::Current(
            new Quorin::Logging::Logger(std::cerr, Quorin::Logging::LogSeverity::INFO));
    }

    std::ostringstream stream_;
    bool finished_ = false;
};

}  // namespace ReadSetTest
