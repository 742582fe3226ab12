// The seeds of fuzz_zq_connection_packets: every chunk kind, each optional field of the data
// chunk, padding, the chunks the reader stops at, and refusals. ZQ_WRITE_CONNECTION_SEEDS=1
// writes them afresh; otherwise each seed must still read as it did (cookies are signed with
// the fixed key of support_fixed_key.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_source_path.h"
#include "online/zqConnection/zqPacket/tests/support_chunks.h"
#include "online/zqConnection/zqPacket/tests/support_fixed_key.h"
#include "online/zqConnection/zqPacket/zqCookieEchoChunk.h"
#include "online/zqConnection/zqPacket/zqInitAckChunk.h"
#include "online/zqConnection/zqPacket/zqSAckChunk.h"
#include "online/zqtest/zqTestLog.h"

using namespace zqtest;
using Bytes = std::vector<uint8_t>;

namespace
{
// Cuts the file name off this source's path, which needs forward slashes for that. The result ends
// in a slash because seed names are appended directly.
std::string corpus()
{
    const std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    return self.substr(0, self.rfind('/')) + "/corpus/fuzz_zq_connection_packets/";
}

// Gives the written bytes of a packet holding these chunks in order. A chunk that does not fit
// fails the test but does not stop the build, and a failed write gives an empty result.
Bytes build(uint32_t tag, std::vector<zqReference<zqPacketChunk>> chunks)
{
    zqPacket p(tag, ZQ_MAX_DATAGRAM_SIZE);
    for (auto& c : chunks)
        EXPECT_TRUE(p.addChunk(c));
    Bytes out(ZQ_MAX_DATAGRAM_SIZE);
    // The buffer is written at full size first, then cut to the length returned.
    out.resize(p.serialize(out.data(), uint32_t(out.size())));
    return out;
}

// Arguments are deduced and passed by value, so callers spell out unsigned literals such as 15000u
// to match the chunk constructors.
template <typename C, typename... A> zqReference<zqPacketChunk> make(A... a)
{
    return zqReference<zqPacketChunk>(new C(a...));
}

zqReference<zqPacketChunk> sack()
{
    zqSAckChunk* s = new zqSAckChunk(12000, 0);
    s->setCumulativeNumber(41);
    // The blocks ascend without overlapping. A seed below breaks that order to get a refusal.
    s->addGapBlock(2, 3);
    s->addGapBlock(5, 5);
    s->addGapBlock(7, 9);
    return zqReference<zqPacketChunk>(s);
}

zqReference<zqPacketChunk> data(uint8_t type, uint32_t payload, uint32_t plain, uint8_t flags, uint16_t seq)
{
    // The type is used twice, as the message's type and as the value from which makeMessage picks
    // the payload bytes.
    zqDataChunk* d = new zqDataChunk(makeMessage(type, payload, plain, type), flags);
    // Set after the constructor has measured the chunk, which is fine because the sequence number
    // takes two bytes whatever its value.
    d->setSequenceNumber(seq);
    return zqReference<zqPacketChunk>(d);
}

// Plays both ends of the handshake: a cookie is signed into an init ack, the ack is read back as
// its receiver would, and the raw cookie bytes found there go unchanged into the echo. Their
// digest depends on the key in force at the time of the call.
Bytes cookieEcho()
{
    zqReference<zqCookie> cookie(new zqCookie(0x0A0B0C0Du, 0x01020304u, 0x11111111u, 0x22222222u));
    zqInitAckChunk ack(5, cookie, 15000, 0x01020304u);
    Bytes b(ack.getSerializedSize());
    ack.serialize(b.data(), uint32_t(b.size()));
    zqInitAckChunk received;
    uint32_t at = 0;
    EXPECT_TRUE(received.deserialize(b.data(), uint32_t(b.size()), &at));
    zqReference<zqByteBuffer> bytes;
    received.getCookieData(bytes);
    return build(0x0A0B0C0Du, {make<zqCookieEchoChunk>(bytes)});
}

struct Seed
{
    // Also the file's name in the corpus, so renaming a seed means renaming its file.
    const char* name;
    // A function rather than ready bytes: the table is set up before any test runs, while cookies
    // must be signed after the test has put the fixed key in place.
    Bytes (*make)();
    bool ok;
    // What the reader leaves in the packet, which can be non-empty for a refused seed, as with
    // unknown_type.
    std::vector<uint8_t> types;
};

const Seed kSeeds[] = {
    {"init", [] { return build(0, {make<zqInitChunk>(0x01020304u, 15000u)}); }, true, {ZQ_CT_INIT}},
    {"init_ack",
     []
     {
         zqReference<zqCookie> c(new zqCookie(0x0A0B0C0Du, 0x01020304u, 0, 0));
         return build(0x01020304u, {make<zqInitAckChunk>(0x0A0B0C0Du, c, 15000u, 0x01020304u)});
     },
     true,
     {ZQ_CT_INIT_ACK}},
    {"cookie_echo", cookieEcho, true, {ZQ_CT_COOKIE_ECHO}},
    {"cookie_echo_forged",
     []
     {
         Bytes b = cookieEcho();
         // 2 bytes of length, 4 of tag and 4 of chunk header come first, so index 10 is the
         // digest's first byte.
         b[10] ^= 1; // a digest byte
         return b;
     },
     false,
     {}},
    {"cookie_ack", [] { return build(7, {make<zqCookieAckChunk>()}); }, true, {ZQ_CT_COOKIE_ACK}},
    {"sack_with_blocks", [] { return build(7, {sack()}); }, true, {ZQ_CT_SACK}},
    {"sack_blocks_out_of_order",
     []
     {
         Bytes b = build(7, {sack()});
         // The 6 skips the packet's length field and tag, so 15 is an offset inside the sack
         // chunk.
         b[6 + 15] = 9; // the first block now starts after the second
         return b;
     },
     false,
     {}},
    {"heartbeats",
     [] {
         return build(7, {make<zqHeartbeatChunk>(), make<zqHeartbeatAckChunk>()});
     },
     true,
     {ZQ_CT_HEARTBEAT, ZQ_CT_HEARTBEAT_ACK}},
    {"shutdown_steps",
     [] {
         return build(7,
                      {make<zqShutdownChunk>(), make<zqShutdownAckChunk>(), make<zqShutdownCompleteChunk>()});
     },
     true,
     {ZQ_CT_SHUTDOWN, ZQ_CT_SHUTDOWN_ACK, ZQ_CT_SHUTDOWN_COMPLETE}},
    {"data_reliable_long_lengths",
     [] {
         // Both lengths are 128 or more and so take the two-byte form: the plain length 150 is
         // written as 0x80, 0x96.
         return build(7, {sack(), data(3, 200, 150, 0, 0x1234)});
     },
     true,
     {ZQ_CT_SACK, ZQ_CT_DATA}},
    {"data_unreliable_both_payloads",
     [] {
         // Sequence numbers at both ends of the 16-bit range. The second chunk has a plain payload
         // alone.
         return build(7, {data(4, 5, 3, ZQ_DC_UNRELIABLE, 65535), data(5, 0, 2, ZQ_DC_UNRELIABLE, 0)});
     },
     true,
     {ZQ_CT_DATA, ZQ_CT_DATA}},
    {"data_payload_only", [] { return build(7, {data(6, 9, 0, 0, 1)}); }, true, {ZQ_CT_DATA}},
    {"data_plain_past_section",
     []
     {
         Bytes b = build(7, {data(4, 5, 3, 0, 2)});
         // Takes the last plain byte away: the chunk still announces 3 where 2 are left, and L
         // stays valid, so the refusal comes from the data chunk.
         b.pop_back();
         return b;
     },
     false,
     {}},
    {"padding_and_abort",
     [] {
         return datagram(9, {1, ZQ_CT_HEARTBEAT, 0, 0, 0, 1, ZQ_CT_ABORT, 0, 0, 0});
     },
     true,
     {ZQ_CT_HEARTBEAT}},
    {"error_chunk",
     [] {
         return datagram(9, {ZQ_CT_ERROR, 0, 0, 0});
     },
     true,
     {}},
    {"unknown_type",
     [] {
         return datagram(9, {ZQ_CT_HEARTBEAT, 0, 0, 0, 15, 0, 0, 0});
     },
     false,
     {ZQ_CT_HEARTBEAT}},
    {"length_past_datagram",
     []
     {
         Bytes b = datagram(9, {ZQ_CT_HEARTBEAT, 0, 0, 0});
         // L was 8, the tag and one heartbeat. 40 would need a datagram of 42 bytes, and this one
         // has 10.
         b[0] = 40;
         return b;
     },
     false,
     {}},
};
} // namespace

TEST(ConnectionSeeds, EverySeedReadsAsItWasMade)
{
    SdkScope sdk;
    // Must come before the first make call, or the cookie seeds would be signed with another key
    // and differ from their files.
    FixedCookieKey key;
    if (std::getenv("ZQ_WRITE_CONNECTION_SEEDS"))
        for (const Seed& s : kSeeds)
        {
            const Bytes b = s.make();
            // The stream is a temporary, closed at the end of the statement, so the loop below
            // reads complete files.
            std::ofstream(corpus() + s.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        }
    for (const Seed& s : kSeeds)
    {
        std::ifstream in(corpus() + s.name, std::ios::binary);
        ASSERT_TRUE(in) << s.name;
        const Bytes seed{std::istreambuf_iterator<char>(in), {}};
        // Checks the writer against the stored bytes. The lines after it check the reader on the
        // same bytes.
        EXPECT_EQ(seed, s.make()) << s.name;
        zqPacket p;
        EXPECT_EQ(p.deserialize(seed.data(), uint32_t(seed.size())), s.ok) << s.name;
        std::vector<uint8_t> types;
        zqReference<zqPacketChunk> c;
        while (p.getNextChunk(c))
            types.push_back(c->getType());
        EXPECT_EQ(types, s.types) << s.name;
    }
}
