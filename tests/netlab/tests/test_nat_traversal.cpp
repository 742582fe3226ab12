// NAT traversal over real NATs: every requester NAT kind against every target NAT kind, plus
// two hosts behind one NAT, side by side. Hosts learn their public addresses from
// zq-discovery-server (also the introducer), then each requester asks for its target. The
// stage that finds the target follows what the two NATs let through: stage 1 when the target
// admits unsolicited packets (or is on the requester's own LAN), stage 2 when the requester's
// NAT admits the target's answer to the introduced request, stage 3 when that answer opened
// the target's NAT to the requester's next direct request. Port-restricted to symmetric,
// symmetric to port-restricted and symmetric to symmetric fail.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryClient.h"
#include "online/zqSocket/zqNAT/zqNATTravClient.h"
#include "online/zqtest/zqTestLog.h"
#include "tests/netlab/tests/support_netlab.h"
#include "tests/netlab/tests/support_peers.h"

using namespace zqnetlab;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kPeerPort = 40000;

struct Result : zqNATTravListener
{
    void onNATAddrDiscovery(const zqReference<zqCommonAddr>&, const zqAddr& at) override
    {
        found = true;
        from = at;
    }
    void onNATAddrDiscoveryFailed(const zqReference<zqCommonAddr>&) override { failed = true; }
    bool found = false;
    bool failed = false;
    zqAddr from;
};

struct Peer
{
    Peer(Node& node) : host(node), socket(node.openUdp("0.0.0.0", kPeerPort)) {}
    // Hands waiting datagrams to whoever runs (discovery first, then traversal).
    void drain()
    {
        for (int i = 0; i < 64; ++i)
        {
            uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
            zqAddr sender;
            const int n = socket.receiveFrom(sender, buffer, sizeof buffer);
            if (ip.getStatus() == zqIPDiscoveryClient::ZQ_IPDISCOVERY_RUNNING)
                ip.pump(sender, buffer, n);
            else if (n > 0 && trav.isInitialized())
                trav.acceptPacket(&socket, sender, buffer, uint32_t(n), buffer[0]);
            if (n < 0)
                return;
        }
    }
    // Its common address as a peer would build it from what it published.
    zqReference<zqCommonAddr> common() const { return publishedAddr(host, kPeerPort, ip); }
    Node& host;
    NamespaceSocket socket;
    zqIPDiscoveryClient ip;
    zqServiceBandwidthArbitrator arbitrator;
    zqNATTravClient trav;
};

struct Pair
{
    NatKind requester;
    NatKind target;
    uint32_t stage;         // 0: traversal fails
    bool sharedLan = false; // both behind one NAT of kind requester
};

constexpr NatKind kKinds[] = {NatKind::None, NatKind::FullCone, NatKind::Restricted, NatKind::PortRestricted,
                              NatKind::Symmetric};

std::string text(const zqAddr& address)
{
    char buffer[32] = {};
    address.toString(buffer, sizeof buffer);
    return buffer;
}

} // namespace

TEST(NatTraversal, EachPairSucceedsAtTheStageItsNatsAllow)
{
    ZQ_NETLAB_REQUIRE();
    const char* program = std::getenv("ZQ_DISCOVERY_SERVER");
    ASSERT_NE(program, nullptr) << "ZQ_DISCOVERY_SERVER names the server program";
    using K = NatKind;
    const Pair pairs[] = {
        // A target that admits anyone answers the first direct request.
        {K::None, K::None, 1},
        {K::FullCone, K::None, 1},
        {K::Restricted, K::None, 1},
        {K::PortRestricted, K::None, 1},
        {K::Symmetric, K::None, 1},
        {K::None, K::FullCone, 1},
        {K::FullCone, K::FullCone, 1},
        {K::Restricted, K::FullCone, 1},
        {K::PortRestricted, K::FullCone, 1},
        {K::Symmetric, K::FullCone, 1},
        // The target's answer to the introduced request gets in: the requester's NAT admits
        // anyone, or its stage-1 requests contacted the target's NAT address (restricted) or
        // the target's public address.port the answer leaves from (port-restricted).
        {K::None, K::Restricted, 2},
        {K::FullCone, K::Restricted, 2},
        {K::Restricted, K::Restricted, 2},
        {K::PortRestricted, K::Restricted, 2},
        {K::None, K::PortRestricted, 2},
        {K::FullCone, K::PortRestricted, 2},
        {K::Restricted, K::PortRestricted, 2},
        {K::PortRestricted, K::PortRestricted, 2},
        {K::None, K::Symmetric, 2},
        {K::FullCone, K::Symmetric, 2},
        {K::Restricted, K::Symmetric, 2}, // by address: the answer's new port does not matter
        // The answer is dropped at the symmetric NAT but opened the target's filter to its
        // address; the next direct request (from another port) gets in.
        {K::Symmetric, K::Restricted, 3},
        // Nothing the NATs allow reaches the other: these pairs need a relay.
        {K::Symmetric, K::PortRestricted, 0},
        {K::PortRestricted, K::Symmetric, 0},
        {K::Symmetric, K::Symmetric, 0},
        // One LAN behind one symmetric NAT: the target's local address answers at once.
        {K::Symmetric, K::Symmetric, 1, true},
    };
    constexpr size_t kPairs = sizeof pairs / sizeof pairs[0];

    // Declared before the peers, which use them until they go.
    zqtest::SdkScope sdk;
    Result results[kPairs];
    zqReference<zqCommonAddr> targets[kPairs];
    uint32_t stages[kPairs] = {};
    Network net;
    Node& server = net.addHost("disc");
    Process& discovery = server.spawn({program, server.getAddress(), net.addAddress(server), "0"});
    // A router per NAT kind for the requesters and another for the targets (LANs are few),
    // and one for the shared LAN; every host has its own mapping on a 1:1 NAT.
    Node* requesterRouters[5] = {};
    Node* targetRouters[5] = {};
    for (size_t k = 0; k < 5; ++k)
    {
        requesterRouters[k] = &net.addRouter("r" + std::to_string(k), kKinds[k]);
        targetRouters[k] = &net.addRouter("t" + std::to_string(k), kKinds[k]);
    }
    const auto routerOf = [](Node* const* routers, NatKind kind) {
        for (size_t k = 0; k < 5; ++k)
            if (kKinds[k] == kind)
                return routers[k];
        return static_cast<Node*>(nullptr);
    };
    std::vector<std::unique_ptr<Peer>> peers; // requester, target of each pair in turn
    for (size_t i = 0; i < kPairs; ++i)
    {
        Node* shared = pairs[i].sharedLan ? &net.addRouter("lan" + std::to_string(i), pairs[i].requester) : nullptr;
        for (int side = 0; side < 2; ++side)
        {
            const std::string id = "p" + std::to_string(i) + (side ? "t" : "r");
            Node* router = shared ? shared
                                  : side ? routerOf(targetRouters, pairs[i].target)
                                         : routerOf(requesterRouters, pairs[i].requester);
            peers.push_back(std::make_unique<Peer>(net.addHost(id, router)));
            ASSERT_GE(peers.back()->socket.getHandle(), 0);
        }
    }
    const std::string ready = discovery.waitForLine("READY ", 5000ms);
    ASSERT_FALSE(ready.empty()) << discovery.getOutput();
    const zqAddr introducer(zqInetAddr(server.getAddress().c_str()), uint16_t(std::atoi(ready.c_str() + 6)));

    zqIPDiscoveryConfig quick;
    quick.m_sendTimeout = 0.2f;
    for (auto& p : peers)
        ASSERT_TRUE(p->ip.init(&p->socket, introducer, quick));
    // Counted: discovery answers within a few round trips on this network.
    discoverAll(peers, [](Peer& p) { p.drain(); });
    zqArray<zqAddr> introducers;
    introducers.pushBack(introducer);
    for (auto& p : peers)
    {
        ASSERT_EQ(p->ip.getStatus(), uint32_t(zqIPDiscoveryClient::ZQ_IPDISCOVERY_SUCCEEDED)) << p->host.getName();
        ASSERT_TRUE(p->trav.init(&p->socket, &p->arbitrator, p->common()));
        ASSERT_TRUE(p->trav.setupIntroducers(introducers)); // keeps alive at once
    }
    zqPlatformTime::sleep(100); // the keep-alives reach the introducer

    for (size_t i = 0; i < kPairs; ++i)
    {
        targets[i] = peers[2 * i + 1]->common();
        ASSERT_TRUE(peers[2 * i]->trav.connect(targets[i], &results[i], false));
    }
    // Counted: a traversal that fails ends after its three stages, about 11 s.
    bool connecting = true;
    for (int i = 0; i < 20000 && connecting; ++i)
    {
        connecting = false;
        for (auto& p : peers)
            p->drain();
        for (size_t k = 0; k < kPairs; ++k)
        {
            Peer& requester = *peers[2 * k];
            if (requester.trav.isConnecting(targets[k]))
            {
                stages[k] = requester.trav.getStage(targets[k]);
                connecting = true;
            }
        }
        for (auto& p : peers)
            p->trav.pump();
        zqPlatformTime::sleep(1);
    }
    for (size_t k = 0; k < kPairs; ++k)
    {
        SCOPED_TRACE(std::string(toString(pairs[k].requester)) + " to " + toString(pairs[k].target));
        EXPECT_TRUE(results[k].found || results[k].failed);
        if (pairs[k].stage == 0)
        {
            EXPECT_TRUE(results[k].failed) << "found at stage " << stages[k] << " from " << text(results[k].from);
            continue;
        }
        ASSERT_TRUE(results[k].found) << "failed after stage " << stages[k];
        EXPECT_EQ(stages[k], pairs[k].stage);
        // On a shared LAN the answer comes from the target's local address. Else it came
        // through the target's NAT: from its published address unless only the mapping
        // towards the requester carries it.
        if (pairs[k].sharedLan)
        {
            EXPECT_EQ(text(results[k].from), text(targets[k]->getLocalAddrByIndex(0)));
        }
        else if (pairs[k].target != NatKind::Symmetric)
        {
            EXPECT_EQ(text(results[k].from), text(targets[k]->getPublicAddr()));
        }
    }
    for (auto& p : peers)
        p->trav.quit();
    EXPECT_TRUE(discovery.isRunning()) << discovery.getOutput();
}
