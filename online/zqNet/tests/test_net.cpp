// The network stack front end over loopback: discovery servers on 127.0.0.1 and 127.0.0.2 on
// ports of the system's choosing, names looked up through a resolver the test installs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "online/zqConnection/zqConnectionStore.h"
#include "online/zqCore/zqSettings.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqNet/zqNet.h"
#include "online/zqPlatform/zqPlatformSocket.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryServer.h"
#include "online/zqSocket/zqNAT/zqNATTravClient.h"
#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryServer.h"
#include "online/zqSocket/zqQoS/zqPacket/zqQoSPackets.h"
#include "online/zqSocket/zqQoS/zqQoSProbe.h"
#include "online/zqSocket/zqSocketRouter.h"
#include "online/zqtest/zqFakeIGD.h"
#include "online/zqtest/zqTestDiscovery.h"
#include "online/zqtest/zqTestLog.h"

namespace {

// Names the resolver knows; any other name fails. Read on the lookups' worker threads, written
// only while no lookup runs.
std::map<std::string, std::vector<std::string>> g_names;
// Fills addresses with those that parse and returns how many there are; 0 is how a failed lookup
// is reported. A text that does not parse leaves n alone, so the next one takes its slot.
unsigned fakeResolve(const char* name, uint32_t* addresses, unsigned capacity)
{
    // find() rather than operator[], which would insert unknown names and so change the map while
    // other worker threads read it.
    const auto it = g_names.find(name);
    if (it == g_names.end())
        return 0;
    unsigned n = 0;
    for (const std::string& a : it->second)
        if (n < capacity && zqPlatformSocket::parseAddress(a.c_str(), &addresses[n]))
            ++n;
    return n;
}

using zqtest::DiscoveryServers;

// Gives each test a fresh stack, its own SDK scope and log, and the fake resolver in place of the
// real one.
struct NetTest : ::testing::Test
{
    void SetUp() override
    {
        // The earlier resolver is kept so that TearDown can put it back for other tests in the
        // same process.
        previous = zqPlatformSocket::setResolveFunction(fakeResolve);
        g_names.clear();
    }
    void TearDown() override
    {
        // The stack goes first, so it is no longer there to start a lookup when the resolver
        // changes. Tests that already reset it are fine, as resetting an empty pointer does
        // nothing.
        net.reset();
        zqPlatformSocket::setResolveFunction(previous);
    }
    // Common start parameters: online discovery on, UPnP off, and a port chosen by the system.
    // Tests change what they need; serverPort is where the stack looks for discovery servers, not
    // its own port.
    zqNetStartParams params(std::vector<std::string> names, uint16_t serverPort)
    {
        zqNetStartParams p;
        p.m_onlineDiscovery = true;
        p.m_port = 0;
        // New parameters already hold the host names from the settings; without this the tests
        // would also look those up.
        p.m_ipDiscoveryServers.clear();
        for (const std::string& n : names)
            p.m_ipDiscoveryServers.pushBack(zqString(n.c_str()));
        p.m_ipDiscoveryServerPort = serverPort;
        p.m_localAddresses.pushBack(zqInetAddr::getAny());
        p.m_upnpConfig.m_disabled = true;
        return p;
    }
    // Pumps (and serves) once a millisecond while the status is 1, at most the given passes.
    void run(DiscoveryServers* servers, int passes = 12000)
    {
        // Ends as soon as the status is no longer STARTING, whether that means success or failure,
        // so callers must check which it was. The default 12000 passes take at least 12 seconds,
        // since each sleeps a millisecond.
        for (int pass = 0; pass < passes && net->getStatus() == zqNetImpl::ZQ_NET_STARTING; ++pass)
        {
            // The servers are served on this same thread between pumps. Passing null plays a
            // network where nobody answers.
            if (servers)
                servers->serve();
            net->pump();
            zqPlatformTime::sleep(1);
        }
    }
    // Declared before net, so it is destroyed after it and the stack never outlives the SDK it
    // runs on.
    zqtest::SdkScope sdk;
    zqPlatformSocket::ResolveFunction previous = nullptr;
    std::unique_ptr<zqNetImpl> net = std::make_unique<zqNetImpl>();
};

// Covers the whole normal life: start, discovery, running, a refused second start, and stop.
TEST_F(NetTest, DiscoveryOnLoopbackRunsWithThePublicAddressAndNATType)
{
    DiscoveryServers servers;
    ASSERT_TRUE(servers.nat);
    g_names = {{"us.zq.test", {"127.0.0.1"}}, {"eu.zq.test", {"127.0.0.1"}}};
    ASSERT_TRUE(net->start(params({"us.zq.test", "eu.zq.test"}, servers.primaryAddr.getPort())));
    // start() returns before discovery is finished; the pumps in run() bring it to RUNNING.
    EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_STARTING);
    run(&servers);
    ASSERT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_RUNNING);

    // Port 0 was requested, so the stored parameters must have been updated with the port really
    // bound.
    const uint16_t port = net->getStartParams().m_port;
    EXPECT_NE(port, 0);
    const zqReference<zqCommonAddr> self = net->getLocalCommonAddr();
    ASSERT_TRUE(self);
    EXPECT_EQ(self->getPublicAddr(), zqAddr(zqInetAddr("127.0.0.1"), port));
    EXPECT_EQ(self->getNATType(), int32_t(ZQ_NAT_OPEN));
    ASSERT_EQ(self->getLocalAddrs().getSize(), 1u);
    EXPECT_EQ(self->getLocalAddrs()[0], zqAddr(zqInetAddr::getAny(), port));
    // The second name gave the same address: kept once.
    EXPECT_EQ(sdk.log.count("Duplicate IP 127.0.0.1:"), 1u);
    // Two names were looked up but a single server address remains.
    ASSERT_EQ(net->getIPDiscoveryServerAddrs().getSize(), 1u);
    EXPECT_EQ(net->getConnectionStore().getStatus(), uint32_t(zqConnectionStore::ZQ_CONNECTION_STORE_INITIALIZED));
    ASSERT_TRUE(net->getSocketRouter());
    EXPECT_EQ(net->getSocketRouter()->getRouterStatus(), uint32_t(zqSocketRouter::ZQ_SOCKET_ROUTER_INITIALIZED));

    // Another start is refused while running; stop resets.
    EXPECT_FALSE(net->start(params({"us.zq.test"}, 1)));
    EXPECT_EQ(sdk.log.count("Call stop() to reset"), 1u);
    EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_RUNNING);
    net->stop();
    EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_UNINITIALIZED);
    // Stopping drops the router, the socket pointer and the list of server addresses, so the next
    // start begins with none of them.
    EXPECT_FALSE(net->getSocketRouter());
    EXPECT_FALSE(net->getStartParams().m_socket);
    EXPECT_EQ(net->getIPDiscoveryServerAddrs().getSize(), 0u);
}

// The first server never answers: its clients give up (5 resends of 0.5 s), the second one
// answers and is the first introducer.
TEST_F(NetTest, ASilentServerIsPassedOverAndTheOneThatAnsweredLeadsTheIntroducers)
{
    DiscoveryServers servers;
    ASSERT_TRUE(servers.nat);
    // Nothing listens on 127.0.0.3. It is named first so that discovery has to fail there before
    // it moves on.
    g_names = {{"silent.zq.test", {"127.0.0.3"}}, {"us.zq.test", {"127.0.0.1"}}};
    ASSERT_TRUE(net->start(params({"silent.zq.test", "us.zq.test"}, servers.primaryAddr.getPort())));
    run(&servers);
    ASSERT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_RUNNING);
    // The index counts from 0, so 1 is the second server.
    EXPECT_EQ(net->getServerIndex(), 1u);
    EXPECT_EQ(sdk.log.count("Trying next IP address for IP and NAT discovery."), 1u);
    const zqNATTravClient* trav = dynamic_cast<const zqNATTravClient*>(net->getSocketRouter()->getAddrLookup());
    ASSERT_TRUE(trav);
    // The silent server stays in the list; it only loses its place at the front to the one that
    // answered.
    ASSERT_EQ(trav->getIntroducers().getSize(), 2u);
    EXPECT_EQ(trav->getIntroducers()[0], servers.primaryAddr);
}

TEST_F(NetTest, AServerThatNeverAnswersEndsInFailureWithinBoundedTime)
{
    g_names = {{"silent.zq.test", {"127.0.0.3"}}};
    ASSERT_TRUE(net->start(params({"silent.zq.test"}, 9)));
    // A steady clock, so that a change of the system time during the run cannot spoil the
    // measurement.
    const auto begin = std::chrono::steady_clock::now();
    run(nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_DISCOVERY_FAILED);
    // Less than the 12 seconds or more that run() would take to use up its passes, so the stack
    // has to give up by itself.
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(sdk.log.count("Failed to do IP and NAT discovery using silent.zq.test"), 1u);
    EXPECT_FALSE(net->getLocalCommonAddr());
    // Nothing retries on its own; a stop and a start again are accepted.
    net->pump();
    // One more pump after the failure shows that the state is final until stop() is called.
    EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_DISCOVERY_FAILED);
    net->stop();
    // Accepted again after the stop. The stack is still starting when the test ends, so TearDown
    // also covers destroying it in that state.
    EXPECT_TRUE(net->start(params({"silent.zq.test"}, 9)));
}

// Names that do not resolve, or resolve only to addresses no server can have.
TEST_F(NetTest, NoUsableServerAddressFailsAfterEveryLookup)
{
    // One unspecified, one multicast and one broadcast address give the three "Unusable IP" lines.
    // The missing name adds a "No IP found" line instead, and all three names end as failed
    // lookups.
    g_names = {{"any.zq.test", {"0.0.0.0"}}, {"group.zq.test", {"224.0.0.1", "255.255.255.255"}}};
    ASSERT_TRUE(net->start(params({"missing.zq.test", "any.zq.test", "group.zq.test"}, 9)));
    // With no server address there is nothing to wait for but the lookups, so a third of the usual
    // passes is enough.
    run(nullptr, 4000);
    EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_DISCOVERY_FAILED);
    EXPECT_EQ(sdk.log.count("No IP found for Host: missing.zq.test"), 1u);
    EXPECT_EQ(sdk.log.count("Unusable IP"), 3u);
    EXPECT_EQ(sdk.log.count("Failed to lookup address"), 3u);
    EXPECT_EQ(net->getIPDiscoveryServerAddrs().getSize(), 0u);
}

TEST_F(NetTest, BadStartParameters)
{
    // Return value and status are listed separately because they can disagree. In the second case
    // start() returns true although the status is already ZQ_NET_BIND_ADDRESS_FAILED, so a caller
    // has to look at the status as well.
    struct Case
    {
        const char* what;
        bool online;
        bool names;
        bool anyAddr;
        bool locals;
        bool result;
        int32_t status;
        const char* line;
    };
    const Case cases[] = {
        {"online discovery without names", true, false, true, true, false, zqNetImpl::ZQ_NET_UNINITIALIZED,
         "needs at least one name"},
        {"a specific IP without local addresses", false, true, false, false, true,
         zqNetImpl::ZQ_NET_BIND_ADDRESS_FAILED, "m_localAddresses should not be empty"},
    };
    // One stack and one log serve all cases. The stop at the end of the body makes the next start
    // possible, and each expected line has to be unique to its case for a count of 1.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zqNetStartParams p = params({"us.zq.test"}, 9);
        p.m_onlineDiscovery = c.online;
        if (!c.names)
            p.m_ipDiscoveryServers.clear();
        p.m_bindToAnyAddr = c.anyAddr;
        if (!c.locals)
            p.m_localAddresses.clear();
        EXPECT_EQ(net->start(p), c.result);
        EXPECT_EQ(net->getStatus(), c.status);
        EXPECT_EQ(sdk.log.count(c.line), 1u);
        // Neither kind of failure may leave a socket behind in the stored parameters.
        EXPECT_FALSE(net->getStartParams().m_socket);
        net->stop();
        EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_UNINITIALIZED);
    }
}

// With online discovery off, start() itself reaches RUNNING without a pump.
TEST_F(NetTest, WithoutDiscoveryItRunsAtOnceOnTheLocalAddresses)
{
    zqNetStartParams p = params({}, 9);
    p.m_onlineDiscovery = false;
    ASSERT_TRUE(net->start(p));
    EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_RUNNING);
    const zqReference<zqCommonAddr> self = net->getLocalCommonAddr();
    ASSERT_TRUE(self);
    // Nobody was asked for the public address, so it stays invalid, while the NAT type is still
    // given as open.
    EXPECT_FALSE(self->getPublicAddr().getAddress().isValid());
    EXPECT_EQ(self->getNATType(), int32_t(ZQ_NAT_OPEN));
    // The local address was passed without a usable port; the stack fills in the one it bound.
    EXPECT_EQ(self->getLocalAddrs()[0].getPort(), net->getStartParams().m_port);
    net->pump(); // nothing to advance
    EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_RUNNING);
}

TEST_F(NetTest, ARequestedPortInUseMovesToAFreeOne)
{
    // Keeps a port occupied during start() so that the bind there fails and the stack has to look
    // further.
    zqSocket taken;
    ASSERT_TRUE(taken.create(false, true));
    ASSERT_EQ(taken.bind(zqAddr(zqInetAddr::getAny(), 0)), 1);
    const uint16_t busy = taken.getLocalPort();
    // Leaves room above the busy port, so that the search for the next free one stays within 16
    // bits.
    ASSERT_LT(busy, 65000);
    zqNetStartParams p = params({}, 9);
    p.m_onlineDiscovery = false;
    p.m_port = busy;
    ASSERT_TRUE(net->start(p));
    const uint16_t used = net->getStartParams().m_port;
    EXPECT_GT(used, busy);
    // The search goes upward from the requested port and must succeed within 100 ports. If 40000
    // were busy, anything from 40001 to 40099 would pass.
    EXPECT_LT(used, busy + 100);
    const std::string line = "Requested port " + std::to_string(busy) + ", using port " + std::to_string(used);
    EXPECT_EQ(sdk.log.count(line), 1u);
    EXPECT_GE(sdk.log.count("Socket bind failed, but subsequent close succeeded!"), 1u);
    taken.close();
}

TEST_F(NetTest, StopDrainsTheConnections)
{
    zqNetStartParams p = params({}, 9);
    p.m_onlineDiscovery = false;
    ASSERT_TRUE(net->start(p));
    zqConnectionStore& store = net->getConnectionStore();
    // The stack's own address is the target, so this is a connection to itself and needs no second
    // stack. The reference held here keeps the object alive after the store has let go of it, so
    // its final status can still be read.
    const zqReference<zqConnection> loop = store.create(net->getLocalCommonAddr(), zqSecurityID());
    ASSERT_TRUE(loop);
    loop->connect();
    EXPECT_TRUE(net->sendAll());
    EXPECT_EQ(store.getConnectionCount(), 1u);
    const auto begin = std::chrono::steady_clock::now();
    net->stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(store.getStatus(), uint32_t(zqConnectionStore::ZQ_CONNECTION_STORE_UNINITIALIZED));
    EXPECT_EQ(store.getConnectionCount(), 0u);
    EXPECT_EQ(loop->getStatus(), uint32_t(zqConnection::ZQ_CONNECTION_DISCONNECTED));
    // stop() waits for the connections to close, but the wait has to be bounded.
    EXPECT_LT(seconds, 1.5);
    EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_UNINITIALIZED);
}

// The running stack's router carries the QoS probe: it is initialised, and a QoS request on the
// game socket reaches it through the connection layer's receive.
TEST_F(NetTest, TheRouterCarriesAnInitialisedQoSProbe)
{
    zqNetStartParams p = params({}, 9);
    p.m_onlineDiscovery = false;
    ASSERT_TRUE(net->start(p));
    ASSERT_NE(net->getSocketRouter(), nullptr);
    // The router hands out an interface pointer; the cast gives null if the object behind it is
    // not a zqQoSProbe.
    const zqQoSProbe* probe = dynamic_cast<const zqQoSProbe*>(net->getSocketRouter()->getQoSProbe());
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(probe->isInitialized());

    uint8_t request[64];
    uint32_t size = 0;
    // Writes the request from offset 0 and reports its length in size, so only the used part of
    // the 64 bytes is sent.
    ASSERT_TRUE(zqQoSRequestPacket(1, 2).serialize(request, sizeof request, 0, &size));
    zqSocket from;
    ASSERT_TRUE(from.create(false, false));
    ASSERT_GT(from.sendTo(zqAddr(zqInetAddr("127.0.0.1"), net->getStartParams().m_port), request, size), 0);
    // Delivery takes a moment even on loopback, so it polls for up to 200 passes and stops at the
    // first log line. receiveAll() is called directly, without a full pump, to show that plain
    // receiving gets the packet to the probe.
    for (int i = 0; i < 200 && sdk.log.count("Received QoS packet from") == 0; ++i)
    {
        net->receiveAll();
        zqPlatformTime::sleep(1);
    }
    EXPECT_EQ(sdk.log.count("Received QoS packet from"), 1u);
    from.close();
    net->stop();
    EXPECT_EQ(net->getSocketRouter(), nullptr);
}

// The stack owns the socket it is given: destroyed without a stop, it still closes and
// deletes it rather than leaking it.
TEST_F(NetTest, TheOwnedSocketGoesWithTheStackEvenWithoutAStop)
{
    // Reports its own destruction through a pointer, since the flag has to be readable after the
    // object is gone. The override works because zqSocket's destructor is virtual, so deleting
    // through a zqSocket pointer also gets here.
    struct Watched : zqSocket
    {
        explicit Watched(bool* gone) : gone(gone) {}
        ~Watched() override { *gone = true; }
        bool* gone;
    };
    bool gone = false;
    Watched* socket = new Watched(&gone);
    ASSERT_TRUE(socket->create(false, true));
    zqNetStartParams p = params({}, 9);
    p.m_onlineDiscovery = false;
    // Ownership passes to the stack at this point; the test must not delete the socket itself, or
    // it would be deleted twice.
    p.m_socket = socket;
    ASSERT_TRUE(net->start(p));
    EXPECT_EQ(net->getStartParams().m_socket, socket);
    // Destroys the running stack on purpose without calling stop().
    net.reset();
    EXPECT_TRUE(gone);
}

// A gateway whose entry for the requested port belongs to another host: the stack restarts on
// the next port, maps that one, runs, and removes its own mapping on stop (not the other's).
TEST_F(NetTest, AUPnPPortCollisionRestartsOnTheNextPort)
{
    DiscoveryServers servers;
    ASSERT_TRUE(servers.nat);
    zqtest::FakeIGD igd;
    ASSERT_TRUE(igd.start("127.0.0.1"));
    // Two free ports in a row for the game socket.
    uint16_t port = 0;
    // Binds one socket to a port of the system's choice, then tries the port right above it. Up to
    // 20 attempts are made, as the neighbour may be in use.
    for (int attempt = 0; attempt < 20 && !port; ++attempt)
    {
        zqSocket a, b;
        if (!a.create(false, true) || a.bind(zqAddr(zqInetAddr::getAny(), 0)) != 1)
            continue;
        const uint16_t p = a.getLocalPort();
        // The limit keeps p + 1 within 16 bits. Both sockets are held at once, which proves that
        // the two ports are free together.
        if (p < 65000 && b.create(false, true) && b.bind(zqAddr(zqInetAddr::getAny(), uint16_t(p + 1))) == 1)
            port = p;
        // Released again so that the stack can bind them. They were free when tested; nothing
        // reserves them afterwards.
        a.close();
        b.close();
    }
    ASSERT_NE(port, 0);
    // Gives the wanted port to another host before the stack asks for it, which creates the
    // collision.
    igd.addMapping(port, "192.0.2.77");
    g_names = {{"us.zq.test", {"127.0.0.1"}}};
    zqNetStartParams p = params({"us.zq.test"}, servers.primaryAddr.getPort());
    p.m_port = port;
    p.m_upnpConfig.m_disabled = false;
    p.m_upnpConfig.m_gatewayAddr = zqInetAddr("127.0.0.1");
    // Short timeouts and no retries keep the test quick, as the gateway is on the same machine.
    p.m_upnpConfig.m_discoveryTimeout = 0.5f;
    p.m_upnpConfig.m_responseTimeout = 1.0f;
    p.m_upnpConfig.m_connectTimeout = 1.0f;
    p.m_upnpConfig.m_discoveryRetries = 0;
    // Sends the gateway search straight to the fake's own port. It has to be set before start().
    net->getUPnP().setSearchAddr(zqAddr(zqInetAddr("127.0.0.1"), igd.getSSDPPort()));
    ASSERT_TRUE(net->start(p));
    run(&servers);
    ASSERT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_RUNNING);
    EXPECT_EQ(net->getPortCollisions(), 1u);
    EXPECT_EQ(net->getStartParams().m_port, uint16_t(port + 1));
    EXPECT_EQ(sdk.log.count("UPnP Mapping collision found. New port Selected: " + std::to_string(port + 1)), 1u);
    // A copy of the gateway's table, so it has to be fetched again after the stop to see the
    // change.
    std::map<uint16_t, std::string> mapped = igd.mappings();
    EXPECT_EQ(mapped[port], "192.0.2.77");
    EXPECT_EQ(mapped.count(uint16_t(port + 1)), 1u);
    net->stop();
    EXPECT_EQ(net->getPortCollisions(), 1u); // counts across restarts
    mapped = igd.mappings();
    // count() rather than [], which would add an empty entry for the port it is asked about.
    EXPECT_EQ(mapped.count(uint16_t(port + 1)), 0u);
    EXPECT_EQ(mapped[port], "192.0.2.77");
}

// Collisions on 21 ports in a row: 20 restarts one port higher each, then one on 3074 with
// UPnP only learning the external address.
TEST_F(NetTest, TheTwentyFirstCollisionRestartsOn3074WithoutMapping)
{
    DiscoveryServers servers;
    ASSERT_TRUE(servers.nat);
    zqtest::FakeIGD igd;
    ASSERT_TRUE(igd.start("127.0.0.1"));
    uint16_t base = 0;
    for (int attempt = 0; attempt < 20 && !base; ++attempt)
    {
        // Looks for 21 free ports in a row, the requested one and the 20 that the restarts will
        // move to.
        zqSocket first;
        if (!first.create(false, true) || first.bind(zqAddr(zqInetAddr::getAny(), 0)) != 1)
            continue;
        const uint16_t p = first.getLocalPort();
        // Closed before the loop below, whose first step binds the same port again.
        first.close();
        // Keeps the whole range away from 3074 and the ports just above it, so that the final port
        // cannot be mistaken for one more step upward. 40000 passes; 3060 does not, since 3060 +
        // 21 is above 3074.
        bool free = p < 65000 && (p > 3074 + 200 || p + 21 < 3074);
        for (uint16_t i = 0; i <= 20 && free; ++i)
        {
            zqSocket probe;
            free = probe.create(false, true) && probe.bind(zqAddr(zqInetAddr::getAny(), uint16_t(p + i))) == 1;
            probe.close();
        }
        if (free)
            base = p;
    }
    ASSERT_NE(base, 0);
    // The gateway gives all 21 ports to another host, so every step of the upward search collides.
    for (uint16_t i = 0; i <= 20; ++i)
        igd.addMapping(uint16_t(base + i), "192.0.2.77");
    g_names = {{"us.zq.test", {"127.0.0.1"}}};
    zqNetStartParams p = params({"us.zq.test"}, servers.primaryAddr.getPort());
    p.m_port = base;
    p.m_upnpConfig.m_disabled = false;
    p.m_upnpConfig.m_gatewayAddr = zqInetAddr("127.0.0.1");
    p.m_upnpConfig.m_discoveryTimeout = 0.5f;
    p.m_upnpConfig.m_responseTimeout = 1.0f;
    p.m_upnpConfig.m_connectTimeout = 1.0f;
    p.m_upnpConfig.m_discoveryRetries = 0;
    net->getUPnP().setSearchAddr(zqAddr(zqInetAddr("127.0.0.1"), igd.getSSDPPort()));
    ASSERT_TRUE(net->start(p));
    // More passes than usual, because the stack starts over 21 times and deals with the gateway
    // again each time.
    run(&servers, 30000);
    ASSERT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_RUNNING);
    EXPECT_EQ(net->getPortCollisions(), 21u);
    // Twenty collisions choose a new port, the last of them base + 20. The twenty-first is on that
    // port and logs the line about stopping instead.
    EXPECT_EQ(sdk.log.count("UPnP Mapping collision found. New port Selected: "), 20u);
    EXPECT_EQ(sdk.log.count("UPnP Mapping collision found. New port Selected: " + std::to_string(base + 20)), 1u);
    EXPECT_EQ(sdk.log.count("UPnP stopping after 21 port collisions."), 1u);
    EXPECT_EQ(net->getStartParams().m_upnpConfig.m_runMode, 1u);
    EXPECT_GE(net->getStartParams().m_port, 3074);
    // A range and not exactly 3074, since that port may be in use on the machine and the stack
    // then moves to the next free one.
    EXPECT_LT(net->getStartParams().m_port, 3074 + 100);
    EXPECT_EQ(igd.mappings().size(), 21u); // nothing of this host's was mapped
}

TEST_F(NetTest, TheDefaultServerNamesAreSettings)
{
    const zqNetStartParams defaults;
    ASSERT_EQ(defaults.m_ipDiscoveryServers.getSize(), ZQ_IP_DISCOVERY_HOST_COUNT);
    // Default parameters take their names and port from the current settings at the moment they
    // are constructed.
    EXPECT_TRUE(defaults.m_ipDiscoveryServers[0] == zqGetSettings().ipDiscoveryHosts[0]);
    EXPECT_FALSE(defaults.m_onlineDiscovery);
    EXPECT_EQ(defaults.m_port, 3074);
    EXPECT_EQ(defaults.m_ipDiscoveryServerPort, zqGetSettings().ipDiscoveryPort);
    EXPECT_TRUE(defaults.m_bindToAnyAddr);

    // A full copy, so the settings shared by the whole process can be restored exactly.
    const zqSettings saved = zqGetSettings();
    zqSettings changed = saved;
    std::strcpy(changed.ipDiscoveryHosts[0], "discovery.example.test");
    changed.ipDiscoveryHosts[3][0] = '\0'; // an empty entry is no server
    changed.ipDiscoveryPort = 4000;
    zqSetSettings(changed);
    const zqNetStartParams fromSettings;
    // Restored directly after the construction and before any assertion, so a failing ASSERT
    // cannot leave the changed settings behind for later tests.
    zqSetSettings(saved);
    // One entry was emptied and is skipped, so one name fewer than the full list remains.
    ASSERT_EQ(fromSettings.m_ipDiscoveryServers.getSize(), 3u);
    EXPECT_TRUE(fromSettings.m_ipDiscoveryServers[0] == "discovery.example.test");
    EXPECT_EQ(fromSettings.m_ipDiscoveryServerPort, 4000);
}

TEST_F(NetTest, TheSingletonGoesWhenTheSDKQuits)
{
    // The fixture's stack is a separate object from the singleton; it is dropped so that the
    // singleton is the only one left.
    net.reset();
    zqNetImpl* one = zqNet::getInstance();
    // A second call returns the same object instead of making another.
    EXPECT_EQ(zqNet::getInstance(), one);
    EXPECT_TRUE(zqNet::exists());
    // Stopping the SDK must destroy the singleton; the test never deletes it itself.
    sdk.stop();
    EXPECT_FALSE(zqNet::exists());
}

} // namespace
