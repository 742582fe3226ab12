// The nibble lists of the platform object file: numbers, location deltas and bad streams.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/core/objectfiles/kqKQZFormat.h"

namespace Vyx::Core::Test
{

using namespace kqKQZ;

namespace
{
// The nibbles of a stream in order: low half of each byte first.
std::vector<uint8_t> nibblesOf(const std::vector<uint8_t>& bytes, size_t count)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(i % 2 ? uint8_t(bytes[i / 2] >> 4) : uint8_t(bytes[i / 2] & 15));
    return out;
}
} // namespace

TEST(KqzCodec, NumbersTakeTheirNibbles)
{
    struct Case
    {
        uint32_t value;
        std::vector<uint8_t> nibbles;
    } cases[] = {
        {0, {0}},
        {7, {7}},
        {8, {8, 1}},
        {63, {15, 7}},
        {64, {8, 8, 1}},
        {511, {15, 15, 7}},
        {0x3FFFFFFF, {15, 15, 15, 15, 15, 15, 15, 15, 15, 7}},
    };
    for (const Case& c : cases)
    {
        kqKQZNibbleWriter w;
        w.putNumber(c.value);
        std::vector<uint8_t> bytes = w.finish();
        EXPECT_EQ(bytes.size() % 4, 0u);
        EXPECT_EQ(nibblesOf(bytes, c.nibbles.size()), c.nibbles) << c.value;
        kqKQZNibbleReader r(bytes.data(), bytes.size());
        uint32_t back = 0;
        ASSERT_TRUE(r.getNumber(back));
        EXPECT_EQ(back, c.value);
    }
}

TEST(KqzCodec, LocationListsAreDeltas)
{
    struct Case
    {
        std::vector<uint32_t> locations;
        std::vector<uint8_t> nibbles;
    } cases[] = {
        {{4}, {0}},                            // section 0 offset 4: one nibble 0
        {{4, 8, 16, 48}, {0, 0, 1, 7}},        // 4 to 32 bytes after the previous: one nibble
        {{8, 44}, {1, 8, 1}},                  // 36 bytes on: d = 8
        {{encode(1, 4)}, {8, 8, 8, 8, 8, 8, 8, 2}}, // (0x1000004 >> 2) - 1 = 1 << 22
    };
    for (const Case& c : cases)
    {
        kqKQZNibbleWriter w;
        ASSERT_TRUE(w.putLocations(c.locations.data(), c.locations.size()));
        std::vector<uint8_t> bytes = w.finish();
        EXPECT_EQ(nibblesOf(bytes, c.nibbles.size()), c.nibbles);
        kqKQZNibbleReader r(bytes.data(), bytes.size());
        std::vector<uint32_t> back;
        ASSERT_TRUE(r.getLocations(uint32_t(c.locations.size()), back));
        EXPECT_EQ(back, c.locations);
    }
}

TEST(KqzCodec, UnsortedOrUnalignedListsAreRefused)
{
    const std::vector<uint32_t> bad[] = {{8, 8}, {12, 8}, {6}, {0}, {4, 10}};
    for (const auto& list : bad)
    {
        kqKQZNibbleWriter w;
        EXPECT_FALSE(w.putLocations(list.data(), list.size()));
        EXPECT_TRUE(w.bytes().empty());
    }
}

TEST(KqzCodec, ShortOrOverlongStreamsFail)
{
    // A number that never ends, one wider than 32 bits, more entries than nibbles.
    const uint8_t endless[] = {0x88, 0x88};
    const uint8_t wide[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00};
    uint32_t v;
    kqKQZNibbleReader a(endless, sizeof(endless));
    EXPECT_FALSE(a.getNumber(v));
    kqKQZNibbleReader b(wide, sizeof(wide));
    EXPECT_FALSE(b.getNumber(v));
    std::vector<uint32_t> out;
    const uint8_t two[] = {0x00};
    kqKQZNibbleReader c(two, sizeof(two));
    EXPECT_FALSE(c.getLocations(3, out));
    // Deltas that run past 2^32.
    std::vector<uint8_t> big;
    kqKQZNibbleWriter w;
    w.putNumber(0x3FFFFFFF);
    w.putNumber(0x3FFFFFFF);
    big = w.finish();
    kqKQZNibbleReader d(big.data(), big.size());
    EXPECT_FALSE(d.getLocations(2, out));
}

TEST(KqzCodec, WalkingAListGivesWhatReadingItGives)
{
    // Written lists of every delta width, and damaged streams: both readers agree on every
    // answer, wherever a number sits against the end of the stream.
    std::mt19937 random(124);
    for (int round = 0; round < 4000; ++round)
    {
        std::vector<uint8_t> bytes;
        uint32_t count = 1 + random() % 24;
        if (round % 2)
        {
            std::vector<uint32_t> locations;
            uint64_t at = 0;
            for (uint32_t i = 0; i < count; ++i)
            {
                uint32_t width = 1 + random() % 30;
                at += 4 * (1 + (uint64_t(random()) & ((uint64_t(1) << width) - 1)) % 0x3FFFFFFF);
                if (at > 0xFFFFFFFFu)
                    break;
                locations.push_back(uint32_t(at));
            }
            count = uint32_t(locations.size());
            kqKQZNibbleWriter w;
            ASSERT_TRUE(w.putLocations(locations.data(), locations.size()));
            bytes = w.finish();
            bytes.resize(bytes.size() - random() % 2 * (bytes.size() / 3)); // now and then cut short
        }
        else
            for (uint32_t i = 0, n = random() % 40; i < n; ++i)
                bytes.push_back(uint8_t(random() % 3 ? random() | 0x88 : random()));
        std::vector<uint32_t> read, walked;
        bool readOk = kqKQZNibbleReader(bytes.data(), bytes.size()).getLocations(count, read);
        bool walkedOk = kqKQZNibbleReader(bytes.data(), bytes.size()).forEachLocation(count, [&](uint32_t l) {
            walked.push_back(l);
            return true;
        });
        ASSERT_EQ(readOk, walkedOk) << "round " << round;
        if (readOk)
        {
            ASSERT_EQ(read, walked) << "round " << round;
        }
    }
}

TEST(KqzCodec, ThePointerWidthWordIsZeroForFourByteSlots)
{
    // The header block's reserved word was 0 in every file of 4-byte slots.
    const std::pair<size_t, uint32_t> cases[] = {{4, 0}, {8, 8}};
    for (const auto& [slot, word] : cases)
        EXPECT_EQ(pointerWidthWord(slot), word) << slot;
    EXPECT_EQ(kPointerWidth, sizeof(void*) == 8 ? 8u : 0u);
}

} // namespace Vyx::Core::Test
