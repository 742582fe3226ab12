/*
 * Checks the game's random numbers against std::mt19937, used as an independent engine. The
 * reference is not seeded in the standard way: the game generator's freshly filled state is copied
 * into it as text, so both start from the same words and must then agree draw by draw. The
 * remaining tests pin the range helpers' bounds and the arithmetic that turns a date and a device
 * name into a seed.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "game/ui2d/Random.h"

using namespace Vyx::Game;

namespace {

// std::mt19937 loaded with the state the 1998 seeding makes: its outputs are the reference.
std::mt19937 referenceFor(uint32_t seed)
{
    GameMersenneTwister filled(seed);
    std::stringstream text;
    for (uint32_t word : filled.state())
        text << word << ' ';
#ifdef __GLIBCXX__
    // A position equal to the state size marks every word as used, so the reference regenerates
    // its state on the first draw.
    text << GameMersenneTwister::kStateSize; // this library also stores the position
#endif
    std::mt19937 reference;
    text >> reference;
    return reference;
}

} // namespace

TEST(Random, SeedingMatchesTheReferenceEngine)
{
    for (uint32_t seed : {1u, 4357u, 0xdeadbeefu, 0u})
    {
        std::mt19937 reference = referenceFor(seed);
        std::mt19937 standardSeeded(seed);
        GameMersenneTwister mt(seed);
        bool differsFromStandardSeeding = false;
        for (int i = 0; i < 2000; ++i) // past the first regeneration of the state
        {
            uint32_t value = mt.next32();
            ASSERT_EQ(value, reference()) << "seed " << seed << " draw " << i;
            // The standard engine must advance on each pass too, or the comparison would be
            // between different draws.
            differsFromStandardSeeding |= value != standardSeeded();
        }
        EXPECT_TRUE(differsFromStandardSeeding);
    }
    // The 1998 seeding's published first output for seed 4357.
    EXPECT_EQ(GameMersenneTwister(4357).next32(), 3510405877u);
}

TEST(Random, GameRandomOperations)
{
    Random unseeded;
    EXPECT_EQ(unseeded.next(), 0);
    EXPECT_EQ(unseeded.getSeed(), 1);

    Random r(77);
    r.seed();
    std::mt19937 reference = referenceFor(77);
    // next() gives the low 16 bits of each 32-bit output, so 0xdeadbeef would come out as 0xbeef.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(r.next(), reference() & 0xffffu);

    r.setSeed(5);
    EXPECT_EQ(r.getSeed(), 5);
    std::set<int> seen;
    for (int i = 0; i < 300; ++i)
    {
        // The upper bound is excluded: 5 to 8 yields 5, 6 or 7, hence three distinct values below.
        int v = r.nextInRange(5, 8);
        ASSERT_TRUE(v >= 5 && v <= 7) << v;
        seen.insert(v);
        ASSERT_LT(r.nextBelow(3), 3);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(r.nextBelow(0), 0);
    EXPECT_EQ(r.nextInRange(4, 4), 4);
}

TEST(Random, ClockSeed)
{
    EXPECT_EQ(fnv1a32(""), 0x811c9dc5u);
    EXPECT_EQ(fnv1a32("a"), 0xe40c292cu);
    LocalDate date{2026, 12, 19, 13, 34, 14};
    // Each month counts as 31 days (2678400 seconds) and each year as twelve of those (32140800),
    // so the sum here is 226676054.
    uint32_t time = 14 + 34 * 60 + 13 * 3600 + 19 * 86400 + 12 * 2678400u + 6 * 32140800u;
    EXPECT_EQ(clockSeedFrom(date, ""), time ^ 0x811c9dc5u);
    EXPECT_EQ(clockSeedFrom(date, "device-1"), time ^ fnv1a32("device-1"));
    EXPECT_NE(clockSeedFrom(date, "device-1"), clockSeedFrom(date, "device-2"));
}
