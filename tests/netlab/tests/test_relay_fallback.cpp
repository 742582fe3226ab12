// Relay fallback over real NATs: for each pair whose NATs defeat traversal (port-restricted to
// symmetric, symmetric to port-restricted, symmetric to symmetric), the requester's traversal
// to the target fails; both then hold an association with zq-relay-peer, which is on the
// internet, learn each other's route from it, and exchange data through it.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryClient.h"
#include "online/zqSocket/zqNAT/zqNATTravClient.h"
#include "online/zqSocket/zqRelay/zqRelaySocketRouter.h"
#include "online/zqtest/zqTestLog.h"
#include "tests/netlab/tests/support_netlab.h"
#include "tests/netlab/tests/support_peers.h"

using namespace zqnetlab;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kPeerPort = 40000;
const uint8_t kID[8] = {9, 8, 7, 6, 5, 4, 3, 2};
const char* const kIDHex = "0908070605040302";
const char* const kKeyHex = "707172737475767778797a7b7c7d7e7f";

zqSecurityKey testKey()
{
    zqSecurityKey key;
    for (uint32_t i = 0; i < 16; ++i)
        key.getBytes()[i] = uint8_t(0x70 + i);
    return key;
}

struct Peer
{
    explicit Peer(Node& node) : host(node), socket(node.openUdp("0.0.0.0", kPeerPort)) {}
    void discover() { pumpDiscovery(socket, ip, false); }
    zqReference<zqCommonAddr> common() const { return publishedAddr(host, kPeerPort, ip); }
    void start(const zqAddr& introducer)
    {
        self = common();
        router.setServices(new zqNATTravClient(), nullptr);
        router.init(&socket, self, zqSocketRouterConfig());
        router.getSecurityKeyMap().registerKey(zqSecurityID(kID), testKey());
        zqArray<zqAddr> introducers;
        introducers.pushBack(introducer);
        router.setupIntroducers(introducers);
    }
    zqReference<zqAddrHandle> handleFor(const zqReference<zqCommonAddr>& other)
    {
        zqReference<zqCommonAddr> c(new zqCommonAddr(self, other->getLocalAddrs(), other->getPublicAddr(),
                                                     other->getNATType()));
        zqReference<zqAddrHandle> h;
        router.getAddressMap().getAddrHandle(c, zqSecurityID(kID), h);
        return h;
    }
    void step()
    {
        router.pump();
        for (int i = 0; i < 64; ++i)
        {
            uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
            zqReference<zqAddrHandle> from;
            const int n = router.receiveFrom(from, buffer, sizeof buffer);
            if (n < 0)
                break;
            received.push_back(std::vector<uint8_t>(buffer, buffer + n));
        }
    }
    Node& host;
    NamespaceSocket socket;
    zqIPDiscoveryClient ip;
    zqReference<zqCommonAddr> self;
    zqRelaySocketRouter router;
    std::vector<std::vector<uint8_t>> received;
};

struct Pair
{
    NatKind requester;
    NatKind target;
};

} // namespace

TEST(RelayFallback, PairsThatFailTraversalTalkThroughARelay)
{
    ZQ_NETLAB_REQUIRE();
    const char* discoveryProgram = std::getenv("ZQ_DISCOVERY_SERVER");
    const char* relayProgram = std::getenv("ZQ_RELAY_PEER");
    ASSERT_NE(discoveryProgram, nullptr) << "ZQ_DISCOVERY_SERVER names the server program";
    ASSERT_NE(relayProgram, nullptr) << "ZQ_RELAY_PEER names the relay program";
    const Pair pairs[] = {
        {NatKind::PortRestricted, NatKind::Symmetric},
        {NatKind::Symmetric, NatKind::PortRestricted},
        {NatKind::Symmetric, NatKind::Symmetric},
    };
    constexpr size_t kPairs = sizeof pairs / sizeof pairs[0];

    zqtest::SdkScope sdk;
    Network net;
    Node& server = net.addHost("disc");
    Process& discovery = server.spawn({discoveryProgram, server.getAddress(), net.addAddress(server), "0"});
    Node& relayHost = net.addHost("relay");
    Process& relay = relayHost.spawn({relayProgram, relayHost.getAddress(), "0", kIDHex, kKeyHex});
    std::vector<std::unique_ptr<Peer>> peers;
    for (size_t i = 0; i < kPairs; ++i)
        for (int side = 0; side < 2; ++side)
        {
            const std::string id = std::to_string(i) + (side ? "t" : "r");
            Node& router = net.addRouter("nat" + id, side ? pairs[i].target : pairs[i].requester);
            peers.push_back(std::make_unique<Peer>(net.addHost("peer" + id, &router)));
            ASSERT_GE(peers.back()->socket.getHandle(), 0);
        }
    const std::string ready = discovery.waitForLine("READY ", 5000ms);
    ASSERT_FALSE(ready.empty()) << discovery.getOutput();
    const std::string relayReady = relay.waitForLine("READY ", 5000ms);
    ASSERT_FALSE(relayReady.empty()) << relay.getOutput();
    const zqAddr introducer(zqInetAddr(server.getAddress().c_str()), uint16_t(std::atoi(ready.c_str() + 6)));
    const zqAddr relayAddr(zqInetAddr(relayHost.getAddress().c_str()), uint16_t(std::atoi(relayReady.c_str() + 6)));
    zqArray<zqAddr> relayLocals;
    relayLocals.pushBack(relayAddr);
    const zqReference<zqCommonAddr> relayCommon(new zqCommonAddr(relayLocals, relayAddr, ZQ_NAT_OPEN));

    zqIPDiscoveryConfig quick;
    quick.m_sendTimeout = 0.2f;
    for (auto& p : peers)
        ASSERT_TRUE(p->ip.init(&p->socket, introducer, quick));
    discoverAll(peers, [](Peer& p) { p.discover(); });
    for (auto& p : peers)
    {
        ASSERT_EQ(p->ip.getStatus(), uint32_t(zqIPDiscoveryClient::ZQ_IPDISCOVERY_SUCCEEDED)) << p->host.getName();
        p->start(introducer);
    }
    zqPlatformTime::sleep(100);

    // Traversal from each requester to its target fails (three stages, about 10 s), while
    // every peer associates with the relay.
    const auto stepAll = [&peers]
    {
        for (auto& p : peers)
            p->step();
    };
    const auto pairName = [&pairs](size_t k)
    { return std::string(toString(pairs[k].requester)) + " to " + toString(pairs[k].target); };
    std::vector<zqReference<zqAddrHandle>> toTarget(kPairs);
    for (size_t k = 0; k < kPairs; ++k)
    {
        toTarget[k] = peers[2 * k]->handleFor(peers[2 * k + 1]->self);
        ASSERT_TRUE(peers[2 * k]->router.connect(toTarget[k]));
    }
    for (auto& p : peers)
        ASSERT_TRUE(p->router.connect(p->handleFor(relayCommon)));
    bool failed[kPairs] = {};
    for (int i = 0; i < 20000; ++i)
    {
        bool waiting = false;
        for (size_t k = 0; k < kPairs; ++k)
        {
            if (!failed[k] && toTarget[k]->getStatus() == ZQ_ADDR_ERROR)
                failed[k] = true;
            waiting = waiting || (!failed[k] && toTarget[k]->getStatus() == ZQ_ADDR_NOT_RESOLVED);
        }
        if (!waiting)
            break;
        stepAll();
        zqPlatformTime::sleep(1);
    }
    for (size_t k = 0; k < kPairs; ++k)
    {
        SCOPED_TRACE(pairName(k));
        EXPECT_TRUE(failed[k]) << "traversal status " << toTarget[k]->getStatus();
    }

    // Routes through the relay: announced at once, usable once its load is known (a probing
    // cycle, about a second).
    bool routed = false;
    for (int i = 0; i < 5000 && !routed; ++i)
    {
        stepAll();
        routed = true;
        for (size_t k = 0; k < kPairs; ++k)
        {
            zqEndpoint hop;
            const zqEndpoint target(toTarget[k]->getEndpoint());
            routed = routed && peers[2 * k]->router.getRouteManager().getRoute(target, hop) && !(hop == target);
        }
        zqPlatformTime::sleep(1);
    }
    ASSERT_TRUE(routed) << relay.getOutput();

    constexpr int kMessages = 20;
    for (size_t k = 0; k < kPairs; ++k)
        for (int m = 0; m < kMessages; ++m)
        {
            std::vector<uint8_t> data = {4, 0, uint8_t(k), uint8_t(m), 0xAB, 0xCD, 1, 2};
            EXPECT_GT(peers[2 * k]->router.sendTo(toTarget[k], data.data(), uint32_t(data.size())), 0);
        }
    for (int i = 0; i < 2000; ++i)
    {
        bool all = true;
        for (size_t k = 0; k < kPairs; ++k)
            all = all && peers[2 * k + 1]->received.size() >= size_t(kMessages);
        if (all)
            break;
        stepAll();
        zqPlatformTime::sleep(1);
    }
    for (size_t k = 0; k < kPairs; ++k)
    {
        SCOPED_TRACE(pairName(k));
        const auto& got = peers[2 * k + 1]->received;
        ASSERT_EQ(got.size(), size_t(kMessages));
        for (int m = 0; m < kMessages; ++m)
            EXPECT_EQ(got[m], (std::vector<uint8_t>{4, 0, uint8_t(k), uint8_t(m), 0xAB, 0xCD, 1, 2}));
    }
    for (auto& p : peers)
        p->router.quit();
    EXPECT_TRUE(relay.isRunning()) << relay.getOutput();
}
