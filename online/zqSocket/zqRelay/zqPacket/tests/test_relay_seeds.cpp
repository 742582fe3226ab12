// The fuzzer's seeds: one of each relay packet kind, made here and kept in the corpus; each
// reads back as its kind. ZQ_WRITE_RELAY_SEEDS=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_source_path.h"
#include "online/zqSocket/tests/support_router.h"
#include "online/zqSocket/zqRelay/zqPacket/zqRelayPackets.h"
#include "online/zqtest/zqTestLog.h"

namespace {
using Bytes = std::vector<uint8_t>;
// The corpus is found next to this source file, so the test does not depend on the working
// directory.
std::string corpus()
{
    const std::string self = Vyx::Core::Test::kqTestSourcePath(__FILE__);
    return self.substr(0, self.rfind('/')) + "/corpus/fuzz_zq_relay_packets/";
}
zqEndpoint ep(uint16_t port)
{
    return zqEndpoint(routertest::commonAddrOf(zqAddr(zqInetAddr("198.51.100.1"), port)), routertest::sharedID());
}
// A serialize that failed returns 0 and gives an empty vector here, which the test's size check
// catches.
Bytes cut(const uint8_t* b, uint32_t n)
{
    return Bytes(b, b + n);
}

// The name is both the file name in the corpus and the label in failures; the type is what the
// third byte of the packet must be.
struct Seed
{
    const char* name;
    uint8_t type;
    std::function<Bytes()> make;
};

const Seed kSeeds[] = {
    {"forward", ZQ_RELAY_FORWARD,
     [] {
         uint8_t b[ZQ_RELAY_PACKET_BUFFER];
         const uint8_t p[4] = {2, 0, 9, 9};
         // The serialize call is an argument, so the buffer is filled before cut copies from it.
         // The packet is 70 + 4 = 74 bytes.
         return cut(b, zqRelayForward(ep(1), ep(2)).serialize(b, sizeof b, p, 4));
     }},
    {"final", ZQ_RELAY_FINAL,
     [] {
         uint8_t b[ZQ_RELAY_PACKET_BUFFER];
         const uint8_t p[4] = {2, 0, 9, 9};
         return cut(b, zqRelayFinal(ep(1)).serialize(b, sizeof b, p, 4));
     }},
    {"route_add", ZQ_RELAY_ROUTE_ADD,
     [] {
         zqRelayRouteAdd add;
         add.addEndpoint(ep(3));
         add.addEndpoint(ep(4));
         uint8_t b[ZQ_RELAY_PACKET_BUFFER];
         // Two endpoints make 6 + 2 * 33 = 72 bytes, well within one packet, so next is not asked
         // for.
         return cut(b, add.serialize(b, sizeof b, 0, nullptr));
     }},
    {"route_remove", ZQ_RELAY_ROUTE_REMOVE,
     [] {
         zqRelayRouteRemove remove;
         remove.addEndpoint(ep(3));
         uint8_t b[ZQ_RELAY_PACKET_BUFFER];
         return cut(b, remove.serialize(b, sizeof b, 0, nullptr));
     }},
    {"info_request", ZQ_RELAYER_INFO_REQUEST,
     [] {
         zqRelayerInfo info(ZQ_RELAYER_INFO_REQUEST);
         info.addTarget(ep(3));
         uint8_t b[ZQ_RELAY_PACKET_BUFFER];
         return cut(b, info.serialize(b, sizeof b, 0, nullptr));
     }},
    {"info_reply", ZQ_RELAYER_INFO_REPLY,
     [] {
         zqRelayerInfo info(ZQ_RELAYER_INFO_REPLY);
         info.addTargetLatency(ep(3), 40);
         info.setLoad(20);
         uint8_t b[ZQ_RELAY_PACKET_BUFFER];
         return cut(b, info.serialize(b, sizeof b, 0, nullptr));
     }},
};

TEST(RelaySeeds, EverySeedIsWhatItWasMadeAs)
{
    zqtest::SdkScope sdk;
    for (const Seed& s : kSeeds)
    {
        const Bytes made = s.make();
        // Four bytes is the bare header. Stopping here keeps a failed packet from being written
        // over a good seed.
        ASSERT_GE(made.size(), 4u) << s.name;
        // Any value of the variable turns writing on, even 0. The stream is a temporary, closed at
        // the end of the statement, so the read below sees the whole file. It does not create the
        // directory.
        if (std::getenv("ZQ_WRITE_RELAY_SEEDS"))
            std::ofstream(corpus() + s.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(made.data()), std::streamsize(made.size()));
        std::ifstream in(corpus() + s.name, std::ios::binary);
        ASSERT_TRUE(in) << s.name;
        const Bytes seed{std::istreambuf_iterator<char>(in), {}};
        // Compared byte for byte: a change to the wire format or to a seed's contents fails here
        // until the corpus is rewritten.
        EXPECT_EQ(seed, made) << s.name;
        EXPECT_EQ(seed[2], s.type) << s.name;
    }
}
} // namespace
