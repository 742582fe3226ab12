/*
 * Pins down the bit layout of zqBitBuffer and its behaviour at the edges of ranges, precision and
 * capacity. Most tests write into one buffer, wrap its bits in a second one and read them back
 * with the same bounds, because the bounds decide how many bits a value takes. Lengths are spelled
 * as 1 + n, the 1 being the header bit that tells whether the stream is type checked. Expected
 * failures are also matched against the log lines they leave, counted through SdkScope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "online/zqCore/zqContainers/zqBitBuffer.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace {
// Unpacks the buffer lowest bit first within each byte, the order in which it is filled, so
// expectations can be listed in stream order.
std::vector<int> bitsOf(const zqBitBuffer& b)
{
    std::vector<int> bits;
    for (uint32_t i = 0; i < b.getBitLength(); ++i)
        bits.push_back((b.getData()[i / 8] >> (i % 8)) & 1);
    return bits;
}
// Wraps what was written so far in a new buffer that reads from the start. The mode comes from the
// leading header bit, so this serves checked and unchecked writers alike.
zqReference<zqBitBuffer> readerOf(const zqBitBuffer& b)
{
    return new zqBitBuffer(b.getData(), b.getBitLength(), true);
}
} // namespace

TEST(BitBuffer, EdgeTableBits)
{
    // The inner block makes each zqReference go out of scope before stop() is called at the end.
    SdkScope sdk;
    {
        zqReference<zqBitBuffer> b = new zqBitBuffer(64, true);
        const uint32_t five = 5;
        ASSERT_TRUE(b->writeDataType(ZQ_BUFFER_UINT32));
        ASSERT_TRUE(b->writeBits(&five, 32));
        // 1 header bit + 5 tag bits + 32 value bits.
        EXPECT_EQ(b->getBitLength(), 38u);
        const std::vector<int> bits = bitsOf(*b);
        // Header 1, then tag 8 as 0,0,0,1,0, then the low three bits of five as 1,0,1.
        EXPECT_EQ(std::vector<int>(bits.begin(), bits.begin() + 9), (std::vector<int>{1, 0, 0, 0, 1, 0, 1, 0, 1}));

        const uint8_t seven = 7;
        // The lowest bit of 7 is taken as the header and turns checking on, which leaves seven
        // bits to read.
        zqReference<zqBitBuffer> over = new zqBitBuffer(&seven, 8, true);
        EXPECT_TRUE(over->isTypeChecked());
        uint8_t rest = 0;
        EXPECT_TRUE(over->readBits(&rest, 7));
        EXPECT_EQ(rest, 0x03); // 1,1,0,0,0,0,0

        zqReference<zqBitBuffer> plain = new zqBitBuffer(32, false);
        // 40 is clamped to 20 before writing. The offset from 10 is then at most 10, which takes 4
        // bits.
        ASSERT_TRUE(plain->writeRangedUInt32(40, 10, 20, false));
        EXPECT_EQ(plain->getBitLength(), 1u + 4u);
        uint32_t back = 0;
        EXPECT_TRUE(readerOf(*plain)->readRangedUInt32(&back, 10, 20, false));
        EXPECT_EQ(back, 20u);
        zqReference<zqBitBuffer> same = new zqBitBuffer(32, false);
        // A range of one value needs no bits: only the header is there, and the reader gets 9 from
        // its own bounds, although 7 was passed in.
        ASSERT_TRUE(same->writeRangedUInt32(7, 9, 9, false));
        EXPECT_EQ(same->getBitLength(), 1u);
        EXPECT_TRUE(readerOf(*same)->readRangedUInt32(&back, 9, 9, false));
        EXPECT_EQ(back, 9u);

        zqReference<zqBitBuffer> f = new zqBitBuffer(32, false);
        // 1.0 / 0.01 gives 100 steps, which fit in 7 bits; 0.5 is step 50. The shift by one below
        // skips the header.
        ASSERT_TRUE(f->writeRangedFloat32(0.5f, 0.0f, 1.0f, 0.01f));
        EXPECT_EQ(f->getBitLength(), 1u + 7u);
        EXPECT_EQ((f->getData()[0] >> 1) & 0x7F, 50);
        float fb = 0;
        EXPECT_TRUE(readerOf(*f)->readRangedFloat32(&fb, 0.0f, 1.0f, 0.01f));
        EXPECT_FLOAT_EQ(fb, 0.5f);

        zqReference<zqBitBuffer> wide = new zqBitBuffer(64, false);
        // 1e10 steps do not fit in 32 bits, so the float goes out unquantised: 123.25 survives
        // although the precision is 1.
        ASSERT_TRUE(wide->writeRangedFloat32(123.25f, 0.0f, 1e10f, 1.0f));
        EXPECT_EQ(wide->getBitLength(), 33u);
        EXPECT_EQ(sdk.log.count("No compression performed."), 1u);
        EXPECT_TRUE(readerOf(*wide)->readRangedFloat32(&fb, 0.0f, 1e10f, 1.0f));
        EXPECT_EQ(fb, 123.25f);

        const uint32_t word = 0xFFFFFFFFu;
        zqReference<zqBitBuffer> thirtyTwo = new zqBitBuffer(&word, 32, false);
        uint64_t big = 0;
        EXPECT_FALSE(thirtyTwo->readBits(&big, 33));
        EXPECT_TRUE(thirtyTwo->hasFailed());

        zqReference<zqBitBuffer> checked = new zqBitBuffer(8, true);
        zqReference<zqBitBuffer> unchecked = new zqBitBuffer(8, false);
        ASSERT_TRUE(unchecked->writeBits(&word, 5));
        const uint32_t before = checked->getBitLength();
        // The refusal must come before any bit is copied, hence the length compared with the one
        // taken before.
        EXPECT_FALSE(checked->append(*unchecked));
        EXPECT_EQ(checked->getBitLength(), before);
        EXPECT_EQ(sdk.log.count("Attempt made to append a zqBitBuffer that is not type checked to a zqBitBuffer "
                                "that is type checked."),
                  1u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(BitBuffer, TypedValuesRoundTripAndMismatchesAreNamed)
{
    SdkScope sdk;
    {
        zqReference<zqBitBuffer> b = new zqBitBuffer(8, true);
        ASSERT_TRUE(b->writeRangedUInt32(300, 0, 1000, true));
        ASSERT_TRUE(b->writeRangedInt32(-5, -10, 10));
        ASSERT_TRUE(b->writeRangedFloat32(2.5f, -4.0f, 4.0f, 0.5f));
        ASSERT_TRUE(b->writeDataType(ZQ_BUFFER_BOOL));
        const uint8_t one = 1;
        ASSERT_TRUE(b->writeBits(&one, 1));
        // Reads must follow the order of the writes, with the same bounds, since each one starts
        // where the last ended.
        zqReference<zqBitBuffer> r = readerOf(*b);
        uint32_t u = 0;
        int32_t i = 0;
        float f = 0;
        EXPECT_TRUE(r->readRangedUInt32(&u, 0, 1000, true));
        EXPECT_EQ(u, 300u);
        EXPECT_TRUE(r->readRangedInt32(&i, -10, 10));
        EXPECT_EQ(i, -5);
        // 2.5 is 13 steps of 0.5 above -4, so it is restored exactly and can be compared with
        // EXPECT_EQ.
        EXPECT_TRUE(r->readRangedFloat32(&f, -4.0f, 4.0f, 0.5f));
        EXPECT_EQ(f, 2.5f);
        // The next tag is the Bool written last; the log names both the type asked for and the one
        // found.
        EXPECT_FALSE(r->readDataType(ZQ_BUFFER_UINT32));
        EXPECT_EQ(sdk.log.count("Expected: UInt32 , read: Bool "), 1u);

        zqReference<zqBitBuffer> bounds = readerOf(*b);
        EXPECT_TRUE(bounds->readRangedUInt32(&u, 0, 2000, true)); // mismatching bounds are logged, read goes on
        EXPECT_EQ(sdk.log.count("Range error. Expected: (0,2000), read: (0,1000)"), 1u);

        char name[8];
        // 0 means the name was written, even if cut. Without a buffer the result is the length
        // needed, not counting the terminator.
        EXPECT_EQ(zqBitBuffer::getDataTypeName(16, name, sizeof name), 0u);
        EXPECT_STREQ(name, "String");
        EXPECT_EQ(zqBitBuffer::getDataTypeName(99, nullptr, 0), 12u); // "Unknown Type"
        // Five bytes hold four characters and the terminator.
        EXPECT_EQ(zqBitBuffer::getDataTypeName(15, name, 5), 0u);
        EXPECT_STREQ(name, "Rang");
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(BitBuffer, NonFiniteValuesAndBadRangesAreDefinedOnBothSides)
{
    SdkScope sdk;
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        struct Case
        {
            float value, begin, end, precision;
            // Writer and reader each work this width out from the bounds and precision alone. From
            // 1 to 2 by 0.25 there are steps 0 to 4, so 3 bits.
            uint32_t bits; // after the header
            float expected;
        } cases[] = {
            {nan, 1.0f, 2.0f, 0.25f, 3, 1.0f},   // NaN writes begin
            {inf, 1.0f, 2.0f, 0.25f, 3, 2.0f},   // clamps to the end
            {-inf, 1.0f, 2.0f, 0.25f, 3, 1.0f},  // and to the beginning
            {3.0f, 0.0f, 4294967296.0f, 1.0f, 32, 3.0f}, // 2^32 steps: sent whole
            {3.0f, 0.0f, 1.0f, 0.0f, 32, 3.0f},  // zero precision: sent whole
            {3.0f, 0.0f, 1.0f, nan, 32, 3.0f},   // NaN precision
            {3.0f, 0.0f, inf, 1.0f, 32, 3.0f},   // infinite bound
            {3.0f, 5.0f, 1.0f, 1.0f, 32, 3.0f},  // reversed bounds
            {0.75f, 0.0f, 4294967040.0f, 1.0f, 32, 1.0f}, // just below 2^32 steps: 32 bits quantised
        };
        for (const Case& c : cases)
        {
            zqReference<zqBitBuffer> w = new zqBitBuffer(64, false);
            ASSERT_TRUE(w->writeRangedFloat32(c.value, c.begin, c.end, c.precision));
            EXPECT_EQ(w->getBitLength(), 1u + c.bits) << c.value << " " << c.end << " " << c.precision;
            // No case expects -1, so a read that leaves its output untouched shows up.
            float back = -1;
            EXPECT_TRUE(readerOf(*w)->readRangedFloat32(&back, c.begin, c.end, c.precision));
            EXPECT_EQ(back, c.expected) << c.value << " " << c.end << " " << c.precision;
        }
        // Type-checked: the header and the whole-value tag line up on both sides.
        zqReference<zqBitBuffer> t = new zqBitBuffer(64, true);
        // A negative precision also sends the value whole, and then it is not clamped: 9 comes
        // back although the range ends at 1.
        ASSERT_TRUE(t->writeRangedFloat32(9.0f, 0.0f, 1.0f, -1.0f));
        float back = 0;
        EXPECT_TRUE(readerOf(*t)->readRangedFloat32(&back, 0.0f, 1.0f, -1.0f));
        EXPECT_EQ(back, 9.0f);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(BitBuffer, HostileRangedOffsetsNearTheTopClampToTheEnd)
{
    SdkScope sdk;
    {
        // Five bits of ones over a 17-value range at the top of 32 bits: begin + 31 lies past
        // end (and past 32 bits), so the read reports the range error and gives end.
        const uint32_t ones = 31;
        zqReference<zqBitBuffer> w = new zqBitBuffer(8, false);
        // Written raw, because the ranged writer would clamp and could not produce an offset above
        // 16.
        ASSERT_TRUE(w->writeBits(&ones, 5));
        uint32_t u = 0;
        // In 32 bits 0xFFFFFFEF + 31 wraps to 14, which lies below begin; the overflow has to be
        // caught for the result to be end.
        EXPECT_TRUE(readerOf(*w)->readRangedUInt32(&u, 0xFFFFFFEFu, 0xFFFFFFFFu, false));
        EXPECT_EQ(u, 0xFFFFFFFFu);
        int32_t i = 0;
        // The signed twin: the sum would pass INT32_MAX by 15.
        EXPECT_TRUE(readerOf(*w)->readRangedInt32(&i, INT32_MAX - 16, INT32_MAX));
        EXPECT_EQ(i, INT32_MAX);
        EXPECT_EQ(sdk.log.count("read error u is out of range."), 1u);
        EXPECT_EQ(sdk.log.count("read error i is out of range."), 1u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(BitBuffer, GrowsAcrossByteBoundariesAndAppends)
{
    SdkScope sdk;
    {
        // Starts with no room, so every byte comes from growth. After the header bit each 8-bit
        // value straddles two bytes.
        zqReference<zqBitBuffer> w = new zqBitBuffer(0, false);
        for (uint32_t v = 0; v < 200; ++v)
            ASSERT_TRUE(w->writeRangedUInt32(v, 0, 255, false));
        zqReference<zqBitBuffer> tail = new zqBitBuffer(0, false);
        const uint32_t pattern = 0x2A5;
        ASSERT_TRUE(tail->writeBits(&pattern, 11));
        ASSERT_TRUE(w->append(*tail));
        // The header of tail is not copied: 1 + 1600 + 11 bits, with only one header for the
        // joined stream.
        EXPECT_EQ(w->getBitLength(), 1u + 200 * 8 + 11);
        zqReference<zqBitBuffer> r = readerOf(*w);
        for (uint32_t v = 0; v < 200; ++v)
        {
            uint32_t got = 0;
            ASSERT_TRUE(r->readRangedUInt32(&got, 0, 255, false));
            ASSERT_EQ(got, v);
        }
        uint32_t got = 0;
        // The appended bits start at position 1601, in the middle of a byte, so this also checks
        // that append() shifts them into place.
        EXPECT_TRUE(r->readBits(&got, 11));
        EXPECT_EQ(got, pattern);
        // Appending leaves the source's read position just after its header, so tail could still
        // be read or appended again.
        EXPECT_EQ(tail->getReadPosition(), 1u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}
