/*
 * Checks the exact bytes of the connection's chunks and the rules for reading them back. A test
 * typically builds a chunk, compares its bytes with a hand-written list, then gives those bytes or
 * an altered copy to another chunk through readBack. Cookie tests also recompute the signature
 * with cookieSignedWith, so the key behind zqCookieKey has to stay the same from signing to
 * checking. Data chunks have two sections, protected and plain, and their tests follow the sizes
 * and read positions of both. An SdkScope opens each test, and its captured log shows why a read
 * was refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "online/zqConnection/zqPacket/tests/support_chunks.h"
#include "online/zqConnection/zqPacket/zqChunkFactory.h"
#include "online/zqConnection/zqPacket/zqCookieEchoChunk.h"
#include "online/zqConnection/zqPacket/zqInitAckChunk.h"
#include "online/zqConnection/zqPacket/zqSAckChunk.h"
#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::chunkBytes;
using zqtest::makeMessage;
using zqtest::SdkScope;
using Bytes = std::vector<uint8_t>;

namespace
{
// Reads b as exactly one chunk. A successful read has to end at the last byte and a refused one
// has to leave the position at 0, so each caller that expects a refusal also checks that nothing
// was consumed. Bytes after the chunk would therefore fail the check even if the read succeeds.
template <typename C> bool readBack(C& c, const Bytes& b, uint32_t* end = nullptr)
{
    uint32_t at = 0;
    const bool ok = c.deserialize(b.data(), uint32_t(b.size()), &at);
    if (end)
        *end = at;
    // EXPECT and not ASSERT, because a fatal gtest assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(at, ok ? uint32_t(b.size()) : 0u);
    return ok;
}

// The 40 cookie bytes of the given fields signed with key (20 bytes).
Bytes cookieSignedWith(const uint8_t* key, uint32_t local, uint32_t peer, uint32_t peerTie, uint32_t localTie)
{
    // Bytes 0 to 19 are the digest and 20 to 39 are five little-endian words, the first of them 0.
    // The peer's tie tag comes before the local one.
    Bytes b(40, 0);
    const uint32_t words[5] = {0, local, peer, peerTie, localTie};
    // With local 0xA1A2A3A4, word 1 fills bytes 24 to 27 with A4 A3 A2 A1.
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k)
            b[20 + i * 4 + k] = uint8_t(words[i] >> (8 * k));
    // The digest covers the 20 field bytes and not itself, so the fields must be in place before
    // this runs.
    zqHMacSHA1 hmac(key, 20);
    uint32_t n = 20;
    EXPECT_TRUE(hmac.process(b.data() + 20, 20));
    EXPECT_TRUE(hmac.getData(b.data(), &n));
    return b;
}

Bytes echoOf(const Bytes& cookie, uint16_t c)
{
    // The length c is written as given and not taken from the cookie, so a caller can state one
    // that doesn't match the bytes.
    Bytes b = {ZQ_CT_COOKIE_ECHO, 0, uint8_t(c), uint8_t(c >> 8)};
    b.insert(b.end(), cookie.begin(), cookie.end());
    return b;
}
} // namespace

TEST(ConnectionChunks, HeaderOnlyChunksAreFourBytesAndNeedThem)
{
    SdkScope sdk;
    const uint8_t types[] = {ZQ_CT_HEARTBEAT,    ZQ_CT_HEARTBEAT_ACK,     ZQ_CT_SHUTDOWN,
                             ZQ_CT_SHUTDOWN_ACK, ZQ_CT_SHUTDOWN_COMPLETE, ZQ_CT_COOKIE_ACK};
    for (uint8_t t : types)
    {
        zqReference<zqPacketChunk> c(zqCreateChunk(t));
        ASSERT_FALSE(c.isNull()) << int(t);
        EXPECT_EQ(chunkBytes(*c), (Bytes{t, 0, 0, 0}));
        zqReference<zqPacketChunk> back(zqCreateChunk(t));
        EXPECT_TRUE(readBack(*back, Bytes{t, 0x5A, 0xFF, 0xFF}));
        EXPECT_EQ(back->getFlags(), 0x5A); // flags kept as read, the length ignored
        // Three bytes can't hold the header. The refused read also clears the 0x5A that the
        // previous read left in the flags, so a reused chunk doesn't show old values.
        EXPECT_FALSE(readBack(*back, Bytes{t, 1, 0}));
        EXPECT_EQ(back->getFlags(), 0);
    }
}

TEST(ConnectionChunks, InitIsEightBytesAndACutOneIsRefused)
{
    SdkScope sdk;
    // The tag goes out little-endian in bytes 4 to 7. The window of 15000 appears nowhere in the
    // eight bytes, which is why the chunk read back reports 0.
    const zqInitChunk init(0x11223344u, 15000);
    const Bytes b = chunkBytes(init);
    EXPECT_EQ(b, (Bytes{ZQ_CT_INIT, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}));
    zqInitChunk back;
    ASSERT_TRUE(readBack(back, b));
    EXPECT_EQ(back.getInitiateTag(), 0x11223344u);
    EXPECT_EQ(back.getAdvertisedWindow(), 0u); // memory only
    // Cut inits used to read as default ones (with under 5 bytes left): every length short of 8 fails.
    for (size_t n = 1; n < b.size(); ++n)
        EXPECT_FALSE(readBack(back, Bytes(b.begin(), b.begin() + n))) << n;
}

TEST(ConnectionChunks, InitAckCarriesTheCookieBytesAsTheyCame)
{
    SdkScope sdk;
    zqReference<zqCookie> cookie(new zqCookie(0xA1A2A3A4u, 0xB1B2B3B4u, 0xC1C2C3C4u, 0xD1D2D3D4u));
    const zqInitAckChunk ack(0x01020304u, cookie, 15000, 0xB1B2B3B4u);
    const Bytes b = chunkBytes(ack);
    // 8 bytes of header and tag, then 40 of cookie. Byte 2 holds the cookie's length, 40, and not
    // the chunk's 48.
    ASSERT_EQ(b.size(), 48u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{ZQ_CT_INIT_ACK, 0, 40, 0, 4, 3, 2, 1}));
    // Tie tags on the wire in the opposite order to the fields; reserved word 0.
    EXPECT_EQ(Bytes(b.begin() + 28, b.end()),
              (Bytes{0,    0,    0,    0,    0xA4, 0xA3, 0xA2, 0xA1, 0xB4, 0xB3,
                     0xB2, 0xB1, 0xD4, 0xD3, 0xD2, 0xD1, 0xC4, 0xC3, 0xC2, 0xC1}));
    // The signature depends on the key in use, so it can't be a fixed list of bytes. The test
    // fetches the key and signs the same fields itself.
    uint8_t key[20];
    ASSERT_TRUE(zqCookieKey(key));
    // The tie tags are passed as D then C, the reverse of the zqCookie constructor, because the
    // helper takes them in wire order.
    const Bytes signedHere = cookieSignedWith(key, 0xA1A2A3A4u, 0xB1B2B3B4u, 0xD1D2D3D4u, 0xC1C2C3C4u);
    EXPECT_EQ(Bytes(b.begin() + 8, b.end()), signedHere);

    zqInitAckChunk back;
    ASSERT_TRUE(readBack(back, b));
    EXPECT_EQ(back.getInitiateTag(), 0x01020304u);
    zqReference<zqByteBuffer> data;
    ASSERT_TRUE(back.getCookieData(data));
    ASSERT_EQ(data->getCapacity(), 40u);
    EXPECT_EQ(0, memcmp(data->getData(), b.data() + 8, 40));
    // Received cookie data is never sent as a cookie of this side's own.
    EXPECT_EQ(back.getSerializedSize(), 0u);
    EXPECT_EQ(zqInitAckChunk().getSerializedSize(), 0u);

    // A cookie length past the chunk's section, and a cut header, are refused.
    Bytes longer = b;
    // The stated length becomes 41 while 40 bytes follow the header, so the cookie would run one
    // byte past the end.
    longer[2] = 41;
    EXPECT_FALSE(readBack(back, longer));
    for (size_t n : {1, 4, 7})
        EXPECT_FALSE(readBack(back, Bytes(b.begin(), b.begin() + n))) << n;
}

TEST(ConnectionChunks, CookieEchoChecksTheCookieAndItsLength)
{
    SdkScope sdk;
    zqReference<zqCookie> cookie(new zqCookie(7, 8, 9, 10));
    zqInitAckChunk received;
    // The cookie goes through bytes first because an echo is built from received cookie data, not
    // from a zqCookie.
    ASSERT_TRUE(readBack(received, chunkBytes(zqInitAckChunk(1, cookie, 15000, 8))));
    zqReference<zqByteBuffer> data;
    ASSERT_TRUE(received.getCookieData(data));
    const Bytes echo = chunkBytes(zqCookieEchoChunk(data));
    ASSERT_EQ(echo.size(), 44u);
    EXPECT_EQ(Bytes(echo.begin(), echo.begin() + 4), (Bytes{ZQ_CT_COOKIE_ECHO, 0, 40, 0}));

    zqCookieEchoChunk back;
    ASSERT_TRUE(readBack(back, echo));
    ASSERT_FALSE(back.getCookie().isNull());
    // Reading an echo rebuilds the cookie's fields. 9 and 10 return to their own tie tags although
    // the wire carries 10 first.
    EXPECT_EQ(back.getCookie()->m_localTag, 7u);
    EXPECT_EQ(back.getCookie()->m_peerTag, 8u);
    EXPECT_EQ(back.getCookie()->m_localTieTag, 9u);
    EXPECT_EQ(back.getCookie()->m_peerTieTag, 10u);
    EXPECT_EQ(zqCookieEchoChunk().getSerializedSize(), 0u);

    // The remaining 17 bytes are zero. The fields and layout of the forged cookie match the real
    // one, so the key is the sole difference and the refusal must come from the signature.
    const uint8_t otherKey[20] = {1, 2, 3};
    const Bytes forged = echoOf(cookieSignedWith(otherKey, 7, 8, 10, 9), 40);
    // Clearing the log makes the counts below cover this one read. A bad signature logs two lines,
    // one for the cookie and one for the echo.
    sdk.log.lines.clear();
    EXPECT_FALSE(readBack(back, forged));
    EXPECT_EQ(sdk.log.count("cookie failed HMac test."), 1u);
    EXPECT_EQ(sdk.log.count("Invalid cookie echo."), 1u);

    Bytes wrongLength = echo;
    // The extra byte makes 41 bytes really available, so the refusal comes from the length not
    // being 40 and not from missing data.
    wrongLength[2] = 41;
    wrongLength.push_back(0);
    sdk.log.lines.clear();
    EXPECT_FALSE(readBack(back, wrongLength));
    EXPECT_EQ(sdk.log.count("Invalid cookie echo."), 1u);
    EXPECT_FALSE(readBack(back, Bytes(echo.begin(), echo.end() - 1)));
}

TEST(ConnectionChunks, SAckLayoutAndGapBlocks)
{
    SdkScope sdk;
    zqSAckChunk sack(0x01020304u, 0);
    sack.setCumulativeNumber(0xBEEF);
    // Fifteen bytes without blocks: the cumulative number at 5, the window at 7, the block count
    // at 11 and the duplicate count at 13, all little-endian.
    EXPECT_EQ(chunkBytes(sack), (Bytes{ZQ_CT_SACK, 0, 0, 0, 0, 0xEF, 0xBE, 4, 3, 2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(sack.addGapBlock(2, 2), 1u);
    EXPECT_EQ(sack.addGapBlock(4, 6), 2u);
    EXPECT_EQ(sack.addGapBlock(9, 9), 3u);
    // addGapBlock returns the number of blocks held, so an unchanged 3 is how a caller sees the
    // refusal. Start 9 isn't past the previous end, 9.
    EXPECT_EQ(sack.addGapBlock(9, 10), 3u); // not after the last block
    Bytes b = chunkBytes(sack);
    // 15 fixed bytes and 3 blocks of 4 bytes, a 16-bit start and end for each.
    ASSERT_EQ(b.size(), 27u);
    EXPECT_EQ(Bytes(b.begin() + 11, b.end()), (Bytes{3, 0, 0, 0, 2, 0, 2, 0, 4, 0, 6, 0, 9, 0, 9, 0}));

    // Neither value makes the read fail. Byte 13 claims 0x55 duplicates with no bytes behind them,
    // yet the read ends at byte 27.
    b[4] = 0x77;  // reserved
    b[13] = 0x55; // duplicate count
    zqSAckChunk back;
    sdk.log.lines.clear();
    ASSERT_TRUE(readBack(back, b));
    EXPECT_EQ(back.getCumulativeNumber(), 0xBEEF);
    EXPECT_EQ(back.getAdvertisedWindow(), 0x01020304u);
    ASSERT_EQ(back.getGapBlockCount(), 3u);
    EXPECT_EQ(back.getGapBlocks()[1].start, 4);
    EXPECT_EQ(back.getGapBlocks()[1].end, 6);
    EXPECT_EQ(sdk.log.count("gap ack: 4-6"), 1u);
    // Blocks go from the front: 2-2 is dropped and 4-6 becomes the first.
    back.removeGapBlocks(1);
    ASSERT_EQ(back.getGapBlockCount(), 2u);
    EXPECT_EQ(back.getGapBlocks()[0].start, 4);
}

TEST(ConnectionChunks, SAckBlocksOutOfOrderOrPastTheChunkAreRefused)
{
    SdkScope sdk;
    struct Row
    {
        const char* what;
        std::vector<uint16_t> blocks; // start, end, ...
        uint16_t count;               // as written in n
    };
    // Sharing one number is enough to overlap, as 2-5 and 5-7 do at 5. The row with count 2
    // supplies one block, so 4 of the 8 bytes it promises are missing.
    const Row rows[] = {
        {"descending", {5, 6, 2, 3}, 2},     {"overlapping", {2, 5, 5, 7}, 2},
        {"start after end", {4, 3}, 1},      {"offset 0 (the cumulative number itself)", {0, 2}, 1},
        {"count past the bytes", {2, 3}, 2}, {"more blocks than a 128-number window has", {}, 65},
    };
    for (const Row& row : rows)
    {
        Bytes b = {ZQ_CT_SACK, 0, 0, 0, 0, 1, 0, 0, 0x3A, 0, 0, uint8_t(row.count), 0, 0, 0};
        for (uint16_t v : row.blocks)
        {
            b.push_back(uint8_t(v));
            b.push_back(uint8_t(v >> 8));
        }
        // The blocks are 1-1, 3-3 and so on up to 129-129. They are in order and apart, so order
        // can't be the reason for refusal. Single numbers with gaps between them fit at most 64
        // times into 128.
        if (row.count == 65)
            for (uint16_t i = 0; i < 65; ++i)
                for (uint16_t v : {uint16_t(2 * i + 1), uint16_t(2 * i + 1)})
                {
                    b.push_back(uint8_t(v));
                    b.push_back(uint8_t(v >> 8));
                }
        zqSAckChunk back;
        EXPECT_FALSE(readBack(back, b)) << row.what;
        // In the descending row 5-6 is valid by itself and comes first, so a count of 0 shows that
        // blocks read before the bad one aren't kept.
        EXPECT_EQ(back.getGapBlockCount(), 0u) << row.what;
    }
}

TEST(ConnectionChunks, DataChunkLengthsAreEncoded)
{
    SdkScope sdk;
    struct Row
    {
        uint32_t imageBytes; // payload bytes including the header bit's byte
        // Up to 127 the length is one byte. Above that it is two, high byte first with the top bit
        // set: 300 is 0x012C and becomes 0x81 0x2C. The other numbers in the chunk are
        // little-endian.
        Bytes encoded;
    };
    // The bit buffer's image is its whole bytes: a header bit and 8 bits per byte written.
    const Row rows[] = {{127, {0x7F}}, {128, {0x80, 0x80}}, {300, {0x81, 0x2C}}};
    for (const Row& row : rows)
    {
        zqReference<zqMessage> m(new zqMessage(9, false));
        zqReference<zqBitBuffer> p = m->getPayload();
        const uint8_t bits[] = {0x55};
        // One bit fewer than the image holds, since the header bit is already there: for 127
        // bytes, 1015 written bits and 1 make 1016.
        for (uint32_t i = 0; i < row.imageBytes * 8 - 1; ++i)
            p->writeBits(bits, 1);
        ASSERT_EQ(p->getDataSize(), row.imageBytes);
        zqDataChunk c(m, 0);
        c.setSequenceNumber(0x1234);
        const Bytes b = chunkBytes(c);
        // The 5 bytes are chunk type, flags, message type and the 16-bit sequence number; the
        // encoded length and the image follow.
        ASSERT_EQ(b.size(), 5 + row.encoded.size() + row.imageBytes);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 5), (Bytes{ZQ_CT_DATA, ZQ_DC_ENC_DATA, 9, 0x34, 0x12}));
        EXPECT_EQ(Bytes(b.begin() + 5, b.begin() + 5 + long(row.encoded.size())), row.encoded);
        EXPECT_EQ(0, memcmp(b.data() + 5 + row.encoded.size(), p->getData(), row.imageBytes));

        zqDataChunk back;
        ASSERT_TRUE(readBack(back, b));
        EXPECT_EQ(back.getSequenceNumber(), 0x1234);
        ASSERT_TRUE(back.getMessage()->hasPayload());
        EXPECT_EQ(back.getMessage()->getType(), 9);
        EXPECT_EQ(back.getMessage()->getPayload()->getDataSize(), row.imageBytes);
        EXPECT_EQ(0, memcmp(back.getMessage()->getPayload()->getData(), p->getData(), row.imageBytes));
    }
}

TEST(ConnectionChunks, DataChunkFlagsAndSizes)
{
    SdkScope sdk;
    EXPECT_EQ(chunkBytes(zqDataChunk()), (Bytes{ZQ_CT_DATA}));

    // Only the header bit: sent without a payload, and read back without one.
    zqReference<zqMessage> empty(new zqMessage(3, true));
    // Called for its effect: it gives the message a payload that holds just the header bit.
    empty->getPayload();
    zqDataChunk bare(empty, 0);
    EXPECT_EQ(bare.getFlags(), 0);
    zqDataChunk bareBack;
    ASSERT_TRUE(readBack(bareBack, chunkBytes(bare)));
    EXPECT_FALSE(bareBack.getMessage()->hasPayload());

    // A 5-byte plain payload: 5 + 1 bytes protected, 5 plain, both counted.
    zqDataChunk plain(makeMessage(4, 0, 5), 0);
    EXPECT_EQ(plain.getFlags(), ZQ_DC_UNENC_DATA);
    // The last byte, 5, is the plain length. The plain bytes themselves aren't in this section;
    // serializeUnencrypted writes them.
    EXPECT_EQ(chunkBytes(plain), (Bytes{ZQ_CT_DATA, ZQ_DC_UNENC_DATA, 4, 0, 0, 5}));
    EXPECT_EQ(plain.getSerializedSize(), 11u);
    uint8_t out[8];
    EXPECT_EQ(plain.serializeUnencrypted(out, sizeof out), 5u);
    EXPECT_EQ(out[0], 7);

    zqDataChunk both(makeMessage(5, 3, 2), ZQ_DC_UNRELIABLE);
    // The caller passed the unreliable flag alone. The chunk added the two payload flags from what
    // the message holds.
    EXPECT_EQ(both.getFlags(), 7);
}

// The size is counted, not written: it must be what serializing writes, for every length
// encoding of both payloads.
TEST(ConnectionChunks, DataChunkCountedSizeIsTheWrittenSize)
{
    SdkScope sdk;
    // 126 and 127 straddle the change from one to two length bytes for the bit payload, whose
    // image is one byte longer (127 and 128). 127 and 128 do the same for the plain payload.
    const uint32_t lengths[] = {0, 1, 126, 127, 128, 600, 1243};
    for (uint32_t payload : lengths)
        for (uint32_t plain : lengths)
            for (uint8_t flags : {uint8_t(0), uint8_t(ZQ_DC_UNRELIABLE)})
            {
                zqDataChunk c(makeMessage(2, payload, plain), flags);
                // A null buffer counts the plain bytes.
                EXPECT_EQ(c.getSerializedSize(), chunkBytes(c).size() + c.serializeUnencrypted(nullptr, 0))
                    << payload << " " << plain;
                // The size kept when the chunk was made, and when it was read from a packet.
                EXPECT_EQ(c.getSize(), c.getSerializedSize()) << payload << " " << plain;
                zqPacket out(1, 65535);
                // The packet takes a counted reference, so it gets a chunk of its own on the heap
                // and not c, which lives on the stack.
                ASSERT_TRUE(out.addChunk(zqReference<zqPacketChunk>(new zqDataChunk(c.getMessage(), flags))));
                Bytes d(65535);
                d.resize(out.serialize(d.data(), uint32_t(d.size())));
                zqPacket in;
                ASSERT_TRUE(in.deserialize(d.data(), uint32_t(d.size())));
                zqReference<zqPacketChunk> back;
                ASSERT_TRUE(in.getNextChunk(back));
                const zqDataChunk& read = *static_cast<const zqDataChunk*>(back.get());
                EXPECT_EQ(read.getSize(), c.getSize()) << payload << " " << plain;
                EXPECT_EQ(read.getSize(), read.getSerializedSize()) << payload << " " << plain;
            }
    EXPECT_EQ(zqDataChunk().getSerializedSize(), 1u);
    EXPECT_EQ(zqDataChunk().getSize(), 1u);
}

// The windows and the packet account for a chunk by the size it had when it was made: a
// message written to after it went into a chunk is not measured again.
TEST(ConnectionChunks, DataChunkKeepsTheSizeItWasMadeWith)
{
    SdkScope sdk;
    zqReference<zqMessage> m = makeMessage(2, 10, 0);
    zqDataChunk c(m, 0);
    // 5 fixed bytes, 1 length byte and an image of 11, which is 10 payload bytes and the header
    // bit's byte: 17 in all.
    ASSERT_EQ(c.getSize(), 5u + 1 + 11);
    const uint8_t b = 0x33;
    m->getPayload()->writeBits(&b, 8);
    // After one more payload byte getSize still gives 17, while getSerializedSize counts the
    // message again and gives 18.
    EXPECT_EQ(c.getSize(), 5u + 1 + 11);
    EXPECT_EQ(c.getSerializedSize(), 5u + 1 + 12);
}

TEST(ConnectionChunks, DataChunkLengthsPastTheirSectionsAreRefused)
{
    SdkScope sdk;
    zqDataChunk c(makeMessage(6, 10, 4), 0);
    const Bytes control = chunkBytes(c); // E then U then the 11 payload bytes
    ASSERT_EQ(control.size(), 5u + 2 + 11);
    // These aren't the bytes makeMessage put in the message. The reader needs 4 bytes here because
    // the control section says so, and whatever they hold becomes the payload.
    const Bytes plain = {1, 2, 3, 4};
    struct Row
    {
        const char* what;
        size_t controlCut; // bytes dropped from the end of the control section
        size_t plainLength;
        bool ok;
    };
    const Row rows[] = {
        {"whole", 0, 4, true},
        {"payload one byte short", 1, 4, false},
        {"plain payload one byte short", 0, 3, false},
        {"no plain section", 0, 0, false},
    };
    for (const Row& row : rows)
    {
        std::vector<uint8_t> ctl(control.begin(), control.end() - long(row.controlCut));
        Bytes pl(plain.begin(), plain.begin() + long(row.plainLength));
        pl.push_back(0xEE); // a byte that belongs to no section, so the readers' bounds are their own
        zqDataChunk back;
        uint32_t at = 0;
        uint32_t d = 0;
        EXPECT_EQ(
            back.deserialize(ctl.data(), uint32_t(ctl.size()), &at, pl.data(), uint32_t(row.plainLength), &d),
            row.ok)
            << row.what;
        // Both positions stay at 0 on a refusal, even in the rows where the control section is
        // whole and just the plain bytes fall short.
        EXPECT_EQ(at, row.ok ? ctl.size() : 0u) << row.what;
        EXPECT_EQ(d, row.ok ? 4u : 0u) << row.what;
        if (row.ok)
        {
            ASSERT_TRUE(back.getMessage()->hasUnencryptedPayload());
            EXPECT_EQ(0, memcmp(back.getMessage()->getUnencryptedPayload()->getData(), plain.data(), 4));
        }
    }
}

TEST(ConnectionChunks, PlainPayloadSendsItsUnreadBytes)
{
    SdkScope sdk;
    zqReference<zqMessage> m = makeMessage(1, 0, 6);
    uint8_t two[2];
    // Reading moves the buffer's read position, so 4 of the 6 bytes are left when the chunk is
    // made.
    ASSERT_TRUE(m->getUnencryptedPayload()->read(two, 2));
    zqDataChunk c(m, 0);
    uint8_t out[8] = {};
    ASSERT_EQ(c.serializeUnencrypted(out, sizeof out), 4u);
    // The plain bytes start at 7 and rise by one, so after two are read the first one sent is 9.
    EXPECT_EQ(out[0], 7 + 2); // the bytes U counts: from the read position on
}
