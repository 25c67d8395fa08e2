/*
 * Checks Timer's text form of a nanosecond count, that elapsed readings are whole milliseconds and
 * restart from zero, and the version text, numeric triple and commit id.
 */
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <quorin/consensus/Timer.h>
#include <quorin/consensus/Version.h>

using namespace Quorin::Consensus;

TEST(Timer, FormatsElapsedTime)
{
    const int64_t s = 1000000000LL;
    EXPECT_EQ(Timer::FormatNanoseconds(0), "");
    // Units of zero are left out and each kept unit ends in a space: 3600 s reads as 1h, followed
    // by 2s and 5ns.
    EXPECT_EQ(Timer::FormatNanoseconds(3600 * s + 2 * s + 5), "1h 2s 5ns ");
    EXPECT_EQ(Timer::FormatNanoseconds(25 * 3600 * s), "1d 1h ");
    // 1,500,000 ns plus 7,000 ns gives 1 ms and 507 us.
    EXPECT_EQ(Timer::FormatNanoseconds(61 * s + 1500000 + 7000), "1m 1s 1ms 507us ");
}

TEST(Timer, MeasuresWholeMilliseconds)
{
    Timer t;
    t.Restart();
    // Long enough that a busy machine does not stall the check after Restart
    // for as long.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const float ms = t.ElapsedMilliseconds();
    EXPECT_GE(ms, 100.0f);
    // The reading has no fractional part.
    EXPECT_EQ(ms, static_cast<float>(static_cast<int64_t>(ms)));  // whole milliseconds
    EXPECT_GE(t.ElapsedSeconds(), 0.1f);
    t.Restart();
    EXPECT_LT(t.ElapsedSeconds(), 0.1f);
}

TEST(Version, TextTripleAndCommit)
{
    EXPECT_EQ(MirelleVersion(), "3.0.0");
    EXPECT_EQ(MirelleVersionTriple(), std::make_tuple(3, 0, 0));
    // The commit id must be exactly seven lowercase hexadecimal digits.
    EXPECT_TRUE(std::regex_match(MirelleCommitId(), std::regex("[0-9a-f]{7}")))
        << MirelleCommitId();
    EXPECT_EQ(MirelleChangelog(), "${MIRELLE_CHANGELOG}");
}
