/*
 * Tests the logging library. It covers severity names and parsing, and a Logger that writes lines
 * from its level upward through a queue emptied by a writer thread. It also covers the line prefix
 * layout and the QR_LOG_* macros that log through Logger::Current. Other tests hold lines back
 * with LineHold and HoldLines until released, stop a logger, and hook the fatal handlers, which
 * log an uncaught exception or a signal and then end the process. The helpers split output into
 * lines, cut a line down to its message, and count the process's threads. The fatal handler cases
 * run in death-test children.
 */
#include <quorin/logging/Logging.h>

#include <dirent.h>
#include <pthread.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iomanip>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../src/logging/LinePrefix.h"

using namespace Quorin::Logging;

namespace {

// A trailing line feed gives no empty last entry, since std::getline stops at the end of input.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in{text};
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Returns the text after the last " -|- " separator (5 characters), or the whole line when there
// is none.
std::string MessageOf(const std::string& line)
{
    const auto at = line.rfind(" -|- ");
    return at == std::string::npos ? line : line.substr(at + 5);
}

// Counts the entries of /proc/self/task other than "." and "..", one per thread of the process; it
// returns 0 when the directory cannot be opened.
int ThreadCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

// Writes one line at each value from 0 to 8. The value 8 is past FATAL (7), so it also sends an
// out-of-range severity.
void LogAllLevels(Logger& logger)
{
    for (unsigned level = 0; level <= 8; ++level)
        LogLine(__FILE__, __func__, __LINE__, static_cast<LogSeverity>(level), logger)
            << "level " << level;
}

}  // namespace

TEST(LogSeverity, NamesArePaddedToTenAndUnknownValuesAreOther)
{
    // Names are padded to ten characters so the prefix columns line up. Any value past FATAL, such
    // as 8 or 255, is named OTHER.
    const std::vector<std::pair<LogSeverity, std::string>> table = {
        {LogSeverity::TRACE, "TRACE     "},   {LogSeverity::DEBUG, "DEBUG     "},
        {LogSeverity::INFO, "INFO      "},    {LogSeverity::NOTICE, "NOTICE    "},
        {LogSeverity::WARN, "WARN      "},    {LogSeverity::ERROR, "ERROR     "},
        {LogSeverity::CRITICAL, "CRITICAL  "}, {LogSeverity::FATAL, "FATAL     "},
        {static_cast<LogSeverity>(8), "OTHER     "}, {static_cast<LogSeverity>(255), "OTHER     "}};
    for (const auto& [level, name] : table)
        EXPECT_EQ(name, SeverityName(level));
}

TEST(LogSeverity, ParsesExactNamesOnly)
{
    EXPECT_EQ(LogSeverity::TRACE, SeverityFromText("TRACE"));
    EXPECT_EQ(LogSeverity::DEBUG, SeverityFromText("DEBUG"));
    EXPECT_EQ(LogSeverity::INFO, SeverityFromText("INFO"));
    EXPECT_EQ(LogSeverity::NOTICE, SeverityFromText("NOTICE"));
    EXPECT_EQ(LogSeverity::WARN, SeverityFromText("WARN"));
    EXPECT_EQ(LogSeverity::WARN, SeverityFromText("WARNING"));
    EXPECT_EQ(LogSeverity::ERROR, SeverityFromText("ERROR"));
    EXPECT_EQ(LogSeverity::CRITICAL, SeverityFromText("CRITICAL"));
    EXPECT_EQ(LogSeverity::FATAL, SeverityFromText("FATAL"));
    // Matching is exact and case-sensitive, with WARNING as the only alias. Lowercase, a trailing
    // blank, the empty string and OTHER all throw std::invalid_argument.
    for (const std::string bad : {"warn", "Info", "", "INFO ", "OTHER"}) {
        try {
            SeverityFromText(bad);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ("invalid log level", e.what());
        }
    }
}

TEST(Logger, WritesFromItsLevelUpOnly)
{
    // FATAL passes only level 7, INFO passes 2 to 7, and DEBUG passes 1 to 7. A threshold of 9
    // passes nothing, and the out-of-range line at 8 appears at none of these thresholds.
    const std::vector<std::pair<LogSeverity, std::vector<std::string>>> table = {
        {LogSeverity::FATAL, {"level 7"}},
        {LogSeverity::INFO, {"level 2", "level 3", "level 4", "level 5", "level 6", "level 7"}},
        {LogSeverity::DEBUG,
         {"level 1", "level 2", "level 3", "level 4", "level 5", "level 6", "level 7"}},
        {static_cast<LogSeverity>(9), {}}};
    for (const auto& [level, expected] : table) {
        std::ostringstream out;
        {
            Logger logger{out, level};
            LogAllLevels(logger);
        }
        std::vector<std::string> messages;
        for (const auto& line : Lines(out.str()))
            messages.push_back(MessageOf(line));
        EXPECT_EQ(expected, messages) << SeverityName(level);
    }
}

TEST(Logger, LineHasTheSystemPrefix)
{
    std::ostringstream out;
    {
        Logger logger{out, LogSeverity::INFO};
        LogLine(__FILE__, "Runner", __LINE__, LogSeverity::INFO, logger) << "Done";
        // The fill stays '0' for the rest of the line.
        LogLine(__FILE__, "Runner", __LINE__, LogSeverity::WARN, logger)
            << std::setw(4) << 7 << ' ' << 255;
    }
    const auto lines = Lines(out.str());
    ASSERT_EQ(2u, lines.size());
    // The thread field is pthread_self() printed as "0x" and lowercase hex, followed by "||".
    std::ostringstream thread;
    thread << "0x" << std::hex << static_cast<std::uintptr_t>(pthread_self());
    const std::regex format{
        R"(>\|> \d{8} \d{2}:\d{2}:\d{2}\.\d{3} -\|- INFO {7}-\|- Runner -\|- )" +
        thread.str() + R"(\|\| -\|- Done)"};
    EXPECT_TRUE(std::regex_match(lines[0], format)) << lines[0];
    // setw(4) pads 7 to "0007", and 255 gets no padding because the width resets after one
    // insertion.
    EXPECT_EQ("0007 255", MessageOf(lines[1]));
    EXPECT_NE(std::string::npos, lines[1].find(" -|- WARN       -|- "));
}

TEST(Logger, PrefixStampHasDateTimeAndMilliseconds)
{
    using namespace std::chrono;
    // 2024-02-29 23:59:59 UTC
    const system_clock::time_point second{seconds{1709251199}};
    const std::vector<std::pair<nanoseconds, std::string>> cases = {
        {nanoseconds{0}, ".000"},           {nanoseconds{7000000}, ".007"},
        {nanoseconds{45999999}, ".045"},    {nanoseconds{999999999}, ".999"}};
    for (const auto& [past, millis] : cases) {
        std::ostringstream out;
        // WriteLinePrefix takes the time point, severity, function name and thread id as
        // arguments, so the stamp can be checked without a live clock. Milliseconds are cut, not
        // rounded: 45,999,999 ns prints as .045, and 999,999,999 ns prints as .999 without
        // carrying into the next second.
        internal::WriteLinePrefix(out, second + past, LogSeverity::ERROR, "Fn", 0x1a2b);
        EXPECT_EQ(">|> 20240229 23:59:59" + millis + " -|- ERROR      -|- Fn -|- 0x1a2b|| -|- ",
                  out.str());
    }
}

TEST(Logger, TimeStampIsTodayInUtc)
{
    std::ostringstream out;
    const std::time_t before = std::time(nullptr);
    {
        Logger logger{out, LogSeverity::INFO};
        LogLine(__FILE__, __func__, __LINE__, LogSeverity::INFO, logger) << "x";
    }
    const std::time_t after = std::time(nullptr);
    // The 17 characters after the ">|> " marker are the date and time, YYYYMMDD HH:MM:SS.
    const std::string stamp = out.str().substr(4, 17);
    bool matched = false;
    // std::time reads a coarse clock that may still show the second before
    // the logger's clock has moved on.
    for (std::time_t t = before; t <= after + 1; ++t) {
        std::tm utc{};
        gmtime_r(&t, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%d %T", &utc);
        matched = matched || stamp == text;
    }
    EXPECT_TRUE(matched) << stamp;
}

TEST(Logger, MacroNamesTheEnclosingFunction)
{
    std::ostringstream out;
    auto* logger = new Logger{out, LogSeverity::DEBUG};
    Logger::Current(logger);
    // The macros log through Logger::Current and record the enclosing function: TestBody in the
    // test body, operator() inside the lambda.
    QR_LOG_DEBUG << "in test";
    [] { QR_LOG_WARN << "in lambda"; }();
    // Replacing the logger writes out the old one's queue before returning.
    Logger::Current(new Logger{std::cerr, LogSeverity::INFO});
    const auto lines = Lines(out.str());
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(" -|- TestBody -|- "));
    EXPECT_NE(std::string::npos, lines[1].find(" -|- operator() -|- "));
}

TEST(Logger, TraceIsRefusedWithoutLeavingAThread)
{
    std::ostringstream out;
    // The thread count taken before and after shows that the refused construction left no writer
    // thread running.
    const int threads = ThreadCount();
    try {
        Logger logger{out, LogSeverity::TRACE};
        FAIL() << "TRACE accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("one cannot simply log TRACE messages in release builds!", e.what());
    }
    EXPECT_EQ(threads, ThreadCount());
}

TEST(Logger, ConcurrentLinesStayWholeAndInOrderPerThread)
{
    std::ostringstream out;
    // Four threads each write 500 lines to one logger. Every line must come out whole and start
    // with the prefix marker. Lines from different threads may interleave, but each thread's
    // numbers must rise in order.
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    {
        Logger logger{out, LogSeverity::INFO};
        std::vector<std::thread> workers;
        for (int t = 0; t < kThreads; ++t)
            workers.emplace_back([&logger, t] {
                for (int i = 0; i < kLines; ++i)
                    LogLine(__FILE__, __func__, __LINE__, LogSeverity::INFO, logger)
                        << "t" << t << " line " << i << " end";
            });
        for (auto& w : workers)
            w.join();
    }
    // next[t] is the line number expected next from thread t.
    std::vector<int> next(kThreads, 0);
    const auto lines = Lines(out.str());
    ASSERT_EQ(static_cast<std::size_t>(kThreads * kLines), lines.size());
    const std::regex message{R"(t(\d) line (\d+) end)"};
    for (const auto& line : lines) {
        ASSERT_EQ(0u, line.rfind(">|> ", 0)) << line;
        std::smatch m;
        const std::string text = MessageOf(line);
        ASSERT_TRUE(std::regex_match(text, m, message)) << line;
        const int t = std::stoi(m[1]);
        EXPECT_EQ(next[t]++, std::stoi(m[2]));
    }
}

TEST(Logger, StoppedLoggerDropsLateLinesWithoutHanging)
{
    std::ostringstream out;
    Logger logger{out, LogSeverity::INFO};
    LogLine(__FILE__, __func__, __LINE__, LogSeverity::INFO, logger) << "before";
    // After StopLogger, further lines are accepted without error or blocking but are never
    // written.
    internal::StopLogger(logger);
    EXPECT_NO_THROW(LogLine(__FILE__, __func__, __LINE__, LogSeverity::INFO, logger) << "after");
    internal::StopLogger(logger);  // a second stop returns at once
    const auto lines = Lines(out.str());
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("before", MessageOf(lines[0]));
}

TEST(Logger, HeldLinesWaitForTheirReleaseAndKeepTheirOrder)
{
    std::ostringstream out;
    {
        Logger logger{out, LogSeverity::INFO};
        const auto log = [&logger](LogSeverity level, const std::string& text) {
            LogLine(__FILE__, __func__, __LINE__, level, logger) << text;
        };
        // While a HoldLines scope is active, lines at or above the level, except FATAL, go into
        // its LineHold and are written only on Release. Lines below the level are dropped, not
        // held. A nested scope holds into its own LineHold until it ends, and then the outer hold
        // is current again. A thread that opens no scope writes directly.
        LineHold first, second;
        log(LogSeverity::INFO, "direct 1");
        {
            const HoldLines outer{first};
            EXPECT_EQ(&first, HoldLines::Current());
            log(LogSeverity::INFO, "first a");
            {
                const HoldLines inner{second};
                log(LogSeverity::WARN, "second a");
                // Another thread of the same task holds into the same place.
                std::thread([&] {
                    const HoldLines worker{second};
                    log(LogSeverity::INFO, "second b");
                }).join();
            }
            log(LogSeverity::DEBUG, "below the level");
            // A FATAL line is never kept back.
            log(LogSeverity::FATAL, "fatal");
            log(LogSeverity::INFO, "first b");
            // Lines logged on other threads are not held.
            std::thread([&] { log(LogSeverity::INFO, "direct 2"); }).join();
        }
        // After the outermost scope ends no hold is current, so "direct 3" is written at once.
        EXPECT_EQ(nullptr, HoldLines::Current());
        log(LogSeverity::INFO, "direct 3");
        // Release writes a hold's lines in the order they were logged, so release order, not log
        // order, puts second's lines before first's.
        second.Release();
        first.Release();
        first.Release();  // empty now
        // A hold destroyed without Release discards its lines, so "never released" is absent from
        // the output.
        LineHold dropped;
        {
            const HoldLines scope{dropped};
            log(LogSeverity::INFO, "never released");
        }
    }
    std::vector<std::string> messages;
    for (const auto& line : Lines(out.str()))
        messages.push_back(MessageOf(line));
    const std::vector<std::string> expected{"direct 1", "fatal",    "direct 2", "direct 3",
                                            "second a", "second b", "first a",  "first b"};
    EXPECT_EQ(expected, messages);
}

// The fatal handlers end the process, so each case runs in a child.
class FatalHandlers : public ::testing::Test
{
protected:
    // The threadsafe style runs the test binary afresh for each death test instead of only
    // forking, which suits children that start logger threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // The death test framework catches what a statement throws; an exception
    // leaving a noexcept function reaches the terminate handler instead.
    template <typename T>
    static void ThrowUncaught(const T& value) noexcept
    {
        Rethrow(value);
    }

    template <typename T>
    [[noreturn]] static void Rethrow(const T& value)
    {
        throw value;
    }

    // Makes a fresh INFO logger on standard error current, hooks the fatal handlers to it, and
    // logs "started" so that expected output can be anchored after that line.
    static void HookOnStandardError()
    {
        Logger::Current(new Logger{std::cerr, LogSeverity::INFO});
        HookFatalHandlers(Logger::Current());
        QR_LOG_INFO << "started";
    }
};

TEST_F(FatalHandlers, UncaughtExceptionIsLoggedThenAborts)
{
    // The handler logs the exception's what() in quotes at FATAL. The abort that follows is logged
    // as SIGABRT, and the child dies by that signal.
    EXPECT_EXIT(
        {
            HookOnStandardError();
            ThrowUncaught(std::runtime_error("boom"));
        },
        ::testing::KilledBySignal(SIGABRT),
        "started\n.*FATAL      -\\|- operator\\(\\) -\\|- .* -\\|- caught exception: \"boom\"\n"
        ".*FATAL      -\\|- operator\\(\\) -\\|- .* -\\|- caught SIGABRT\n$");
}

TEST_F(FatalHandlers, UnknownThrownValueIsLogged)
{
    // A thrown value that is not a std::exception is reported without its value.
    EXPECT_EXIT(
        {
            HookOnStandardError();
            ThrowUncaught(42);
        },
        ::testing::KilledBySignal(SIGABRT), "caught unknown exception type\n.*caught SIGABRT\n$");
}

TEST_F(FatalHandlers, TerminateWithoutExceptionLogsOnlyTheSignal)
{
    // With no active exception, std::terminate logs no exception line; only the SIGABRT line
    // follows "started".
    EXPECT_EXIT(
        {
            HookOnStandardError();
            std::terminate();
        },
        ::testing::KilledBySignal(SIGABRT), "started\n[^\n]*caught SIGABRT\n$");
}

TEST_F(FatalHandlers, SignalsDrainTheLogAndEndTheProcess)
{
    for (const auto& [signal, text] : std::vector<std::pair<int, std::string>>{
             {SIGINT, "caught SIGINT"}, {SIGTERM, "caught SIGTERM"}, {SIGSEGV, "caught SIGSEGV"}}) {
        EXPECT_EXIT(
            {
                HookOnStandardError();
                for (int i = 0; i < 200; ++i)
                    QR_LOG_INFO << "line " << i;
                std::raise(signal);
                // An interrupt is logged and acted on by a thread of the
                // handlers' own, while this one goes on.
                for (;;)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            },
            ::testing::KilledBySignal(signal), "line 199\n.*" + text + "\n$");
    }
}

// An interrupt from outside (a terminal, a scheduler) can land while the
// thread it interrupts holds the allocator's lock, which the writer thread
// needs to free the lines it has written: the process must still log the
// signal and end by it. Each child frees and trims heap blocks on its main
// thread while another thread logs, and is interrupted at a different
// moment; one that hangs is ended by its alarm instead, and fails.
TEST_F(FatalHandlers, InterruptWhileTheAllocatorIsBusyStillEndsTheProcess)
{
    // Delays from 1 to 40 ms in steps of 3 move the moment the interrupt lands relative to the
    // allocation loop.
    for (int delay = 1; delay <= 40; delay += 3) {
        EXPECT_EXIT(
            {
                HookOnStandardError();
                alarm(10);
                std::thread([] {
                    for (int i = 0;; ++i)
                        QR_LOG_INFO << "other " << i;
                }).detach();
                std::thread([delay] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                    // kill targets the whole process, as an outside interrupt would, rather than a
                    // chosen thread.
                    kill(getpid(), SIGINT);
                }).detach();
                std::vector<void*> blocks(8);
                for (int i = 0;; ++i) {
                    // Allocating and freeing eight 64 KiB blocks each round keeps the main thread
                    // inside the allocator for much of its time.
                    for (auto& b : blocks)
                        b = std::malloc(64 * 1024);
                    for (auto& b : blocks)
                        std::free(b);
                    QR_LOG_INFO << "main " << i;
                }
            },
            ::testing::KilledBySignal(SIGINT), "caught SIGINT\n");
    }
}

TEST_F(FatalHandlers, SecondHookKeepsTheFirstLogger)
{
    // The second HookFatalHandlers call does not replace the first logger: the exception still
    // reaches standard error, where the expected text is matched, and not the string stream.
    EXPECT_EXIT(
        {
            HookOnStandardError();
            static std::ostringstream elsewhere;
            HookFatalHandlers(*new Logger{elsewhere, LogSeverity::INFO});
            ThrowUncaught(std::runtime_error("first logger"));
        },
        ::testing::KilledBySignal(SIGABRT), "caught exception: \"first logger\"");
}
