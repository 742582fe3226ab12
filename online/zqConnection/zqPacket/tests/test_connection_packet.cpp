/*
 * Builds packets and feeds them hand-made byte strings, then checks the result, the chunks kept,
 * the log and the reference counts. The bytes start with a 16-bit little-endian length L, which
 * counts the 4-byte tag and the chunks after it; plain payloads follow that section. Received
 * bytes go in through parse, and typesOf takes the chunks out again in order, so it empties the
 * packet it looks at. Each test declares its SdkScope first, so the log it reads outlives the
 * packets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "online/zqConnection/zqPacket/tests/support_chunks.h"
#include "online/zqConnection/zqPacket/zqCookieEchoChunk.h"
#include "online/zqConnection/zqPacket/zqInitAckChunk.h"
#include "online/zqConnection/zqPacket/zqSAckChunk.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::chunkBytes;
using zqtest::datagram;
using zqtest::makeMessage;
using zqtest::SdkScope;
using Bytes = std::vector<uint8_t>;

namespace
{
// A complete four-byte chunk: the type code and three zeros. With one byte fewer it is refused, as
// the "cut chunk" row shows.
const Bytes kHeartbeat = {ZQ_CT_HEARTBEAT, 0, 0, 0};

// Reads bytes held in a buffer of exactly their size, so a read past them is caught under ASan.
bool parse(zqPacket& p, const Bytes& d)
{
    std::vector<uint8_t> exact(d);
    // The copy is gone when this returns, so nothing a test reads from the packet later may point
    // into it. Empty input goes in as null with length 0.
    return p.deserialize(exact.empty() ? nullptr : exact.data(), uint32_t(exact.size()));
}

std::vector<uint8_t> typesOf(zqPacket& p)
{
    std::vector<uint8_t> t;
    zqReference<zqPacketChunk> c;
    while (p.getNextChunk(c))
        t.push_back(c->getType());
    return t;
}
} // namespace

TEST(ConnectionPacket, ShortDatagramsAndTheProtectedLength)
{
    SdkScope sdk;
    zqPacket p;
    // Six bytes hold a full length field and tag, yet they are refused: a datagram needs at least
    // a seventh. The refusal logs nothing.
    EXPECT_FALSE(parse(p, {4, 0, 1, 2, 3, 4}));
    EXPECT_TRUE(sdk.log.lines.empty());
    zqPacket q;
    // L is 4, so the protected section is the tag alone. The seventh byte lies behind it and is
    // not taken for a chunk.
    ASSERT_TRUE(parse(q, {4, 0, 0x78, 0x56, 0x34, 0x12, 1}));
    EXPECT_EQ(q.getTag(), 0x12345678u);
    EXPECT_FALSE(q.hasChunks());
    zqPacket r;
    // L of 3 cannot cover the 4-byte tag.
    EXPECT_FALSE(parse(r, {3, 0, 1, 2, 3, 4, 5}));
}

TEST(ConnectionPacket, AProtectedLengthPastTheDatagramIsRefused)
{
    SdkScope sdk;
    // L says 8 protected bytes where the datagram holds 5: the heartbeat's last byte would be
    // read past its end.
    Bytes d = datagram(9, kHeartbeat);
    d.pop_back();
    zqPacket p;
    EXPECT_FALSE(parse(p, d));
    EXPECT_FALSE(p.hasChunks());
    // L of 0xFFFF on a small datagram.
    zqPacket q;
    EXPECT_FALSE(parse(q, {0xFF, 0xFF, 1, 2, 3, 4, ZQ_CT_HEARTBEAT, 0, 0, 0}));
    // The heartbeat in front is whole, but L is checked before chunks are read, so it is not kept.
    EXPECT_FALSE(q.hasChunks());
}

TEST(ConnectionPacket, PaddingPassesAndUnreadableChunks)
{
    SdkScope sdk;
    struct Row
    {
        const char* what;
        Bytes chunks;
        bool ok;
        // The chunks left in the packet, also when ok is false: those read before the bad one stay
        // queued, as the "type 0" row expects.
        std::vector<uint8_t> types;
    };
    // One heartbeat more than a packet reads. The surplus is dropped without making the read fail.
    Bytes hundredOne;
    for (int i = 0; i < 101; ++i)
        hundredOne.insert(hundredOne.end(), kHeartbeat.begin(), kHeartbeat.end());
    // A padding byte is 1 and stands alone without a header, so the chunks after it start at odd
    // offsets.
    Bytes padded = {1, 1};
    padded.insert(padded.end(), kHeartbeat.begin(), kHeartbeat.end());
    padded.push_back(1);
    padded.insert(padded.end(), kHeartbeat.begin(), kHeartbeat.end());
    padded.push_back(1);
    Bytes abort = kHeartbeat;
    abort.insert(abort.end(), {ZQ_CT_ABORT, 0, 0, 0});
    abort.insert(abort.end(), kHeartbeat.begin(), kHeartbeat.end());
    Bytes error = kHeartbeat;
    // Only the type byte, with no header behind it. Reading stops on the code itself, so the
    // missing bytes do not turn this into a cut chunk.
    error.push_back(ZQ_CT_ERROR);
    const Row rows[] = {
        {"padding between and after", padded, true, {ZQ_CT_HEARTBEAT, ZQ_CT_HEARTBEAT}},
        {"101 heartbeats: 100 read", hundredOne, true, std::vector<uint8_t>(100, ZQ_CT_HEARTBEAT)},
        {"abort stops reading", abort, true, {ZQ_CT_HEARTBEAT}},
        {"error stops reading", error, true, {ZQ_CT_HEARTBEAT}},
        {"type 0", {ZQ_CT_HEARTBEAT, 0, 0, 0, 0, 0, 0, 0}, false, {ZQ_CT_HEARTBEAT}},
        {"type 15", {15, 0, 0, 0}, false, {}},
        {"cut chunk", {ZQ_CT_HEARTBEAT, 0, 0}, false, {}},
    };
    for (const Row& row : rows)
    {
        zqPacket p;
        EXPECT_EQ(parse(p, datagram(1, row.chunks)), row.ok) << row.what;
        EXPECT_EQ(typesOf(p), row.types) << row.what;
    }
    // The abort is reported once, not once per remaining pass.
    sdk.log.lines.clear();
    {
        // Scoped so that the packet and its chunks are gone before the SDK is stopped below.
        zqPacket p;
        EXPECT_TRUE(parse(p, datagram(1, abort)));
    }
    EXPECT_EQ(sdk.log.count("Not implemented! (ZQ_CT_ABORT)"), 1u);
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(ConnectionPacket, BuildsWithinItsLimitAndReadsBack)
{
    SdkScope sdk;
    // A 1264-byte buffer takes chunks of 1252 bytes in all: a data chunk of 1248 bytes and a heartbeat.
    zqPacket p(0xCAFEF00Du, 1264);
    zqReference<zqPacketChunk> big(new zqDataChunk(makeMessage(2, 1240, 0), 0));
    // 5 fixed bytes, a 2-byte length and 1241 payload bytes: the message's data size is one more
    // than the 1240 asked for.
    ASSERT_EQ(big->getSerializedSize(), 1248u);
    ASSERT_TRUE(p.addChunk(big));
    zqReference<zqPacketChunk> beat(new zqHeartbeatChunk());
    ASSERT_TRUE(p.addChunk(beat));
    // A data chunk without a message measures 1 byte, and 1248 + 4 + 1 is one past the 1252
    // allowed.
    EXPECT_FALSE(p.addChunk(zqReference<zqPacketChunk>(new zqDataChunk())));
    EXPECT_EQ(p.getCurrentSize(), 1258u);
    std::vector<uint8_t> out(1264);
    ASSERT_EQ(p.serialize(out.data(), uint32_t(out.size())), 1258u);
    // L leaves out its own two bytes: 1258 - 2 = 1256, low byte first.
    EXPECT_EQ(out[0] | (out[1] << 8), 1256);

    zqPacket back;
    ASSERT_TRUE(parse(back, Bytes(out.begin(), out.begin() + 1258)));
    EXPECT_EQ(back.getTag(), 0xCAFEF00Du);
    EXPECT_EQ(typesOf(back), (std::vector<uint8_t>{ZQ_CT_DATA, ZQ_CT_HEARTBEAT}));
}

TEST(ConnectionPacket, PlainPayloadsFollowTheProtectedSectionInChunkOrder)
{
    SdkScope sdk;
    {
        zqPacket p(5, ZQ_MAX_DATAGRAM_SIZE);
        // The last argument of makeMessage picks the plain bytes: 10 gives 70, 71, 72 here, and 20
        // gives 140 onwards below.
        ASSERT_TRUE(p.addChunk(zqReference<zqPacketChunk>(new zqDataChunk(makeMessage(1, 2, 3, 10), 0))));
        ASSERT_TRUE(p.addChunk(zqReference<zqPacketChunk>(new zqSAckChunk(100, 0))));
        ASSERT_TRUE(p.addChunk(
            zqReference<zqPacketChunk>(new zqDataChunk(makeMessage(2, 0, 5, 20), ZQ_DC_UNRELIABLE))));
        std::vector<uint8_t> out(ZQ_MAX_DATAGRAM_SIZE);
        const uint32_t n = p.serialize(out.data(), uint32_t(out.size()));
        // A data chunk's size includes its plain bytes, so the packet's running size covers both
        // sections.
        ASSERT_EQ(n, p.getCurrentSize());
        const uint32_t l = out[0] | (out[1] << 8);
        // The 8 is the plain bytes of both data chunks, 3 + 5, which L does not count.
        EXPECT_EQ(n, 2 + l + 8);
        EXPECT_EQ(Bytes(out.begin() + 2 + l, out.begin() + n), (Bytes{70, 71, 72, 140, 141, 142, 143, 144}));

        zqPacket back;
        ASSERT_TRUE(parse(back, Bytes(out.begin(), out.begin() + n)));
        zqReference<zqPacketChunk> c;
        // First plain byte expected per chunk. The 0 belongs to the SAck, which has no plain
        // payload and is skipped.
        const uint8_t firsts[] = {70, 0, 140};
        for (uint8_t first : firsts)
        {
            ASSERT_TRUE(back.getNextChunk(c));
            if (c->getType() != ZQ_CT_DATA)
                continue;
            zqReference<zqByteBuffer> plain =
                static_cast<zqDataChunk*>(c.get())->getMessage()->getUnencryptedPayload();
            ASSERT_FALSE(plain.isNull());
            EXPECT_EQ(plain->getData()[0], first);
        }
        EXPECT_FALSE(back.getNextChunk(c));
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(ConnectionPacket, SerializeIntoTooSmallABuffer)
{
    SdkScope sdk;
    zqPacket p(1, ZQ_MAX_DATAGRAM_SIZE);
    ASSERT_TRUE(p.addChunk(zqReference<zqPacketChunk>(new zqHeartbeatChunk())));
    ASSERT_TRUE(p.addChunk(zqReference<zqPacketChunk>(new zqHeartbeatChunk())));
    uint8_t out[12];
    // Two heartbeats need 6 + 2 * 4 = 14 bytes, so 12 hold the first and half of the second. The
    // result is 0, not the 10 bytes of a shortened packet.
    EXPECT_EQ(p.serialize(out, sizeof out), 0u);
    EXPECT_EQ(sdk.log.count("Buffer not big enough for all chunks."), 1u);
    EXPECT_EQ(sdk.log.count("Packet size miscalculation."), 1u);
}

// A packet holds one reference per queued chunk, inline or past the inline slots, and lets
// each go exactly once: when it is taken out or when the packet goes, however far it was read.
TEST(ConnectionPacket, ChunksHeldPastTheInlineSlotsAreReleasedOnceAndNeverKept)
{
    SdkScope sdk;
    constexpr uint32_t kChunks = 40;
    std::vector<zqReference<zqPacketChunk>> held;
    for (uint32_t i = 0; i < kChunks; ++i)
        held.emplace_back(new zqHeartbeatChunk());
    const auto allHeldOnlyHere = [&]
    {
        for (const zqReference<zqPacketChunk>& c : held)
            if (c->getReferenceCount() != 1)
                return false;
        return true;
    };
    // Counts on both sides of the 16 inline slots, plus none taken and all but one, so the packet
    // is destroyed with chunks left in either kind of storage.
    for (const uint32_t taken : {0u, 5u, 15u, 16u, 17u, 39u})
    {
        SCOPED_TRACE(taken);
        {
            zqPacket p(7, 65535);
            for (const zqReference<zqPacketChunk>& c : held)
                ASSERT_TRUE(p.addChunk(c));
            for (const zqReference<zqPacketChunk>& c : held)
                ASSERT_EQ(c->getReferenceCount(), 2u);
            for (uint32_t i = 0; i < taken; ++i)
            {
                zqReference<zqPacketChunk> out;
                ASSERT_TRUE(p.getNextChunk(out));
                EXPECT_EQ(out.get(), held[i].get());
                // The packet's reference has passed to out: the count would be 3 if the packet
                // kept its own, and 1 if it had released without handing one over.
                EXPECT_EQ(held[i]->getReferenceCount(), 2u);
            }
            EXPECT_EQ(p.getChunkCount(), kChunks - taken);
        }
        EXPECT_TRUE(allHeldOnlyHere());
    }

    // Read to the end and used again, by building and by parsing: only the new chunks are there.
    zqPacket p(7, 65535);
    for (const zqReference<zqPacketChunk>& c : held)
        ASSERT_TRUE(p.addChunk(c));
    EXPECT_EQ(typesOf(p).size(), kChunks);
    // The packet is still alive here, so its references went as the chunks were taken out, not
    // when it was destroyed.
    EXPECT_TRUE(allHeldOnlyHere());
    EXPECT_FALSE(p.hasChunks());
    zqReference<zqPacketChunk> fresh(new zqShutdownChunk());
    ASSERT_TRUE(p.addChunk(fresh));
    // 6 + 4 for the new chunk alone. The 160 bytes of the forty chunks taken out no longer count.
    EXPECT_EQ(p.getCurrentSize(), 10u);
    EXPECT_EQ(fresh->getReferenceCount(), 2u);
    std::vector<uint8_t> out(64);
    // Writing leaves the queue as it is, so typesOf still finds the shutdown chunk afterwards.
    EXPECT_EQ(p.serialize(out.data(), uint32_t(out.size())), 10u);
    EXPECT_EQ(out[6], ZQ_CT_SHUTDOWN);
    EXPECT_EQ(typesOf(p), (std::vector<uint8_t>{ZQ_CT_SHUTDOWN}));
    EXPECT_EQ(fresh->getReferenceCount(), 1u);
    ASSERT_TRUE(parse(p, datagram(9, kHeartbeat)));
    // Parsing replaces the tag of 7 given when the packet was built.
    EXPECT_EQ(p.getTag(), 9u);
    EXPECT_EQ(typesOf(p), (std::vector<uint8_t>{ZQ_CT_HEARTBEAT}));
    EXPECT_TRUE(allHeldOnlyHere());
}

// A lent chunk stays the lender's: the packet takes no reference for it in its inline slots,
// gives one of the caller's own when it is taken out, and drops only what it holds. Past the
// inline slots a lent chunk is held by reference all the same.
TEST(ConnectionPacket, LentChunksAreNeitherHeldNorReleased)
{
    SdkScope sdk;
    constexpr uint32_t kChunks = 20;
    std::vector<zqReference<zqPacketChunk>> held;
    for (uint32_t i = 0; i < kChunks; ++i)
        held.emplace_back(new zqHeartbeatChunk());
    struct Case
    {
        uint32_t lentEvery; // chunk i is lent when i % lentEvery == 0
        uint32_t taken;
    };
    // Covers all chunks lent, every second and every third, with takes that stop before, at and
    // past the 16 inline slots.
    for (const Case c : {Case{1, 0}, Case{1, 3}, Case{1, 16}, Case{1, 20}, Case{2, 0}, Case{2, 7}, Case{3, 18}})
    {
        SCOPED_TRACE(testing::Message() << c.lentEvery << " " << c.taken);
        const auto lent = [&](uint32_t i) { return i % c.lentEvery == 0; };
        {
            zqPacket p(7, 65535);
            for (uint32_t i = 0; i < kChunks; ++i)
                ASSERT_TRUE(lent(i) ? p.addLentChunk(held[i].get(), 4) : p.addChunk(held[i]));
            // With every third chunk lent, chunk 15 sits in the last inline slot and stays at 1,
            // while chunk 18 is lent too but lies past the slots and counts 2.
            for (uint32_t i = 0; i < kChunks; ++i)
                EXPECT_EQ(held[i]->getReferenceCount(), lent(i) && i < 16 ? 1u : 2u) << i;
            EXPECT_EQ(p.getCurrentSize(), 6u + 4 * kChunks);
            std::vector<zqReference<zqPacketChunk>> out(c.taken);
            for (uint32_t i = 0; i < c.taken; ++i)
            {
                ASSERT_TRUE(p.getNextChunk(out[i]));
                EXPECT_EQ(out[i].get(), held[i].get());
                // Lent and added chunks look alike once taken: one reference in held and one in
                // out. For an inline lent chunk that second reference is new.
                EXPECT_EQ(held[i]->getReferenceCount(), 2u) << i;
            }
            std::vector<uint8_t> bytes(256);
            // Only chunks still queued are written: after 3 of 20 are taken, 6 + 4 * 17 = 74
            // bytes. With all taken, the 6 bytes of length and tag remain.
            EXPECT_EQ(p.serialize(bytes.data(), uint32_t(bytes.size())), 6u + 4 * (kChunks - c.taken));
        }
        for (uint32_t i = 0; i < kChunks; ++i)
            EXPECT_EQ(held[i]->getReferenceCount(), 1u) << i;
    }

    // A chunk taken out of the packet outlives its lender's reference.
    zqReference<zqPacketChunk> only(new zqShutdownChunk());
    zqPacket p(7, 64);
    ASSERT_TRUE(p.addLentChunk(only.get(), 4));
    zqReference<zqPacketChunk> out;
    ASSERT_TRUE(p.getNextChunk(out));
    // Drops the lender's reference, so the one in out must keep the chunk alive by itself.
    only = zqReference<zqPacketChunk>();
    ASSERT_EQ(out->getReferenceCount(), 1u);
    EXPECT_EQ(out->getType(), ZQ_CT_SHUTDOWN);
    EXPECT_FALSE(p.addLentChunk(nullptr, 4));
}
