// Reliable connections over real NATs: two peers, each behind a port-restricted NAT, learn
// their public addresses from zq-discovery-server (also the introducer), find each other by
// NAT traversal inside their routers, associate and open a unicast connection through their
// connection stores. One NAT's uplink loses 10 % of the packets each way and delays them by
// 40 +- 10 ms each way: the reliable messages arrive all, once and in order, the unreliable
// ones at most once and in increasing order.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "online/zqConnection/zqConnectionStore.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/tests/support_router.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryClient.h"
#include "online/zqSocket/zqNAT/zqNATTravClient.h"
#include "online/zqtest/zqTestLog.h"
#include "tests/netlab/tests/support_netlab.h"
#include "tests/netlab/tests/support_peers.h"

using namespace zqnetlab;
using namespace std::chrono_literals;

namespace
{

constexpr uint16_t kPeerPort = 40000;
constexpr uint32_t kReliable = 5000;

// The size and bytes of reliable message i: 1 to 1,244 bytes, in the plain payload for odd i
// and the protected one for even i.
uint32_t sizeOf(uint32_t i)
{
    return 1 + (i * 7919u) % ZQ_MAX_MESSAGE_SIZE;
}
uint8_t fillOf(uint32_t i)
{
    // Bit 0 and bit 7 clear, whichever a payload image reads first as its type-tag flag.
    return uint8_t((i * 31u + 7u) & 0x7E);
}
zqReference<zqMessage> reliableMessage(uint32_t i)
{
    const std::vector<uint8_t> body(sizeOf(i), fillOf(i));
    if (i % 2)
        return zqReference<zqMessage>(new zqMessage(uint8_t(i), nullptr, 0, true, body.data(), sizeOf(i)));
    return zqReference<zqMessage>(new zqMessage(uint8_t(i), body.data(), sizeOf(i), true, nullptr, 0));
}

struct Peer
{
    explicit Peer(Node& node) : host(node), socket(node.openUdp("0.0.0.0", kPeerPort)) {}
    ~Peer()
    {
        store.startShutdown(true);
        router.quit();
    }
    void drainDiscovery() { pumpDiscovery(socket, ip, true); }
    // As this host publishes itself, and (with the viewer's own) as another host names it.
    zqReference<zqCommonAddr> common() const { return publishedAddr(host, kPeerPort, ip); }
    zqReference<zqCommonAddr> seenBy(const Peer& viewer) const
    {
        zqArray<zqAddr> locals;
        locals.pushBack(zqAddr(zqInetAddr(host.getAddress().c_str()), kPeerPort));
        return zqReference<zqCommonAddr>(new zqCommonAddr(viewer.router.getLocalCommonAddr(), locals,
                                                          ip.getPublicAddress(), ZQ_NAT_MODERATE));
    }
    bool start(const zqAddr& introducer)
    {
        router.setServices(new zqNATTravClient(), nullptr);
        if (!router.init(&socket, common(), zqSocketRouterConfig()))
            return false;
        router.getSecurityKeyMap().registerKey(routertest::sharedID(), routertest::sharedKey());
        zqArray<zqAddr> introducers;
        introducers.pushBack(introducer);
        return router.setupIntroducers(introducers) && store.init(&router, zqConnectionStoreConfig());
    }
    void pass()
    {
        store.receiveAll();
        store.dispatchAll();
        store.flushAll();
    }

    Node& host;
    NamespaceSocket socket;
    zqIPDiscoveryClient ip;
    zqSocketRouter router;
    zqConnectionStore store;
};

// What B reads: the reliable messages checked against their numbers as they come, the
// unreliable ones by the counter in them.
struct Reader : zqConnectionStoreListener
{
    bool onMessage(const zqConnectionMessage& m) override
    {
        zqMessage& message = *m.message;
        if (message.getType() == 0xFF && message.hasUnencryptedPayload() &&
            message.getUnencryptedPayload()->getReadableBytes() == 4)
        {
            uint32_t counter = 0;
            memcpy(&counter, message.getUnencryptedPayload()->getData(), 4);
            unreliableIncreasing = unreliableIncreasing && (unreliable == 0 || counter > lastUnreliable);
            lastUnreliable = counter;
            ++unreliable;
            return true;
        }
        const uint32_t i = reliable;
        const uint8_t* bytes = nullptr;
        uint32_t size = 0;
        if (i % 2 && message.hasUnencryptedPayload())
        {
            bytes = message.getUnencryptedPayload()->getData();
            size = message.getUnencryptedPayload()->getReadableBytes();
        }
        else if (!(i % 2) && message.hasPayload())
        {
            bytes = message.getPayload()->getData();
            size = message.getPayload()->getDataSize();
        }
        bool same = message.getType() == uint8_t(i) && size == sizeOf(i) && bytes;
        for (uint32_t k = 0; same && k < size; ++k)
            same = bytes[k] == fillOf(i);
        if (!same && firstWrong < 0)
            firstWrong = int(i);
        ++reliable;
        return true;
    }
    uint32_t reliable = 0;
    int firstWrong = -1;
    uint32_t unreliable = 0;
    uint32_t lastUnreliable = 0;
    bool unreliableIncreasing = true;
};

} // namespace

TEST(NatConnection, ReliableMessagesCrossTwoPortRestrictedNatsThroughLossAndDelay)
{
    ZQ_NETLAB_REQUIRE();
    const char* program = std::getenv("ZQ_DISCOVERY_SERVER");
    ASSERT_NE(program, nullptr) << "ZQ_DISCOVERY_SERVER names the server program";
    zqtest::SdkScope sdk;
    sdk.log.keep = false; // the lossy run logs every retransmission
    Reader reader;
    Network net;
    Node& server = net.addHost("disc");
    Process& discovery = server.spawn({program, server.getAddress(), net.addAddress(server), "0"});
    RouterOptions lossy;
    lossy.wan.lossPercent = 10;
    lossy.wan.delayed = true;
    Node& natA = net.addRouter("nata", NatKind::PortRestricted, lossy);
    Node& natB = net.addRouter("natb", NatKind::PortRestricted);
    Peer a(net.addHost("peera", &natA)), b(net.addHost("peerb", &natB));
    ASSERT_GE(a.socket.getHandle(), 0);
    ASSERT_GE(b.socket.getHandle(), 0);
    const std::string ready = discovery.waitForLine("READY ", 5000ms);
    ASSERT_FALSE(ready.empty()) << discovery.getOutput();
    const zqAddr introducer(zqInetAddr(server.getAddress().c_str()), uint16_t(std::atoi(ready.c_str() + 6)));

    zqIPDiscoveryConfig quick;
    quick.m_sendTimeout = 0.3f;
    ASSERT_TRUE(a.ip.init(&a.socket, introducer, quick));
    ASSERT_TRUE(b.ip.init(&b.socket, introducer, quick));
    for (int i = 0; i < 10000 && (a.ip.getStatus() == zqIPDiscoveryClient::ZQ_IPDISCOVERY_RUNNING ||
                                  b.ip.getStatus() == zqIPDiscoveryClient::ZQ_IPDISCOVERY_RUNNING);
         ++i)
    {
        a.drainDiscovery();
        b.drainDiscovery();
        zqPlatformTime::sleep(1);
    }
    ASSERT_EQ(a.ip.getStatus(), uint32_t(zqIPDiscoveryClient::ZQ_IPDISCOVERY_SUCCEEDED));
    ASSERT_EQ(b.ip.getStatus(), uint32_t(zqIPDiscoveryClient::ZQ_IPDISCOVERY_SUCCEEDED));
    ASSERT_TRUE(a.start(introducer));
    ASSERT_TRUE(b.start(introducer));
    b.store.registerListener(&reader);
    zqPlatformTime::sleep(300); // the keep-alives reach the introducer through the delay

    const auto begin = std::chrono::steady_clock::now();
    auto within = [&begin](std::chrono::seconds limit) { return std::chrono::steady_clock::now() - begin < limit; };
    const zqReference<zqConnection> c = a.store.create(b.seenBy(a), routertest::sharedID());
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->connect());
    // Counted and timed: traversal takes a few seconds, the handshake a few round trips (a
    // handshake whose inits all went unanswered ends the wait as disconnected).
    for (int i = 0; i < 60000 && within(40s) && c->getStatus() == zqConnection::ZQ_CONNECTION_CONNECTING; ++i)
    {
        a.pass();
        b.pass();
        zqPlatformTime::sleep(1);
    }
    ASSERT_EQ(c->getStatus(), uint32_t(zqConnection::ZQ_CONNECTION_CONNECTED)) << discovery.getOutput();

    uint32_t sent = 0;
    uint32_t unreliableSent = 0;
    for (int i = 0; i < 400000 && within(120s) && reader.reliable < kReliable; ++i)
    {
        while (sent < kReliable && sent - reader.reliable < 120 && c->send(reliableMessage(sent), true))
        {
            ++sent;
            if (sent % 10 == 0)
            {
                ++unreliableSent;
                uint8_t counter[4];
                memcpy(counter, &unreliableSent, 4);
                c->send(zqReference<zqMessage>(new zqMessage(0xFF, nullptr, 0, true, counter, 4)), false);
            }
        }
        a.pass();
        b.pass();
        zqPlatformTime::sleep(1);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(reader.reliable, kReliable) << "in " << seconds << " s";
    EXPECT_EQ(reader.firstWrong, -1);
    EXPECT_LT(seconds, 120.0);
    EXPECT_TRUE(reader.unreliableIncreasing);
    EXPECT_LE(reader.unreliable, unreliableSent);
    EXPECT_GT(reader.unreliable, 0u);
    EXPECT_EQ(c->getStatus(), uint32_t(zqConnection::ZQ_CONNECTION_CONNECTED));
    printf("%u reliable messages in %.1f s; %u of %u unreliable ones arrived\n", reader.reliable, seconds,
           reader.unreliable, unreliableSent);
    EXPECT_TRUE(discovery.isRunning()) << discovery.getOutput();
}
