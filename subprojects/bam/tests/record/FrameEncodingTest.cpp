/*
 * Checks the codec that packs 16-bit frame counts into one byte and back, using worked values, an
 * exhaustive nearest-code search and concurrent first calls. It also checks the photon codec,
 * which stores floats as tenths in uint16.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <thread>

#include "quorin/bam/record/FrameEncoding.h"
#include "record/PhotonEncoding.h"

using namespace Quorin::BAM;

TEST(FrameEncoding, WorkedValues)
{
    // Codes up to 64 are exact, then steps grow: codes to 127 by 2, to 191 by 4, to 255 by 8. So
    // 66 is code 65, 191 rounds to code 128 (192), and anything past 952 clamps to 255.
    EXPECT_EQ((std::vector<uint8_t>{0, 63, 64, 65, 65, 128, 255, 255, 255}),
              EncodeFrames({0, 63, 64, 65, 66, 191, 952, 953, 65535}));
    EXPECT_EQ((std::vector<uint16_t>{0, 63, 64, 190, 192, 444, 448, 952}),
              DecodeFrames({0, 63, 64, 127, 128, 191, 192, 255}));
    // 192 is code 128 and 196 is code 129; 194 is a tie and goes to the higher code, while 193
    // rounds down to 192's code.
    const auto c = EncodeFrames({193, 194, 195, 196, 192});
    EXPECT_EQ(c[3], c[1]);
    EXPECT_EQ(c[3], c[2]);
    EXPECT_EQ(c[4], c[0]);
    EXPECT_TRUE(EncodeFrames({}).empty());
    EXPECT_TRUE(DecodeFrames({}).empty());
}

// The table lookup against a plain search for the nearest code (ties to the
// higher code), for every 16-bit count.
TEST(FrameEncoding, MatchesNearestCodeSearch)
{
    std::vector<uint8_t> all(256);
    for (int c = 0; c < 256; ++c)
        all[c] = static_cast<uint8_t>(c);
    const std::vector<uint16_t> frameOf = DecodeFrames(all);
    // The decode table must strictly increase, or the nearest-code search below would be
    // ambiguous.
    for (int c = 1; c < 256; ++c)
        ASSERT_LT(frameOf[c - 1], frameOf[c]);

    std::vector<uint16_t> counts(65536);
    for (int f = 0; f < 65536; ++f)
        counts[f] = static_cast<uint16_t>(f);
    const std::vector<uint8_t> codes = EncodeFrames(counts);
    for (int f = 0; f < 65536; ++f) {
        int best = 0;
        for (int c = 1; c < 256; ++c)
            if (std::abs(frameOf[c] - f) <= std::abs(frameOf[best] - f)) best = c;
        ASSERT_EQ(best, codes[f]) << "count " << f;
    }
    // Exact for small counts; every code survives a round trip.
    for (int f = 0; f <= 64; ++f)
        EXPECT_EQ(f, frameOf[codes[f]]);
    EXPECT_EQ(all, EncodeFrames(frameOf));
}

TEST(FrameEncoding, ConcurrentFirstUse)
{
    std::vector<std::thread> threads;
    std::vector<std::vector<uint8_t>> results(8);
    // Eight threads make the first encode at once; whatever setup the first call does must give
    // each the same codes.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&results, i] { results[i] = EncodeFrames({0, 100, 500, 952}); });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(results[0], r);
}

TEST(PhotonEncoding, ScalesClampsAndTruncates)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values are multiplied by ten and truncated, so 1.99 gives 19; +inf and anything past 6553.5
    // clamp to 65535, while negatives, NaN and -inf give 0.
    EXPECT_EQ((std::vector<uint16_t>{0, 15, 19, 12345, 65535, 65535, 0, 0, 0, 65535, 0}),
              EncodePhotons({0.0f, 1.5f, 1.99f, 1234.5f, 6553.5f, 1e9f, -3.0f, -0.05f, nan, inf, -inf}));
    EXPECT_EQ((std::vector<float>{0.0f, 1.5f, 6553.5f}), DecodePhotons({0, 15, 65535}));
    EXPECT_TRUE(EncodePhotons({}).empty());
}
