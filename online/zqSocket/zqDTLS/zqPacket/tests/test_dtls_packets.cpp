/*
 * Checks the secure association's packets byte by byte: field layout and sizes, the init ack's
 * signature, and the sealing and opening of data packets. The handshake tests fill packets from
 * id() and sampleAck() and turn them into bytes with bytesOf(). The data tests seal a payload()
 * with protect() and hand the result to open(), sharing one Keys object so that both directions
 * use the same key and cipher. Refusals are provoked by altering a good packet or payload and
 * expecting failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSCookieEcho.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSData.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace {
const uint8_t kNonce[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

zqSecurityID id()
{
    const uint8_t b[8] = {0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8};
    return zqSecurityID(b);
}

// The layout checks look for these values by offset: m_vtag 0x1234 puts 0x34 in byte 2, and the
// timestamp's low byte 0x04 lands in byte 6.
zqDTLSInitAck sampleAck()
{
    zqDTLSInitAck ack;
    ack.m_vtag = 0x1234;
    ack.m_timestamp = 0x01020304;
    ack.m_initiateTag = 0x1111;
    ack.m_cookieLocalTag = 0x1111;
    ack.m_cookiePeerTag = 0x1234;
    ack.m_localTieTag = 0x2222;
    ack.m_peerTieTag = 0x3333;
    ack.m_addr = zqAddr("203.0.113.9:3074");
    ack.m_secID = id();
    return ack;
}

// Serializes twice, into memory and into no buffer, and expects both to arrive at the given size.
// The body is written through a virtual call, so p's real class decides the fields.
std::vector<uint8_t> bytesOf(const zqDTLSHeader& p, uint32_t size)
{
    // With four spare bytes, a packet slightly too long still finishes and shows its real size in
    // end.
    std::vector<uint8_t> out(size + 4);
    uint32_t end = 0;
    EXPECT_EQ(p.serialize(out.data(), uint32_t(out.size()), 0, &end), 1);
    EXPECT_EQ(end, size);
    uint32_t counted = 0;
    EXPECT_EQ(p.serialize(nullptr, 65535, 0, &counted), 1);
    EXPECT_EQ(counted, size);
    out.resize(end);
    return out;
}

struct Keys
{
    Keys()
    {
        // Gives the bytes 0x30 to 0x47. The same 24 bytes key the cipher here and the MAC in
        // protect and unprotect.
        for (uint32_t i = 0; i < 24; ++i)
            key[i] = uint8_t(0x30 + i);
        cipher.init(key, 24);
    }
    uint8_t key[24];
    zqCypher3Des cipher;
};

// Builds the form zqDTLSData::protect takes: payload(8, 4) is 14 bytes, namely 8 and 0 for L,
// eight bytes to encrypt and four that stay clear.
std::vector<uint8_t> payload(uint16_t l, uint32_t clear)
{
    std::vector<uint8_t> p(2 + l + clear);
    p[0] = uint8_t(l);
    p[1] = uint8_t(l >> 8);
    // The value depends on the position and repeats only after 256 bytes, so a part moved to the
    // wrong place shows up in the comparison.
    for (size_t i = 2; i < p.size(); ++i)
        p[i] = uint8_t(i * 7);
    return p;
}

std::vector<uint8_t> protect(Keys& k, const std::vector<uint8_t>& p, uint32_t sequence, uint16_t vtag = 0x4242)
{
    std::vector<uint8_t> out(ZQ_MAX_DATAGRAM_SIZE);
    const uint32_t n = zqDTLSData::protect(ZQ_DTLS_DATA, vtag, sequence, p.data(), uint32_t(p.size()), k.key,
                                           k.cipher, out.data(), uint32_t(out.size()));
    // A failed build gives 0, so the caller sees an empty vector.
    out.resize(n);
    return out;
}

// Opens into a second buffer, or (inPlace) in the packet's own datagram-sized buffer.
bool open(Keys& k, const std::vector<uint8_t>& packet, uint32_t reference, std::vector<uint8_t>* result = nullptr,
          bool inPlace = false)
{
    std::vector<uint8_t> buffer(ZQ_MAX_DATAGRAM_SIZE);
    std::copy(packet.begin(), packet.end(), buffer.begin());
    std::vector<uint8_t> out(ZQ_MAX_DATAGRAM_SIZE);
    uint8_t* target = inPlace ? buffer.data() : out.data();
    zqDTLSData::Opened opened;
    // A reference of 0xFFFFFFFF is passed on as not known, so the 16 bits are then used as they
    // are.
    const bool ok = zqDTLSData::unprotect(buffer.data(), uint32_t(packet.size()), reference,
                                          reference != 0xFFFFFFFFu, k.key, k.cipher, target, ZQ_MAX_DATAGRAM_SIZE,
                                          &opened);
    if (ok && result)
        result->assign(target, target + opened.length);
    return ok;
}
} // namespace

TEST(DTLSPackets, SizesAndLayout)
{
    SdkScope sdk;
    EXPECT_EQ(zqDTLSHeader::getSerializedSize(), 6u);
    zqDTLSInit init;
    init.m_initTag = 0xbeef;
    init.m_secID = id();
    const std::vector<uint8_t> i = bytesOf(init, ZQ_DTLS_INIT_SIZE);
    // Type 1, version 2, a zero tag and counter, then 0xbeef low byte first and the eight ID
    // bytes.
    const std::vector<uint8_t> expected = {1, 2, 0, 0, 0, 0, 0xef, 0xbe, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8};
    EXPECT_EQ(i, expected);

    const std::vector<uint8_t> a = bytesOf(sampleAck(), ZQ_DTLS_INIT_ACK_SIZE);
    EXPECT_EQ(a[0], 2);
    EXPECT_EQ(a[2], 0x34);
    EXPECT_EQ(a[6], 0x04); // timestamp little-endian
    EXPECT_EQ(a[24], 203); // address in network order
    // 3074 is 0x0C02: unlike the address before it, the port goes low byte first.
    EXPECT_EQ(a[28], 3074 & 0xff);
    EXPECT_EQ(a[29], 3074 >> 8);

    zqDTLSCookieEcho echo;
    echo.m_initAck = sampleAck();
    const std::vector<uint8_t> e = bytesOf(echo, ZQ_DTLS_COOKIE_ECHO_SIZE);
    // The echo carries the whole ack, the ack's own 6-byte header included, straight after the
    // echo's header.
    EXPECT_TRUE(std::equal(a.begin(), a.end(), e.begin() + 6));
    bytesOf(zqDTLSCookieAck(), ZQ_DTLS_COOKIE_ACK_SIZE);
    bytesOf(zqDTLSError(), ZQ_DTLS_ERROR_SIZE);

    // Every packet read back from its bytes, and refused when one byte short.
    zqDTLSCookieEcho back;
    uint32_t end = 0;
    ASSERT_EQ(back.deserialize(e.data(), uint32_t(e.size()), 0, &end), 1);
    EXPECT_EQ(back.m_initAck.m_peerTieTag, 0x3333);
    EXPECT_TRUE(back.m_initAck.m_addr == zqAddr("203.0.113.9:3074"));
    // The missing byte belongs to the public key, the last field. The failure puts end back to the
    // start offset.
    EXPECT_EQ(back.deserialize(e.data(), uint32_t(e.size() - 1), 0, &end), 0);
    EXPECT_EQ(end, 0u);
    zqDTLSError error;
    // Ten bytes hold the header and the error type but not all eight ID bytes. Byte 6 here is 2,
    // the ack's type, yet the failed read must leave 255.
    EXPECT_EQ(error.deserialize(e.data(), 10, 0, &end), 0);
    EXPECT_EQ(error.m_errorType, 255);
}

TEST(DTLSPackets, InitAckSignatureCoversTagsTimeAndAddress)
{
    SdkScope sdk;
    zqDTLSInitAck ack = sampleAck();
    ASSERT_TRUE(ack.sign(kNonce));
    EXPECT_TRUE(ack.verify(kNonce));
    uint8_t other[16] = {};
    EXPECT_FALSE(ack.verify(other));
    // One change for each field that goes into the signature; the address is changed through its
    // port.
    void (*changes[])(zqDTLSInitAck&) = {
        [](zqDTLSInitAck& a) { a.m_timestamp ^= 1; },      [](zqDTLSInitAck& a) { a.m_initiateTag ^= 1; },
        [](zqDTLSInitAck& a) { a.m_cookieLocalTag ^= 1; }, [](zqDTLSInitAck& a) { a.m_cookiePeerTag ^= 1; },
        [](zqDTLSInitAck& a) { a.m_localTieTag ^= 1; },    [](zqDTLSInitAck& a) { a.m_peerTieTag ^= 1; },
        [](zqDTLSInitAck& a) { a.m_addr.setPort(a.m_addr.getPort() + 1); },
    };
    for (auto change : changes)
    {
        // A fresh copy each time, so that a refusal can come only from the one field just changed.
        zqDTLSInitAck altered = ack;
        change(altered);
        EXPECT_FALSE(altered.verify(kNonce));
    }
}

TEST(DTLSPackets, DataRoundTripsAndPads)
{
    SdkScope sdk;
    Keys k;
    // A packet takes 16 bytes, L rounded up to 8, and the clear bytes: L 1 gives 16 + 8 = 24, L 8
    // with 3 clear gives 16 + 8 + 3 = 27, L 9 gives 16 + 16 = 32. With L 0 nothing is encrypted.
    struct Case
    {
        uint16_t l;
        uint32_t clear;
        uint32_t packet;
    } cases[] = {{0, 5, 21}, {1, 0, 24}, {8, 3, 27}, {9, 0, 32}, {1261, 0, 16 + 1264}};
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> p = payload(c.l, c.clear);
        const std::vector<uint8_t> packet = protect(k, p, 77);
        ASSERT_EQ(packet.size(), c.packet) << c.l;
        EXPECT_EQ(packet[1], ZQ_DTLS_DATA_VERSION);
        std::vector<uint8_t> back;
        ASSERT_TRUE(open(k, packet, 70, &back)) << c.l;
        EXPECT_EQ(back, p);
        ASSERT_TRUE(open(k, packet, 70, &back, true)) << c.l; // one buffer
        EXPECT_EQ(back, p);
    }
    std::vector<uint8_t> bad = payload(4, 0);
    // The payload has 6 bytes but now claims 2 + 9 = 11, so protect warns and builds nothing.
    bad[0] = 9;
    EXPECT_TRUE(protect(k, bad, 1).empty());
    EXPECT_EQ(sdk.log.count("Packet format is invalid."), 1u);
}

TEST(DTLSPackets, EveryByteIsChecked)
{
    SdkScope sdk;
    Keys k;
    // 38 bytes: the front of 16, 11 bytes padded to 16, and 6 in clear.
    const std::vector<uint8_t> packet = protect(k, payload(11, 6), 5);
    for (size_t i = 0; i < packet.size(); ++i)
    {
        std::vector<uint8_t> flipped = packet;
        flipped[i] ^= 0x20;
        EXPECT_FALSE(open(k, flipped, 4)) << "byte " << i;
    }
    // Flipping byte 14 or 15 turns L from 11 into 43 or 8203, more than the packet holds, which
    // logs this same warning. Only the increase from here on is compared.
    const size_t before = sdk.log.count("Truncated packet.");
    // After the front 4 bytes remain, where L 11 needs 16.
    std::vector<uint8_t> cut(packet.begin(), packet.begin() + 20);
    EXPECT_FALSE(open(k, cut, 4));
    EXPECT_EQ(sdk.log.count("Truncated packet.") - before, 1u);
}

// The MAC used to skip L and the full sequence number: moving the encrypted boundary, cutting
// the message or replaying a packet 2^16 numbers later all passed.
TEST(DTLSPackets, BoundaryAndWidenedNumberAreCovered)
{
    SdkScope sdk;
    Keys k;
    const std::vector<uint8_t> packet = protect(k, payload(8, 4), 10);
    std::vector<uint8_t> moved = packet;
    moved[14] = 0; // L 8 -> 0: the ciphertext would read as clear bytes
    EXPECT_FALSE(open(k, moved, 9));
    std::vector<uint8_t> shorter = packet;
    // The 24 bytes left still hold the front and one whole block for L 8, so the length check
    // passes and the MAC has to refuse it.
    shorter.resize(shorter.size() - 4);
    EXPECT_FALSE(open(k, shorter, 9));
    EXPECT_TRUE(open(k, packet, 9));
    EXPECT_FALSE(open(k, packet, 10 + 65536 - 1)); // widened to 65546 now
    std::vector<uint8_t> older = packet;
    // The version is compared before the MAC is computed, so this packet is dropped there.
    older[1] = ZQ_DTLS_VERSION;
    EXPECT_FALSE(open(k, older, 9));
}

TEST(DTLSPackets, Widening)
{
    // The rows around 0x20000 cross a 16-bit boundary in both directions: 0x1FFF0 with low bits
    // 0x0005 first gives 0x10005, more than 0x8000 behind, so 0x10000 is added.
    struct Case
    {
        uint32_t reference;
        bool known;
        uint16_t low;
        uint32_t widened;
    } cases[] = {
        {0, false, 7, 7},
        {0xFFFFFFFFu, false, 0xFFFF, 0xFFFF},
        {100, true, 101, 101},
        {0x1FFF0, true, 0x0005, 0x20005},
        {0x20005, true, 0xFFF0, 0x1FFF0},
        {0x7FFFFFFFu, true, 0x0001, 0x80000001u}, // no sign break at 2^31
    };
    for (const Case& c : cases)
        EXPECT_EQ(zqDTLSWidenSequence(c.reference, c.known, c.low), c.widened) << c.reference;
}
