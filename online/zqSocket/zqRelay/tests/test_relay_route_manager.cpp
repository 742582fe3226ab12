// The relay routing table: direct routes, relays chosen by latency and load, removals, and
// the bounds on what peers report (latency sums saturate, lists hold at most 64 targets).
#include <gtest/gtest.h>

#include <string>

#include "online/zqSocket/tests/support_router.h"
#include "online/zqSocket/zqRelay/zqRelayRouteManager.h"
#include "online/zqtest/zqTestLog.h"

namespace {
zqEndpoint ep(uint16_t port)
{
    return zqEndpoint(routertest::commonAddrOf(zqAddr(zqInetAddr("198.51.100.1"), port)), routertest::sharedID());
}

struct RouteTest : ::testing::Test
{
    // Direct peers V (port 1) and C (port 2), both relaying target T (port 3), T through C.
    void relayedThroughC(uint16_t l1, uint16_t l2, uint32_t loadV, uint32_t loadC)
    {
        m.addDirectConnection(c);
        m.setPeerRelayLoad(c, loadC);
        m.addRoute(c, t);
        m.setLatency(c, c, 0);
        m.setLatency(t, c, l2);
        m.calculateRoutes();
        m.addDirectConnection(v);
        m.setPeerRelayLoad(v, loadV);
        m.addRoute(v, t);
        m.setLatency(v, v, 0);
        m.setLatency(t, v, l1);
    }
    zqEndpoint hopOf(const zqEndpoint& d)
    {
        zqEndpoint hop;
        EXPECT_TRUE(m.getRoute(d, hop));
        return hop;
    }
    zqtest::SdkScope sdk;
    zqRelayRouteManager m;
    zqEndpoint v = ep(1), c = ep(2), t = ep(3);
};

TEST_F(RouteTest, ADirectPeerRelaysNothingBeforeItsLoadIsKnown)
{
    EXPECT_TRUE(m.addDirectConnection(v));
    EXPECT_FALSE(m.addDirectConnection(v));
    uint16_t latency = 0;
    EXPECT_TRUE(m.getEndpointLatency(v, v, latency));
    EXPECT_EQ(latency, 250);
    m.setPeerRelayLoad(v, 100);
    m.addRoute(v, t);
    m.calculateRoutes();
    zqEndpoint hop;
    EXPECT_FALSE(m.getRoute(t, hop));
    m.setPeerRelayLoad(v, 10);
    m.calculateRoutes();
    EXPECT_TRUE(hopOf(t) == v);
}

TEST_F(RouteTest, RelaysMoveOnlyForAClearGain)
{
    struct Case
    {
        uint16_t l1, l2;
        uint32_t loadV, loadC;
        bool moves;
    };
    const Case cases[] = {
        {80, 100, 20, 20, false}, {79, 100, 20, 20, true}, {100, 100, 0, 99, false},
        {95, 100, 10, 51, true},  {95, 100, 10, 50, false},
    };
    for (const Case& k : cases)
    {
        m.clear();
        relayedThroughC(k.l1, k.l2, k.loadV, k.loadC);
        ASSERT_TRUE(hopOf(t) == c);
        m.calculateRoutes();
        EXPECT_EQ(hopOf(t) == v, k.moves) << k.l1 << " " << k.l2 << " " << k.loadV << " " << k.loadC;
    }
}

TEST_F(RouteTest, AFullRelayLosesItsDestinations)
{
    relayedThroughC(500, 100, 20, 20);
    m.calculateRoutes();
    ASSERT_TRUE(hopOf(t) == c);
    m.setPeerRelayLoad(c, 100);
    m.calculateRoutes();
    EXPECT_TRUE(hopOf(t) == v);
}

TEST_F(RouteTest, LatencySumsSaturate)
{
    m.addDirectConnection(v);
    m.setLatency(v, v, 1000);
    m.addRoute(v, t);
    m.setLatency(t, v, 65000);
    uint16_t latency = 0;
    ASSERT_TRUE(m.getEndpointLatency(t, v, latency));
    EXPECT_EQ(latency, 65535); // wrapping gave 464, which beats every real path
}

TEST_F(RouteTest, AWrappedSumDoesNotStealARoute)
{
    relayedThroughC(65000, 100, 20, 20);
    m.setLatency(v, v, 1000);
    m.calculateRoutes();
    EXPECT_TRUE(hopOf(t) == c);
}

TEST_F(RouteTest, APeerListsAtMost64Targets)
{
    m.addDirectConnection(v);
    for (uint16_t p = 100; p < 100 + zqRelayRouteManager::kMaxRoutesPerPeer - 1; ++p)
        EXPECT_TRUE(m.addRoute(v, ep(p)));
    EXPECT_FALSE(m.addRoute(v, ep(999)));
    EXPECT_TRUE(m.addRoute(v, ep(100))); // already listed
    m.setLatency(ep(998), v, 5);          // not listed: the list does not grow
    EXPECT_FALSE(m.isInLatencyList(v, ep(998)));
    EXPECT_TRUE(m.isInLatencyList(v, v));
}

TEST_F(RouteTest, RemovalsTakeEveryRouteToOrThrough)
{
    relayedThroughC(500, 100, 20, 20);
    m.calculateRoutes();
    // No load entry: false, and the route goes, to come back through a peer that lists it.
    EXPECT_FALSE(m.removeConnection(t));
    zqEndpoint hop;
    EXPECT_TRUE(m.getRoute(t, hop));
    EXPECT_TRUE(m.removeConnection(c));
    m.calculateRoutes();
    EXPECT_TRUE(hopOf(t) == v);
    EXPECT_FALSE(m.getRoute(c, hop));
    m.removeRoute(v, t);
    EXPECT_FALSE(m.getRoute(t, hop));
    m.setLatency(t, ep(50), 5); // no list: nothing
    EXPECT_FALSE(m.hasLatencyList(ep(50)));
}

TEST_F(RouteTest, SerializeRoutesIsBoundedByTheWholeTable)
{
    uint8_t buffer[4 + 2 * 50];
    EXPECT_EQ(m.serializeRoutes(buffer, sizeof buffer), 0u);
    m.addDirectConnection(v);
    m.addDirectConnection(c);
    EXPECT_EQ(m.serializeRoutes(buffer, sizeof buffer), 104u);
    m.addDirectConnection(t);
    EXPECT_EQ(m.serializeRoutes(buffer, sizeof buffer), 0u); // 154 bytes do not fit
    m.print();
}
} // namespace
