/*
 * Pins down exact results of the small utilities: random numbers, the elapsed timer, the byte
 * packer, bit operations, Base64 and URL escapes. Most tests compare against fixed values or
 * tables and then probe the first input past each limit. Where a refusal is logged, the test also
 * counts the message, so rewording a log text can break it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_fake_time.h"
#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqCore/zqUtilities/zqBitOperations.h"
#include "online/zqCore/zqUtilities/zqBytePacker.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"
#include "online/zqCore/zqUtilities/zqEncoding.h"
#include "online/zqCore/zqUtilities/zqRandom.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

TEST(Random, ZeroSeedWarnsAndRunsAsTheReplacementSeed)
{
    SdkScope sdk(false);
    zqRandom zero(0);
    EXPECT_EQ(sdk.log.count("Shouldn't use 0 for seed. 12,195,257 used instead."), 1u);
    // Equal seeds give equal sequences, so matching draws show which seed replaced the zero.
    zqRandom replacement(12195257u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(zero.nextUInt(), replacement.nextUInt());
    // The minimal standard generator: seed 1 gives 16807, then 282475249.
    zqRandom one(1);
    EXPECT_EQ(one.nextUInt(), 16807u);
    // 16807 squared is 282475249, still below the modulus 2^31 - 1, so no reduction takes place
    // yet.
    EXPECT_EQ(one.nextUInt(), 282475249u);
    zqRandom big(0xFFFFFFFFu);
    for (int i = 0; i < 100; ++i)
    {
        const uint32_t v = big.nextUInt();
        // A multiplicative generator that reached 0 would stay there, hence the lower bound of 1.
        EXPECT_GE(v, 1u);
        EXPECT_LE(v, 2147483647u);
    }
    uint8_t bytes[3];
    zqRandom a(7), b(7);
    a.nextBytes(bytes, 3);
    // nextBytes uses one draw per byte and keeps its low 8 bits, so two draws are skipped to line
    // up with the third byte.
    b.nextUInt();
    b.nextUInt();
    EXPECT_EQ(bytes[2], uint8_t(b.nextUInt() & 0xFF));
    EXPECT_LT(a.nextPercentage(), 100u);

    // 739806647 steps to 2^31 - 2, the largest value: × 2^-31 is 0.9999999991, which used to
    // round to 1.0f and leave [0, 1).
    zqRandom top(739806647u);
    EXPECT_LT(top.nextFraction(), 1.0f);
    top.setSeed(739806647u);
    EXPECT_EQ(top.nextPercentage(), 99u);
}

TEST(ElapsedTimer, ReadsTheInjectedMonotonicClock)
{
    FakeTime::Scope fake(0);
    zqElapsedTimer timer;
    // A timer that was never started reads 0.
    EXPECT_EQ(timer.getElapsedTimeInS(), 0.0f);
    timer.start(); // at clock 0: still started
    // 121 thousand million nanoseconds are 121 seconds.
    FakeTime::gNanoseconds += 121'000'000'000ull;
    EXPECT_FLOAT_EQ(timer.getElapsedTimeInS(), 121.0f);
    timer.reset();
    // The clock still stands at 121 s, so the 0 comes from the reset.
    EXPECT_EQ(timer.getElapsedTimeInS(), 0.0f);
}

TEST(BytePacker, EncodedUInt16Table)
{
    SdkScope sdk(false);
    struct Case
    {
        uint16_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {{0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x80}}, {0x7FFF, {0xFF, 0xFF}}};
    // The values sit on both sides of the switch from one byte to two, and at the largest
    // encodable value. Each is read back to show that the reader consumes just what the writer
    // produced.
    for (const Case& c : cases)
    {
        uint8_t out[2] = {};
        uint32_t offset = 0;
        ASSERT_TRUE(zqBytePacker::appendEncodedUInt16(out, 2, 0, &offset, c.value));
        EXPECT_EQ(std::vector<uint8_t>(out, out + offset), c.bytes);
        uint16_t back = 0;
        uint32_t readOffset = 0;
        EXPECT_TRUE(zqBytePacker::removeEncodedUInt16(out, offset, 0, &readOffset, &back));
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(readOffset, offset);
    }
    uint8_t out[2];
    uint32_t offset = 0;
    // 0x8000 needs the bit that marks the two-byte form, so it is refused.
    EXPECT_FALSE(zqBytePacker::appendEncodedUInt16(out, 2, 0, &offset, 0x8000));
    EXPECT_EQ(sdk.log.count("Integer is too big."), 1u);
}

TEST(BytePacker, CountingPassGivesTheExactSizeAndBoundsHold)
{
    SdkScope sdk(false);
    const char a[] = "abc";
    const uint8_t b[10] = {};
    uint32_t size = 0;
    // A null destination only adds up sizes: 3 bytes, 2 for the encoded 300 and 10 more make 15.
    EXPECT_TRUE(zqBytePacker::appendBuffer(nullptr, 0, size, &size, a, 3));
    EXPECT_TRUE(zqBytePacker::appendEncodedUInt16(nullptr, 0, size, &size, 300));
    EXPECT_TRUE(zqBytePacker::appendBuffer(nullptr, 0, size, &size, b, 10));
    EXPECT_EQ(size, 15u);
    std::vector<uint8_t> real(size);
    uint32_t at = 0;
    EXPECT_TRUE(zqBytePacker::appendBuffer(real.data(), size, at, &at, a, 3));
    EXPECT_TRUE(zqBytePacker::appendEncodedUInt16(real.data(), size, at, &at, 300));
    EXPECT_TRUE(zqBytePacker::appendBuffer(real.data(), size, at, &at, b, 10));
    EXPECT_EQ(at, size);
    // The buffer is exactly full, so even one more byte must fail.
    EXPECT_FALSE(zqBytePacker::appendBuffer(real.data(), size, at, &at, a, 1));
    EXPECT_EQ(sdk.log.count("Not enough room left to write 1 bytes."), 1u);

    uint8_t dst[4];
    uint32_t off = 0;
    EXPECT_FALSE(zqBytePacker::removeBuffer(real.data(), 2, 0, &off, dst, 4));
    EXPECT_EQ(off, 4u); // advanced anyway: callers stop at the first false
    EXPECT_EQ(sdk.log.count("Not enough data left to read 4 bytes."), 1u);

    // offset + size past 32 bits used to wrap: a counting pass then reported a small size.
    uint32_t wrapped = 0;
    // 0xFFFFFFF0 + 0x20 is 2^32 + 16, which would wrap to 16 in 32 bits.
    EXPECT_FALSE(zqBytePacker::appendBuffer(nullptr, 0, 0xFFFFFFF0u, &wrapped, b, 0x20));
    EXPECT_FALSE(zqBytePacker::removeBuffer(real.data(), size, 0xFFFFFFF0u, &wrapped, dst, 0x20));
    EXPECT_FALSE(zqBytePacker::skipBytes(real.data(), size, 0xFFFFFFF0u, &wrapped, 0x20));

    // Landing exactly on the end, 5 + 10 = 15, is allowed; one byte further is not.
    EXPECT_TRUE(zqBytePacker::skipBytes(real.data(), 15, 5, &off, 10));
    EXPECT_FALSE(zqBytePacker::skipBytes(real.data(), 15, 5, &off, 11));
    EXPECT_TRUE(zqBytePacker::rewindBytes(real.data(), 15, 5, &off, 5));
    EXPECT_EQ(off, 0u);
    EXPECT_FALSE(zqBytePacker::rewindBytes(real.data(), 15, 5, &off, 6));
    // Skipping refuses a null buffer, unlike append and remove, where null asks for counting.
    EXPECT_FALSE(zqBytePacker::skipBytes(nullptr, 15, 0, &off, 1));
}

TEST(BitOperations, HighBitAndNextPowerOfTwo)
{
    SdkScope sdk(false);
    struct Case
    {
        uint32_t v, next;
    } cases[] = {{1, 1}, {4, 4}, {5, 8}, {1025, 2048}, {0x80000000u, 0x80000000u}, {0x80000001u, 0}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(zqBitOperations::nextPowerOf2(c.v), c.next) << c.v;
    EXPECT_EQ(zqBitOperations::highBitNumber(1), 0u);
    EXPECT_EQ(zqBitOperations::highBitNumber(0x80000000u), 31u);
    EXPECT_EQ(zqBitOperations::highBitNumber(0), 0u);
    // Only the direct call with 0 is logged: nextPowerOf2(0) returns before it looks for a bit.
    EXPECT_EQ(sdk.log.count("no bits set"), 1u);
}

TEST(Encoding, Base64FinalGroupsAndStrictDecoding)
{
    SdkScope sdk;
    struct Case
    {
        std::string bytes, text;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
                 {std::string("\xff\xfe\x00", 3), "//4A"}};
    // The cases cover final groups of one, two and three bytes. The last holds a zero byte, so
    // lengths come from the string object and not from strlen.
    for (const Case& c : cases)
    {
        char text[32];
        ASSERT_TRUE(zqBase64::encode(reinterpret_cast<const uint8_t*>(c.bytes.data()), text,
                                     uint32_t(c.bytes.size()), sizeof text));
        EXPECT_EQ(std::string(text), c.text);
        uint8_t back[32];
        const int64_t n = zqBase64::decode(text, back, uint32_t(strlen(text)), sizeof back);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), size_t(n)), c.bytes);
    }
    char small[4];
    // One byte encodes to 4 characters, and the terminator makes it 5, one more than the buffer
    // holds.
    EXPECT_FALSE(zqBase64::encode(reinterpret_cast<const uint8_t*>("f"), small, 1, sizeof small));

    uint8_t out[8];
    // Decoding used to have no bound: 4096 characters ran far past a 1024-byte buffer.
    const std::string long4096(4096, 'A');
    std::vector<uint8_t> k1024(1024);
    // 4096 characters decode to 3072 bytes, three times the room given.
    EXPECT_EQ(zqBase64::decode(long4096.c_str(), k1024.data(), 4096, 1024), -1);
    // In turn: a character outside the alphabet, too much padding, padding before data, an
    // incomplete group, and white space at either end.
    const char* malformed[] = {"Zm9v!mFy", "Z===", "Zm=v", "Zm9", " Zm9v", "Zm9v\n"};
    for (const char* m : malformed)
        EXPECT_EQ(zqBase64::decode(m, out, uint32_t(strlen(m)), sizeof out), -1) << m;
    // Decoded data gets no terminator, so 6 bytes of room are enough for 6 bytes.
    EXPECT_EQ(zqBase64::decode("Zm9vYmFy", out, 8, 6), 6);
    EXPECT_EQ(zqBase64::decode("Zm9vYmFy", out, 8, 5), -1);
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Encoding, URLEscapesAndTheirBounds)
{
    SdkScope sdk;
    char out[64];
    // The space and the dot take three characters each and the other four stay single, which gives
    // 10; the terminator is not counted.
    EXPECT_EQ(zqURLEncode("a/b c.", out, 6, sizeof out), 10);
    EXPECT_STREQ(out, "a/b%20c%2e");
    EXPECT_EQ(zqURLEncode("a b", out, 3, 5), -1); // needs 6
    EXPECT_EQ(zqURLEncodedSize(0xFFFFFFFFu), 3 * 4294967295ull + 1); // no 32-bit wrap
    char back[64];
    EXPECT_EQ(zqURLDecode("a/b%20c%2e", back, 10, sizeof back), 6);
    EXPECT_STREQ(back, "a/b c.");
    // Broken escapes are copied as they stand: one has no hex digits, the other is cut off by the
    // end of the text.
    EXPECT_EQ(zqURLDecode("%zz%4", back, 5, sizeof back), 5);
    EXPECT_STREQ(back, "%zz%4");
    char* copy = zqStrdup("copy me");
    EXPECT_STREQ(copy, "copy me");
    // The copy belongs to the caller and goes back through the SDK's allocator.
    zqMemory::deallocate(copy);
    EXPECT_EQ(zqStrdup(nullptr), nullptr);
    // 2^62 times 8 is 2^65, which wraps to 0 in 64 bits; the product has to be checked, not just
    // computed.
    EXPECT_EQ(zqCallocate(1ull << 62, 8), nullptr);
    EXPECT_EQ(sdk.stop(), 0u);
}
