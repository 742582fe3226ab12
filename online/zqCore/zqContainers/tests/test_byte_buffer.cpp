#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/zqCore/zqContainers/zqByteBuffer.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace {
std::vector<uint8_t> bytesOf(const zqByteBuffer& b)
{
    return std::vector<uint8_t>(b.getData(), b.getData() + b.getDataSize());
}
// A buffer being read over the given bytes (as the lobby connection makes them).
zqReference<zqByteBuffer> over(const std::vector<uint8_t>& bytes)
{
    return new zqByteBuffer(bytes.data(), uint32_t(bytes.size()));
}
} // namespace

TEST(ByteBuffer, EdgeTableBytes)
{
    SdkScope sdk;
    {
        zqReference<zqByteBuffer> checked = new zqByteBuffer(64, true);
        EXPECT_TRUE(checked->write(uint32_t(5)));
        EXPECT_EQ(bytesOf(*checked), (std::vector<uint8_t>{0x08, 0x05, 0x00, 0x00, 0x00}));

        zqReference<zqByteBuffer> plain = new zqByteBuffer(64, false);
        EXPECT_TRUE(plain->write(uint32_t(5)));
        EXPECT_EQ(bytesOf(*plain), (std::vector<uint8_t>{0x05, 0x00, 0x00, 0x00}));

        zqReference<zqByteBuffer> nan = new zqByteBuffer(64, true);
        EXPECT_TRUE(nan->write(uint32_t(0xFFFFFFFFu)));
        EXPECT_EQ(bytesOf(*nan), (std::vector<uint8_t>{0x14}));
        EXPECT_FALSE(plain->write(uint32_t(0xFFFFFFFFu)));
        EXPECT_EQ(sdk.log.count("NaN types cannot be used on not type checked byte buffers"), 1u);

        zqReference<zqByteBuffer> s = new zqByteBuffer(64, true);
        EXPECT_TRUE(s->writeString("abc", 64));
        EXPECT_EQ(bytesOf(*s), (std::vector<uint8_t>{0x10, 0x61, 0x62, 0x63, 0x00}));
        zqReference<zqByteBuffer> cut = new zqByteBuffer(64, true);
        const char unterminated[4] = {'a', 'b', 'c', 'd'};
        EXPECT_TRUE(cut->writeString(unterminated, 4));
        EXPECT_EQ(bytesOf(*cut), (std::vector<uint8_t>{0x10, 0x61, 0x62, 0x63, 0x00}));
        EXPECT_EQ(sdk.log.count("String was not null terminated. Data will be truncated."), 1u);

        zqReference<zqByteBuffer> array = new zqByteBuffer(64, true);
        EXPECT_TRUE(array->writeArrayStart(ZQ_BUFFER_UINT16, 3, 2));
        for (uint16_t v : {uint16_t(1), uint16_t(2), uint16_t(3)})
            EXPECT_TRUE(array->write(&v, 2));
        array->writeArrayEnd();
        EXPECT_TRUE(array->isTypeChecked());
        EXPECT_EQ(bytesOf(*array), (std::vector<uint8_t>{0x6A, 0x08, 0x06, 0, 0, 0, 0x03, 0, 0, 0, 1, 0, 2, 0, 3, 0}));
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(ByteBuffer, NoValueMarkersTable)
{
    SdkScope sdk;
    {
        zqReference<zqByteBuffer> b = new zqByteBuffer(64, true);
        EXPECT_TRUE(b->write(int32_t(0x7FFFFFFF)));
        EXPECT_TRUE(b->write(uint32_t(0xFFFFFFFFu)));
        EXPECT_TRUE(b->write(int64_t(INT64_MAX)));
        EXPECT_TRUE(b->write(uint64_t(UINT64_MAX)));
        EXPECT_TRUE(b->write(2147483648.0f));
        EXPECT_TRUE(b->write(9223372036854775808.0));
        EXPECT_TRUE(b->writeString(nullptr, 10));
        EXPECT_EQ(bytesOf(*b), std::vector<uint8_t>(7, 0x14));
        // A NaN where a value is expected fails the tag check; readNAN takes it.
        zqReference<zqByteBuffer> r = over(bytesOf(*b));
        int32_t v = 0;
        EXPECT_FALSE(r->read(v));
        EXPECT_EQ(sdk.log.count("Expected: Int32 , read: NaN "), 1u);
        EXPECT_TRUE(r->readNAN());
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(ByteBuffer, CountingPassThenAllocateFillsExactly)
{
    SdkScope sdk;
    {
        auto writeAll = [](zqByteBuffer& b) {
            const uint8_t blob[5] = {1, 2, 3, 4, 5};
            return b.write(true) && b.write('c') && b.write(uint8_t(200)) && b.write(int16_t(-2)) &&
                   b.write(uint16_t(7)) && b.write(int32_t(-3)) && b.write(uint32_t(9)) && b.write(int64_t(-4)) &&
                   b.write(uint64_t(11)) && b.write(1.5f) && b.write(2.25) && b.writeString("name", 32) &&
                   b.writeBlob(blob, 5) && b.writeNoType();
        };
        zqReference<zqByteBuffer> b = new zqByteBuffer(0, true);
        ASSERT_TRUE(writeAll(*b));
        const uint32_t counted = b->getCapacity();
        ASSERT_TRUE(b->allocateBuffer());
        ASSERT_TRUE(writeAll(*b));
        EXPECT_EQ(b->getDataSize(), counted);
        EXPECT_FALSE(b->write(true)); // exactly full
        EXPECT_EQ(sdk.log.count("Could not write data to buffer. Insufficient space."), 1u);
        EXPECT_FALSE(b->allocateBuffer());
        EXPECT_EQ(sdk.log.count("Buffer already allocated."), 1u);

        zqReference<zqByteBuffer> r = over(bytesOf(*b));
        bool vb = false;
        char vc = 0;
        uint8_t vu8 = 0;
        int16_t v16 = 0;
        uint16_t vu16 = 0;
        int32_t v32 = 0;
        uint32_t vu32 = 0;
        int64_t v64 = 0;
        uint64_t vu64 = 0;
        float vf = 0;
        double vd = 0;
        char name[8];
        uint8_t blob[8];
        uint32_t blobLength = sizeof blob;
        uint32_t stored = 0;
        ASSERT_TRUE(r->read(vb) && r->read(vc) && r->read(vu8) && r->read(v16) && r->read(vu16) && r->read(v32) &&
                    r->read(vu32) && r->read(v64) && r->read(vu64) && r->read(vf) && r->read(vd) &&
                    r->readString(name, sizeof name) && r->readBlob(blob, &blobLength, &stored) &&
                    r->readDataType(ZQ_BUFFER_NO_TYPE));
        EXPECT_TRUE(vb);
        EXPECT_EQ(vc, 'c');
        EXPECT_EQ(vu8, 200);
        EXPECT_EQ(v16, -2);
        EXPECT_EQ(vu16, 7);
        EXPECT_EQ(v32, -3);
        EXPECT_EQ(vu32, 9u);
        EXPECT_EQ(v64, -4);
        EXPECT_EQ(vu64, 11u);
        EXPECT_EQ(vf, 1.5f);
        EXPECT_EQ(vd, 2.25);
        EXPECT_STREQ(name, "name");
        EXPECT_EQ(blobLength, 5u);
        EXPECT_EQ(stored, 5u);
        EXPECT_EQ(r->getReadableBytes(), 0u);
        EXPECT_EQ(r->readByte(), 0);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(ByteBuffer, StringsAndBlobsLongerThanTheCallersBuffer)
{
    SdkScope sdk;
    {
        zqReference<zqByteBuffer> w = new zqByteBuffer(64, true);
        const uint8_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        ASSERT_TRUE(w->writeString("abcdefghijklmnopqrst", 64));
        ASSERT_TRUE(w->writeBlob(ten, 10));
        ASSERT_TRUE(w->write(uint16_t(0xBEEF)));
        zqReference<zqByteBuffer> r = over(bytesOf(*w));
        uint32_t peeked = 0;
        EXPECT_TRUE(r->peekStringLength(&peeked));
        EXPECT_EQ(peeked, 20u);
        EXPECT_EQ(r->getReadOffset(), 0u);
        char eight[8];
        EXPECT_TRUE(r->readString(eight, sizeof eight));
        EXPECT_STREQ(eight, "abcdefg");
        uint8_t four[4];
        uint32_t length = 4;
        uint32_t stored = 0;
        EXPECT_TRUE(r->readBlob(four, &length, &stored));
        EXPECT_EQ(length, 10u); // the announced size
        EXPECT_EQ(stored, 4u);  // what the buffer holds
        EXPECT_EQ(sdk.log.count("Reading BLOB (10 bytes) buffer too small (4 bytes)."), 1u);
        EXPECT_EQ(r->getReadableBytes(), 6u + 3u); // the 6 blob bytes stay unread
        EXPECT_EQ(r->readByte(), 4);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(ByteBuffer, TypeMismatchNamesBothTypes)
{
    SdkScope sdk;
    {
        zqReference<zqByteBuffer> w = new zqByteBuffer(16, true);
        ASSERT_TRUE(w->write(uint32_t(1)));
        zqReference<zqByteBuffer> r = over(bytesOf(*w));
        int32_t v = 0;
        EXPECT_FALSE(r->read(v));
        EXPECT_EQ(sdk.log.count("Expected: Int32 , read: UInt32 "), 1u);
        EXPECT_EQ(r->getReadOffset(), 1u); // the tag is consumed either way
        EXPECT_STREQ(zqBufferDataTypeName(40), "Unknown Type");
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(ByteBuffer, ArrayCountsAndTotalsAreChecked)
{
    SdkScope sdk;
    {
        // A count beyond the readable bytes used to be handed to the caller as it was.
        const std::vector<uint8_t> tooMany = {0x6B, 0x08, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2};
        zqReference<zqByteBuffer> r = over(tooMany);
        uint32_t count = 77;
        EXPECT_FALSE(r->readArrayStart(ZQ_BUFFER_INT32 /* 7 + 100 = 0x6B */, &count));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(sdk.log.count("elements announced but 2 bytes left"), 1u);

        const std::vector<uint8_t> fits = {0x6B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 1, 2};
        zqReference<zqByteBuffer> ok = over(fits);
        EXPECT_TRUE(ok->readArrayStart(ZQ_BUFFER_INT32, &count));
        EXPECT_EQ(count, 2u);
        EXPECT_FALSE(ok->isTypeChecked());
        ok->readArrayEnd();
        EXPECT_TRUE(ok->isTypeChecked());

        zqReference<zqByteBuffer> wrong = over({0x6A});
        EXPECT_FALSE(wrong->readArrayStart(ZQ_BUFFER_INT32, &count));
        EXPECT_EQ(sdk.log.count("readArrayStart: Expected type 7 but read type 106"), 1u);
        zqReference<zqByteBuffer> empty = over({});
        EXPECT_FALSE(empty->readArrayStart(ZQ_BUFFER_INT32, &count));
        EXPECT_EQ(sdk.log.count("readArrayStart: No array 7"), 1u);

        // count × elementSize used to wrap on 32 bits.
        zqReference<zqByteBuffer> w = new zqByteBuffer(0, true);
        EXPECT_FALSE(w->writeArrayStart(ZQ_BUFFER_UINT64, 0x20000000u, 8));
        EXPECT_EQ(sdk.log.count("do not fit"), 1u);
        w->writeArrayEnd();
        EXPECT_TRUE(w->writeArrayStart(ZQ_BUFFER_UINT64, 0x1FFFFFFFu, 8));
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(ByteBuffer, ShortDataFailsAndZeroMaxLengthWritesOnlyTheTerminator)
{
    SdkScope sdk;
    {
        zqReference<zqByteBuffer> r = over({0x08, 0x01, 0x02});
        uint32_t v = 0;
        EXPECT_FALSE(r->read(v));
        EXPECT_EQ(sdk.log.count("Could not read data from buffer. Insufficient data available."), 1u);
        zqReference<zqByteBuffer> s = over({0x10, 'a', 'b'});
        char text[4];
        EXPECT_FALSE(s->readString(text, sizeof text));
        zqReference<zqByteBuffer> p = over({0x10, 'a', 'b'});
        uint32_t length = 99;
        EXPECT_FALSE(p->peekStringLength(&length));
        EXPECT_EQ(length, 99u);
        EXPECT_EQ(p->getReadOffset(), 0u);
        zqReference<zqByteBuffer> blob = over({0x13, 0x08, 0x01});
        length = 5;
        EXPECT_FALSE(blob->readBlob(text, &length));
        EXPECT_EQ(length, 0u);

        zqReference<zqByteBuffer> w = new zqByteBuffer(8, true);
        EXPECT_TRUE(w->writeString("abc", 0));
        EXPECT_EQ(bytesOf(*w), (std::vector<uint8_t>{0x10, 0x00}));
        zqReference<zqByteBuffer> plain = new zqByteBuffer(8, false);
        EXPECT_FALSE(plain->writeNoType());
        EXPECT_EQ(sdk.log.count("No type cannot be written to not type checked byte buffers"), 1u);
        EXPECT_FALSE(plain->readNAN());
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

// Fixed values are written by whole words while 16 bytes of room are left and byte by byte
// after: the bytes are the same whatever the room, and a buffer too small stops at the same
// value, with or without tags.
TEST(ByteBuffer, FixedValuesGiveTheSameBytesWhateverTheRoom)
{
    SdkScope sdk;
    sdk.log.keep = false;
    auto writeAll = [](zqByteBuffer& b) {
        int written = 0;
        for (int g = 0; g < 6; ++g)
        {
            if (!(b.write(uint32_t(0x01020304u * g)) && ++written && b.write(uint16_t(0xA0B0 + g)) && ++written &&
                  b.write(uint8_t(g)) && ++written && b.write(uint64_t(0x1122334455667788ull) * uint64_t(g)) &&
                  ++written && b.write(float(g) * 1.5f) && ++written && b.write(-double(g)) && ++written &&
                  b.write(int16_t(-g)) && ++written && b.write(g % 2 == 0) && ++written))
                break;
        }
        return written;
    };
    for (bool tagged : {true, false})
    {
        zqByteBuffer reference(4096, tagged);
        const int all = writeAll(reference);
        const std::vector<uint8_t> expected = bytesOf(reference);
        for (uint32_t capacity = 1; capacity <= expected.size() + 20; ++capacity)
        {
            zqByteBuffer b(capacity, tagged);
            const int written = writeAll(b);
            const std::vector<uint8_t> got = bytesOf(b);
            ASSERT_LE(got.size(), capacity);
            EXPECT_EQ(got, std::vector<uint8_t>(expected.begin(), expected.begin() + got.size())) << capacity;
            if (capacity >= expected.size())
            {
                EXPECT_EQ(written, all) << capacity;
            }
        }
    }
}

// Fixed values are read in line after one test of the bytes left, which is 0 in counting mode:
// over every cut of the same message the values read are the written ones up to the first
// that does not fit, and a counting buffer (no data, a counted size) reads nothing.
TEST(ByteBuffer, FixedValuesReadTheSameWhateverIsLeft)
{
    SdkScope sdk;
    sdk.log.keep = false;
    for (bool tagged : {true, false})
    {
        zqByteBuffer w(256, tagged);
        for (int g = 0; g < 4; ++g)
            ASSERT_TRUE(w.write(uint32_t(0x01020304u * g)) && w.write(uint16_t(0xA0B0 + g)) && w.write(uint8_t(g)) &&
                        w.write(uint64_t(0x1122334455667788ull) * uint64_t(g)) && w.write(float(g) * 1.5f));
        const std::vector<uint8_t> bytes = bytesOf(w);
        for (size_t cut = 0; cut <= bytes.size(); ++cut)
        {
            zqByteBuffer r(bytes.data(), uint32_t(cut));
            r.setTypeCheck(tagged);
            int g = 0;
            uint32_t a = 0;
            uint16_t b = 0;
            uint8_t c = 0;
            uint64_t d = 0;
            float e = 0;
            for (; g < 4; ++g)
            {
                if (!(r.read(a) && a == 0x01020304u * uint32_t(g) && r.read(b) && b == 0xA0B0 + g && r.read(c) &&
                      c == g && r.read(d) && d == 0x1122334455667788ull * uint64_t(g) && r.read(e) &&
                      e == float(g) * 1.5f))
                    break;
            }
            EXPECT_EQ(g, cut == bytes.size() ? 4 : int(cut / (tagged ? 24 : 19))) << cut;
            EXPECT_LE(r.getReadOffset(), cut);
        }
    }
    zqByteBuffer counting(0, true);
    ASSERT_TRUE(counting.write(uint32_t(7)));
    uint32_t v = 99;
    EXPECT_FALSE(counting.read(v));
    EXPECT_EQ(v, 99u);
    EXPECT_EQ(counting.getReadOffset(), 0u);
}

namespace
{
// One fixed value of every kind the buffer writes, its tag and little-endian bytes, and
// whether it is its type's no-value marker (which goes out as the single byte NaN).
struct FixedCase
{
    uint8_t tag;
    std::vector<uint8_t> bytes;
    bool marker;
    bool (*write)(zqByteBuffer&);
    bool (*read)(zqByteBuffer&); // true when read back equal
};
template <typename T> std::vector<uint8_t> le(T v)
{
    std::vector<uint8_t> out(sizeof(T));
    memcpy(out.data(), &v, sizeof(T));
    return out;
}
#define ZQ_FIXED(tag, T, v, marker)                                                                          \
    FixedCase                                                                                                \
    {                                                                                                        \
        tag, le<T>(v), marker, [](zqByteBuffer& b) { return b.write(static_cast<T>(v)); },                   \
            [](zqByteBuffer& b)                                                                              \
        {                                                                                                    \
            T got{};                                                                                         \
            return b.read(got) && got == static_cast<T>(v);                                                  \
        }                                                                                                    \
    }
const std::vector<FixedCase>& fixedCases()
{
    static const std::vector<FixedCase> cases = {
        ZQ_FIXED(1, bool, true, false),
        ZQ_FIXED(1, bool, false, false),
        ZQ_FIXED(2, char, 'x', false),
        ZQ_FIXED(2, signed char, -5, false),
        ZQ_FIXED(3, unsigned char, 200, false),
        ZQ_FIXED(5, int16_t, -2, false),
        ZQ_FIXED(6, uint16_t, 0xBEEF, false),
        ZQ_FIXED(7, int32_t, -7, false),
        ZQ_FIXED(7, int32_t, 0x7FFFFFFF, true),
        ZQ_FIXED(8, uint32_t, 5, false),
        ZQ_FIXED(8, uint32_t, 0xFFFFFFFFu, true),
        ZQ_FIXED(9, int64_t, -0x0102030405060708ll, false),
        ZQ_FIXED(9, int64_t, INT64_MAX, true),
        ZQ_FIXED(10, uint64_t, 0x8877665544332211ull, false),
        ZQ_FIXED(10, uint64_t, UINT64_MAX, true),
        ZQ_FIXED(13, float, 1.5f, false),
        ZQ_FIXED(13, float, 2147483648.0f, true),
        ZQ_FIXED(14, double, -2.25, false),
        ZQ_FIXED(14, double, 9223372036854775808.0, true),
    };
    return cases;
}
#undef ZQ_FIXED

// The bytes a buffer of the given capacity holds after writing the cases in order, stopping at
// the first refusal (a tag that fitted stays), worked out byte by byte from the table.
std::vector<uint8_t> modelBytes(const std::vector<FixedCase>& cases, bool tagged, size_t capacity,
                                size_t* written)
{
    std::vector<uint8_t> out;
    *written = 0;
    for (const FixedCase& c : cases)
    {
        if (c.marker)
        {
            if (!tagged || out.size() + 1 > capacity)
                return out;
            out.push_back(20);
        }
        else
        {
            if (tagged)
            {
                if (out.size() + 1 > capacity)
                    return out;
                out.push_back(c.tag);
            }
            if (out.size() + c.bytes.size() > capacity)
                return out;
            out.insert(out.end(), c.bytes.begin(), c.bytes.end());
        }
        ++*written;
    }
    return out;
}
} // namespace

// Every fixed kind, markers included, over every room from none to ample, tagged and not:
// the bytes and the value a write stops at are the table's; a counting pass counts exactly
// what the allocated buffer then holds.
TEST(ByteBuffer, EveryFixedKindWritesTheTablesBytesAtEveryCut)
{
    SdkScope sdk;
    sdk.log.keep = false;
    std::vector<FixedCase> all;
    for (int round = 0; round < 3; ++round)
        all.insert(all.end(), fixedCases().begin(), fixedCases().end());
    for (bool tagged : {true, false})
    {
        size_t ignored = 0;
        const size_t full = modelBytes(all, tagged, SIZE_MAX, &ignored).size();
        for (size_t capacity = 1; capacity <= full + 20; ++capacity)
        {
            zqByteBuffer b(uint32_t(capacity), tagged);
            size_t written = 0;
            while (written < all.size() && all[written].write(b))
                ++written;
            size_t expectedWritten = 0;
            EXPECT_EQ(bytesOf(b), modelBytes(all, tagged, capacity, &expectedWritten))
                << tagged << " " << capacity;
            EXPECT_EQ(written, expectedWritten) << tagged << " " << capacity;
        }
        zqByteBuffer counting(0, tagged);
        size_t counted = 0;
        while (counted < all.size() && all[counted].write(counting))
            ++counted;
        size_t expectedCounted = 0;
        const std::vector<uint8_t> expected = modelBytes(all, tagged, SIZE_MAX, &expectedCounted);
        EXPECT_EQ(counted, expectedCounted);
        EXPECT_EQ(counting.getCapacity(), expected.size());
        ASSERT_TRUE(counting.allocateBuffer());
        for (size_t i = 0; i < counted; ++i)
            ASSERT_TRUE(all[i].write(counting)) << i;
        EXPECT_EQ(bytesOf(counting), expected);
    }
}

// Every fixed kind read over every cut of a message of them all: the values up to the first
// that does not fit are read back, the one that does not fit consumes only its tag, a marker
// where a value is expected fails its tag check, and a wrong tag is consumed and named.
TEST(ByteBuffer, EveryFixedKindReadsBackAtEveryCut)
{
    SdkScope sdk;
    sdk.log.keep = false;
    std::vector<FixedCase> values;
    for (const FixedCase& c : fixedCases())
        if (!c.marker)
            values.push_back(c);
    for (bool tagged : {true, false})
    {
        size_t ignored = 0;
        const std::vector<uint8_t> bytes = modelBytes(values, tagged, SIZE_MAX, &ignored);
        for (size_t cut = 0; cut <= bytes.size(); ++cut)
        {
            zqByteBuffer r(bytes.data(), uint32_t(cut));
            r.setTypeCheck(tagged);
            size_t read = 0;
            size_t offset = 0;
            while (read < values.size() && values[read].read(r))
                offset += values[read++].bytes.size() + (tagged ? 1 : 0);
            size_t fits = 0;
            modelBytes(values, tagged, cut, &fits);
            EXPECT_EQ(read, fits) << tagged << " " << cut;
            if (read < values.size())
                offset += tagged && offset < cut ? 1 : 0;
            EXPECT_EQ(r.getReadOffset(), offset) << tagged << " " << cut;
        }
    }
    for (const FixedCase& c : fixedCases())
    {
        if (!c.marker)
            continue;
        zqByteBuffer w(64, true);
        ASSERT_TRUE(c.write(w));
        ASSERT_EQ(bytesOf(w), std::vector<uint8_t>{20});
        const zqReference<zqByteBuffer> r = over(bytesOf(w));
        EXPECT_FALSE(c.read(*r));
        EXPECT_EQ(r->getReadOffset(), 1u);
    }
    sdk.log.keep = true;
    const zqReference<zqByteBuffer> r = over({7, 1, 0, 0, 0});
    uint32_t v = 0;
    EXPECT_FALSE(r->read(v));
    EXPECT_EQ(r->getReadOffset(), 1u);
    EXPECT_EQ(sdk.log.count("Expected: UInt32 , read: Int32 "), 1u);
}

// A Blob whose announced size passes the bytes received: readBlob copies at most the caller's
// capacity and only bytes that are there; the announced size is reported apart from what was
// stored, so no caller takes it for the bytes it holds.
TEST(ByteBuffer, ABlobAnnouncedPastTheDataStaysWithinBoth)
{
    struct Case
    {
        const char* what;
        uint32_t announced;
        uint32_t present; // blob bytes after the size
        uint32_t capacity;
        bool nullBuffer;
        bool ok;
        uint32_t length; // reported
        uint32_t stored;
        uint32_t left; // unread afterwards
    };
    const Case cases[] = {
        {"capacity above the bytes there", 1000, 3, 8, false, false, 8, 0, 3},
        {"capacity within the bytes there", 1000, 6, 4, false, true, 1000, 4, 2},
        {"the whole blob, exactly there", 5, 5, 5, false, true, 5, 5, 0},
        {"no buffer: the size only", 0xFFFFFFFFu, 2, 16, true, true, 0xFFFFFFFFu, 0, 2},
    };
    SdkScope sdk;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = {0x13, 0x08, uint8_t(c.announced), uint8_t(c.announced >> 8),
                                      uint8_t(c.announced >> 16), uint8_t(c.announced >> 24)};
        for (uint32_t i = 0; i < c.present; ++i)
            bytes.push_back(uint8_t(0xA0 + i));
        zqReference<zqByteBuffer> r = over(bytes);
        uint8_t into[16];
        memset(into, 0xEE, sizeof into);
        uint32_t length = c.capacity;
        uint32_t stored = 99;
        EXPECT_EQ(r->readBlob(c.nullBuffer ? nullptr : into, &length, &stored), c.ok);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(r->getReadableBytes(), c.left);
        for (uint32_t i = 0; i < sizeof into; ++i)
            EXPECT_EQ(into[i], i < c.stored ? uint8_t(0xA0 + i) : 0xEE) << i;
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

namespace {
// The string read as it was, a checked byte at a time: the reference for the whole-string read.
bool readStringByteWise(zqByteBuffer& b, char* buffer, uint32_t maxLength)
{
    if (!b.readDataType(ZQ_BUFFER_STRING))
        return false;
    for (uint32_t i = 0;; ++i)
    {
        uint8_t c = 0;
        if (!b.read(&c, 1))
        {
            if (maxLength)
                buffer[i < maxLength ? i : maxLength - 1] = 0;
            return false;
        }
        if (i < maxLength)
            buffer[i] = char(c);
        if (c == 0)
            break;
    }
    if (maxLength)
        buffer[maxLength - 1] = 0;
    return true;
}
} // namespace

// Without a terminator, with it as the buffer's last byte, with bytes after it and bytes of
// every value in the string, for buffers shorter and longer than the string: the caller's
// buffer, the answer, the read position and the log are as the byte-wise read left them.
TEST(ByteBuffer, TheWholeStringReadKeepsTheByteWiseResults)
{
    const std::vector<std::vector<uint8_t>> inputs = {
        {0x10},                                     // the tag alone
        {0x10, 'a', 'b', 'c'},                      // no terminator
        {0x10, 'a', 'b', 'c', 0},                   // the terminator at the buffer's end
        {0x10, 0},                                  // empty, at the end
        {0x10, 'a', 0, 'b', 0xFF, 0},               // bytes after it
        {0x10, 0xFF, 0x80, 0x01, 0x7F, 0, 0x10, 0}, // every kind of byte in it
        {0x10, 0xFF, 0xFE, 0x80, 0x01},             // high bytes, no terminator
        {0x11, 'a', 0},                             // another tag
    };
    for (const std::vector<uint8_t>& input : inputs)
        for (uint32_t maxLength : {0u, 1u, 2u, 3u, 4u, 5u, 9u})
        {
            SCOPED_TRACE(std::to_string(input.size()) + " bytes into " + std::to_string(maxLength));
            std::vector<char> expected(12, char(0x55)), got(12, char(0x55));
            uint32_t expectedOffset = 0, gotOffset = 0;
            size_t expectedLines = 0, gotLines = 0;
            bool expectedOk = false, gotOk = false;
            {
                SdkScope sdk;
                {
                    zqReference<zqByteBuffer> r = over(input);
                    expectedOk = readStringByteWise(*r, expected.data(), maxLength);
                    expectedOffset = r->getReadOffset();
                    expectedLines = sdk.log.lines.size();
                }
                sdk.stop();
            }
            {
                SdkScope sdk;
                {
                    zqReference<zqByteBuffer> r = over(input);
                    gotOk = r->readString(got.data(), maxLength);
                    gotOffset = r->getReadOffset();
                    gotLines = sdk.log.lines.size();
                }
                sdk.stop();
            }
            EXPECT_EQ(gotOk, expectedOk);
            EXPECT_EQ(got, expected);
            EXPECT_EQ(gotOffset, expectedOffset);
            EXPECT_EQ(gotLines, expectedLines);
        }
}
