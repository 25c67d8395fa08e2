/*
 * Tests for RandomNumberGenerator. They pin the draws for one known seed, check that equal seeds
 * give equal sequences, and check how NextBelow, NextInRange and NextUnit derive their values from
 * Next. Most cases build two generators from the same seed. One is advanced through the method
 * under test and the other through Next, so an extra or missing step shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "readsets/RandomNumberGenerator.h"

using Quorin::Tarsel::RandomNumberGenerator;

namespace {

// Collects count successive NextBelow(bound) draws so a whole sequence can be compared in one
// assertion.
std::vector<uint32_t> Draws(RandomNumberGenerator& rng, uint32_t bound, size_t count)
{
    std::vector<uint32_t> values;
    for (size_t i = 0; i < count; ++i)
        values.push_back(rng.NextBelow(bound));
    return values;
}

}  // namespace

TEST(RandomNumberGenerator, KnownDrawsForSeed42)
{
    RandomNumberGenerator a{42};
    // These expected values fix the sequence for seed 42, so any change to seeding or stepping
    // breaks them. A fresh generator b lets the bound-10 run start again from the seeded state.
    EXPECT_EQ(Draws(a, 1000, 5), (std::vector<uint32_t>{266, 598, 369, 432, 880}));
    RandomNumberGenerator b{42};
    EXPECT_EQ(Draws(b, 10, 10), (std::vector<uint32_t>{6, 8, 9, 2, 0, 9, 4, 0, 7, 1}));
}

TEST(RandomNumberGenerator, SameSeedSameSequenceAndExtremeSeeds)
{
    // Seeds 0 and the all-ones value are included to show that neither extreme breaks determinism.
    // Each pair is compared over 10000 draws in lockstep.
    for (const uint32_t seed : {0u, 1u, 42u, 0xFFFFFFFFu}) {
        RandomNumberGenerator a{seed};
        RandomNumberGenerator b{seed};
        for (int i = 0; i < 10000; ++i)
            ASSERT_EQ(a.Next(), b.Next()) << "seed " << seed << " draw " << i;
    }
    RandomNumberGenerator zero{0};
    RandomNumberGenerator max{0xFFFFFFFFu};
    // The two extreme seeds must also give different draws, here eight draws below one million.
    EXPECT_NE(Draws(zero, 1000000, 8), Draws(max, 1000000, 8));
}

TEST(RandomNumberGenerator, NextBelowZeroDoesNotAdvance)
{
    RandomNumberGenerator a{7};
    RandomNumberGenerator b{7};
    // Bound 0 returns 0 without consuming a step, so a and b are still in step afterwards.
    EXPECT_EQ(a.NextBelow(0), 0u);
    EXPECT_EQ(a.Next(), b.Next());

    // Any other bound costs exactly one step.
    a.NextBelow(1);
    b.Next();
    EXPECT_EQ(a.Next(), b.Next());
}

TEST(RandomNumberGenerator, NextBelowIsLow32BitsModuloBound)
{
    RandomNumberGenerator a{99};
    RandomNumberGenerator b{99};
    // The bounds run from 1 to the full 32-bit range, including one just above half of it. In
    // every case NextBelow equals the low 32 bits of the matching Next taken modulo the bound.
    for (const uint32_t bound : {1u, 2u, 3u, 7u, 1000u, 65536u, 0x80000001u, 0xFFFFFFFFu}) {
        const uint32_t low = static_cast<uint32_t>(b.Next());
        EXPECT_EQ(a.NextBelow(bound), low % bound) << bound;
    }
}

TEST(RandomNumberGenerator, NextInRange)
{
    RandomNumberGenerator rng{42};
    EXPECT_EQ(rng.NextInRange(5, 5), 5u);
    try {
        rng.NextInRange(6, 5);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "minValue > maxValue");
    }
    for (int i = 0; i < 1000; ++i) {
        const uint32_t v = rng.NextInRange(10, 20);
        // Over 1000 draws, NextInRange(10, 20) stays within 10 inclusive to 20 exclusive.
        // NextInRange(5, 5) returns 5, and a reversed range throws invalid_argument.
        EXPECT_GE(v, 10u);
        EXPECT_LT(v, 20u);
    }
}

TEST(RandomNumberGenerator, NextUnitIsScaledLow32Bits)
{
    RandomNumberGenerator a{5};
    RandomNumberGenerator b{5};
    for (int i = 0; i < 1000; ++i) {
        const double u = a.NextUnit();
        EXPECT_GE(u, 0.0);
        EXPECT_LE(u, 1.0);
        // Dividing the low 32 bits by 4294967295, the largest 32-bit value, maps them onto [0, 1]
        // with both ends reachable.
        EXPECT_EQ(u, static_cast<uint32_t>(b.Next()) / 4294967295.0);
    }
}
