// Three relay routers over an in-memory network: A and B each hold an association with R and
// none with each other. Routes are announced, latencies probed, and A's data reaches B through
// R. Forwards and finals that name a source their deliverer may not speak for are refused, and
// the flow records stay bounded.
#include <gtest/gtest.h>

#include "online/zqSocket/zqNAT/tests/support_discovery.h"
#include "online/zqSocket/zqRelay/tests/support_relay.h"

namespace {
using relaytest::RelayHost;

struct RelayTest : ::testing::Test
{
    RelayTest() : a(&net, "198.51.100.1:1001"), r(&net, "198.51.100.2:1002"), b(&net, "198.51.100.3:1003")
    {
        a.router.connect(a.handleFor(r));
        b.router.connect(b.handleFor(r));
        run(30);
        disctest::advance(1.1); // one probing cycle: loads and latencies become known
        run(10);
        disctest::advance(1.1);
        run(10);
    }
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            for (RelayHost* h : {&a, &r, &b})
            {
                h->router.pump();
                h->drain();
            }
    }
    int sendRelay(RelayHost& from, RelayHost& via, const zqRelayPacket& p, const std::vector<uint8_t>& bytes)
    {
        (void)p;
        return from.router.sendRelayPacket(via.endpoint(), bytes.data(), uint32_t(bytes.size()));
    }
    std::vector<uint8_t> forward(const zqEndpoint& source, const zqEndpoint& destination, const std::vector<uint8_t>& data)
    {
        zqRelayForward f(source, destination);
        std::vector<uint8_t> out(ZQ_RELAY_PACKET_BUFFER);
        out.resize(f.serialize(out.data(), uint32_t(out.size()), data.data(), uint32_t(data.size())));
        return out;
    }
    disctest::Scope scope;
    relaytest::Net net;
    RelayHost a, r, b;
};

TEST_F(RelayTest, DataReachesAPeerThroughARelay)
{
    zqReference<zqAddrHandle> toB = a.handleFor(b);
    EXPECT_EQ(a.router.getStatus(toB), uint32_t(ZQ_SOCKET_CONNECTED));
    zqEndpoint hop;
    ASSERT_TRUE(a.router.getRouteManager().getRoute(toB->getEndpoint(), hop));
    EXPECT_TRUE(hop == r.endpoint());
    const std::vector<uint8_t> data = routertest::payload(4, 3);
    b.delivered.clear();
    ASSERT_GT(a.router.sendTo(toB, data.data(), uint32_t(data.size())), 0);
    run(3);
    ASSERT_EQ(b.delivered.size(), 1u);
    EXPECT_EQ(b.delivered[0].bytes, data);
    ASSERT_TRUE(b.delivered[0].handle);
    EXPECT_TRUE(b.delivered[0].handle->getEndpoint() == a.endpoint());
    uint32_t forwardRate = 0, receiveRate = 0, load = 0, flows = 0;
    ASSERT_TRUE(r.router.getRelayStats(forwardRate, receiveRate, load, flows));
    EXPECT_EQ(flows, 1u);
}

// Empty datagrams, from the relay's address and from a stranger, are dropped and the read goes
// on to the relayed data behind them, without a log line for each.
TEST_F(RelayTest, EmptyDatagramsAreDroppedAndTheReadGoesOn)
{
    zqReference<zqAddrHandle> toB = a.handleFor(b);
    const std::vector<uint8_t> data = routertest::payload(4, 3);
    b.delivered.clear();
    std::deque<relaytest::Datagram>& queue = net.queues[relaytest::Net::key(b.self)];
    for (int i = 0; i < 30; ++i)
    {
        queue.push_back({r.self, {}});
        queue.push_back({zqAddr("192.0.2.9:4000"), {}});
    }
    ASSERT_GT(a.router.sendTo(toB, data.data(), uint32_t(data.size())), 0);
    run(3);
    ASSERT_EQ(b.delivered.size(), 1u);
    EXPECT_EQ(b.delivered[0].bytes, data);
    EXPECT_EQ(scope.sdk.log.count("socket receiveFrom returned 0"), 0u);
}

// The relay's removal notice reaches the other peers, which stop routing through it.
TEST_F(RelayTest, ARelayThatDropsAPeerWithdrawsTheRoute)
{
    const zqEndpoint toB = a.handleFor(b)->getEndpoint();
    zqEndpoint hop;
    ASSERT_TRUE(a.router.getRouteManager().getRoute(toB, hop));
    ASSERT_TRUE(a.router.getRouteManager().isInLatencyList(r.endpoint(), toB));
    r.router.disconnect(r.handleFor(b));
    run(2);
    EXPECT_FALSE(a.router.getRouteManager().isInLatencyList(r.endpoint(), toB));
    EXPECT_FALSE(a.router.getRouteManager().getRoute(toB, hop));
}

TEST_F(RelayTest, AForwardMustComeFromItsSource)
{
    b.delivered.clear();
    // A speaks for a host it is not: R drops the forward.
    const zqEndpoint someoneElse(routertest::commonAddrOf(zqAddr("198.51.100.9:1009")), routertest::sharedID());
    ASSERT_GT(a.router.sendRelayPacket(r.endpoint(), forward(someoneElse, b.endpoint(), {1, 2, 3}).data(), 75), 0);
    run(3);
    EXPECT_TRUE(b.delivered.empty());
    uint32_t fr = 0, rr = 0, load = 0, flows = 0;
    r.router.getRelayStats(fr, rr, load, flows);
    EXPECT_EQ(flows, 0u);
}

TEST_F(RelayTest, AFinalMustNameAHostItsRelayAnnounced)
{
    b.delivered.clear();
    const zqEndpoint stranger(routertest::commonAddrOf(zqAddr("198.51.100.9:1009")), routertest::sharedID());
    zqRelayFinal final(stranger);
    const uint8_t data[3] = {7, 7, 7};
    uint8_t packet[ZQ_RELAY_PACKET_BUFFER];
    const uint32_t size = final.serialize(packet, sizeof packet, data, sizeof data);
    ASSERT_GT(r.router.sendRelayPacket(b.endpoint(), packet, size), 0);
    run(2);
    EXPECT_TRUE(b.delivered.empty());
    // The same final for A, which R announced to B, is delivered.
    zqRelayFinal fromA(a.endpoint());
    const uint32_t sizeA = fromA.serialize(packet, sizeof packet, data, sizeof data);
    ASSERT_GT(r.router.sendRelayPacket(b.endpoint(), packet, sizeA), 0);
    run(2);
    ASSERT_EQ(b.delivered.size(), 1u);
    EXPECT_EQ(b.delivered[0].bytes, (std::vector<uint8_t>{7, 7, 7}));
}

TEST_F(RelayTest, FlowRecordsAreBounded)
{
    for (uint16_t i = 0; i < 300; ++i)
    {
        const zqEndpoint nowhere(routertest::commonAddrOf(zqAddr(zqInetAddr("192.0.2.1"), uint16_t(2000 + i))),
                                 routertest::sharedID());
        const std::vector<uint8_t> f = forward(a.endpoint(), nowhere, {1});
        a.router.sendRelayPacket(r.endpoint(), f.data(), uint32_t(f.size()));
        r.drain();
        a.drain(); // the route removes R answers with
    }
    uint32_t fr = 0, rr = 0, load = 0, flows = 0;
    ASSERT_TRUE(r.router.getRelayStats(fr, rr, load, flows));
    EXPECT_EQ(flows, zqRelaySocketRouter::kMaxFlowRecords);
}

TEST_F(RelayTest, LoadAndStatistics)
{
    r.router.setRelayLoad(250);
    EXPECT_EQ(r.router.getRelayLoad(), 100u);
    uint32_t load = 0;
    EXPECT_TRUE(a.router.getRouteManager().getPeerRelayLoad(r.endpoint(), load));
    EXPECT_EQ(load, 0u); // R's reply before the change
    r.router.quit();
    EXPECT_EQ(r.router.getRelayLoad(), 0u);
}
} // namespace

namespace {
TEST_F(RelayTest, AnUnansweredPeerMovesHalfwayTo250EachCycle)
{
    zqRelayRouteManager& m = a.router.getRouteManager();
    m.setLatency(r.endpoint(), r.endpoint(), 100);
    // The first cycle sends the request; each later one takes the unanswered sample.
    const uint16_t expected[] = {100, 100, 175, 212, 231};
    for (uint16_t want : expected)
    {
        uint16_t latency = 0;
        ASSERT_TRUE(m.getEndpointLatency(r.endpoint(), r.endpoint(), latency));
        EXPECT_EQ(latency, want);
        disctest::advance(1.1);
        a.router.pump(); // a cycle: last cycle's request unanswered
        net.queues[relaytest::Net::key(r.self)].clear();
    }
}

TEST_F(RelayTest, AReplyWithoutARequestChangesNothing)
{
    zqRelayerInfo reply(ZQ_RELAYER_INFO_REPLY);
    reply.setLoad(77);
    reply.addTargetLatency(b.endpoint(), 5);
    uint8_t packet[ZQ_RELAY_PACKET_BUFFER];
    const uint32_t size = reply.serialize(packet, sizeof packet, 0, nullptr);
    ASSERT_GT(r.router.sendRelayPacket(a.endpoint(), packet, size), 0);
    a.drain();
    uint32_t load = 0;
    ASSERT_TRUE(a.router.getRouteManager().getPeerRelayLoad(r.endpoint(), load));
    EXPECT_EQ(load, 0u);
    EXPECT_GT(scope.sdk.log.count("No pending request corresponds to this reply"), 0u);
}
} // namespace

namespace {
// The relay mark (51) and the data mark (6) are both under the MAC: an on-path host that turns
// one into the other makes the packet fail the check, in either direction.
TEST_F(RelayTest, TheRelayMarkIsCoveredByTheMAC)
{
    std::deque<relaytest::Datagram>& toR = net.queues[relaytest::Net::key(r.self)];
    const zqEndpoint stranger(routertest::commonAddrOf(zqAddr("198.51.100.9:1009")), routertest::sharedID());
    zqRelayRouteAdd add;
    add.addEndpoint(stranger);
    uint8_t packet[ZQ_RELAY_PACKET_BUFFER];
    const uint32_t size = add.serialize(packet, sizeof packet, 0, nullptr);
    ASSERT_GT(size, 0u);

    // A relay packet sent as relay data is read as one.
    toR.clear();
    ASSERT_GT(a.router.sendRelayPacket(r.endpoint(), packet, size), 0);
    ASSERT_EQ(toR.size(), 1u);
    EXPECT_EQ(toR.back().bytes[0], uint8_t(ZQ_RELAY_DATA));
    r.delivered.clear();
    r.drain();
    EXPECT_TRUE(r.delivered.empty());
    EXPECT_TRUE(r.router.getRouteManager().isInLatencyList(a.endpoint(), stranger));
    r.router.getRouteManager().removeRoute(a.endpoint(), stranger);
    ASSERT_FALSE(r.router.getRouteManager().isInLatencyList(a.endpoint(), stranger));

    // A fresh relay packet marked as plain data is not handed to the caller.
    toR.clear();
    ASSERT_GT(a.router.sendRelayPacket(r.endpoint(), packet, size), 0);
    ASSERT_EQ(toR.size(), 1u);
    toR.back().bytes[0] = ZQ_DTLS_DATA;
    r.drain();
    EXPECT_TRUE(r.delivered.empty());

    // Plain data holding the same bytes, marked as relay data, changes no route.
    toR.clear();
    ASSERT_GT(a.router.sendTo(a.handleFor(r), packet, size), 0);
    ASSERT_EQ(toR.size(), 1u);
    EXPECT_EQ(toR.back().bytes[0], uint8_t(ZQ_DTLS_DATA));
    toR.back().bytes[0] = ZQ_RELAY_DATA;
    r.drain();
    EXPECT_TRUE(r.delivered.empty());
    EXPECT_FALSE(r.router.getRouteManager().isInLatencyList(a.endpoint(), stranger));
}
} // namespace
