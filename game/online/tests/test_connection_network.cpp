// The connection manager's network side against the SDK's stack over loopback: discovery
// servers on 127.0.0.1 (and 127.0.0.2), names looked up through a resolver the test installs.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveTaskManager.h"
#include "game/online/tests/support_online.h"
#include "game/core/GameServices.h"
#include "online/zqCore/zqCore.h"
#include "online/zqCore/zqSettings.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqNet/zqNet.h"
#include "online/zqPlatform/zqPlatformSocket.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryServer.h"
#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryServer.h"

using namespace Vyx::Game;

namespace {

using onlinetest::fakeResolve;
using onlinetest::g_names;
using onlinetest::Servers;

// The SDK core with the test resolver and settings whose server names the resolver knows.
struct ConnectionServiceTest : ::testing::Test
{
    // The settings are saved and the test resolver is installed before the core starts, and the
    // stack object is fetched only once the core is up. TearDown() quits the core before it puts
    // the previous resolver and settings back. It also empties g_names, which is global and would
    // otherwise carry names into the next test.
    void SetUp() override
    {
        saved = zqGetSettings();
        previous = zqPlatformSocket::setResolveFunction(fakeResolve);
        zqCore::init(1);
        net = zqNet::getInstance();
    }
    void TearDown() override
    {
        zqCore::quit();
        zqPlatformSocket::setResolveFunction(previous);
        zqSetSettings(saved);
        g_names.clear();
    }
    void useServer(uint16_t port, const char* auth)
    {
        // Starts from the saved settings each time, so a second call keeps nothing of the first.
        // The tests call it before they make their manager.
        zqSettings s = saved;
        std::strcpy(s.ipDiscoveryHosts[0], "disc.zq.test");
        // An empty host name counts as no server. Blanking the rest leaves one discovery host,
        // which is why the start parameters are expected to hold exactly one.
        for (uint32_t i = 1; i < ZQ_IP_DISCOVERY_HOST_COUNT; ++i)
            s.ipDiscoveryHosts[i][0] = '\0';
        std::strcpy(s.authHost, auth);
        std::strcpy(s.lobbyHost, "lobby.zq.test");
        s.ipDiscoveryPort = port;
        zqSetSettings(s);
    }
    // Frame steps until the state leaves the given one, at most the given count.
    void frames(OrbweaveManager& service, int32_t from, Servers* servers, int count)
    {
        // Returns at once when the state is not the given one. The tests can therefore call this
        // once for each state in turn, even if the manager has already fallen back to idle. With a
        // sleep of 1 ms per step, a count of 8000 allows at least about 8 seconds.
        for (int i = 0; i < count && service.state() == from; ++i)
        {
            // The in-process servers answer only when they are pumped here, on the same thread as
            // the manager; without this step the discovery would wait in vain.
            if (servers)
                servers->serve();
            service.update();
            zqPlatformTime::sleep(1);
        }
    }
    zqSettings saved;
    zqPlatformSocket::ResolveFunction previous = nullptr;
    zqNetImpl* net = nullptr;
};

TEST_F(ConnectionServiceTest, StartsTheStackWithTheGamesParameters)
{
    Servers servers;
    ASSERT_TRUE(servers.nat);
    useServer(servers.primaryAddr.getPort(), "auth.zq.test");
    g_names = {{"disc.zq.test", "127.0.0.1"}, {"auth.zq.test", "127.0.0.9"}};
    OrbweaveManager service(net);
    ASSERT_TRUE(service.start());
    // The start has only begun: no frame has run yet, so the parameters below are those handed to
    // the stack by start() itself.
    EXPECT_EQ(service.state(), OrbweaveManager::STATE_STARTING_NETWORK);
    const zqNetStartParams& p = net->getStartParams();
    EXPECT_TRUE(p.m_onlineDiscovery);
    ASSERT_EQ(p.m_localAddresses.getSize(), 1u);
    EXPECT_EQ(p.m_localAddresses[0], zqInetAddr::getAny());
    EXPECT_TRUE(p.m_upnpConfig.m_disabled);
    EXPECT_EQ(p.m_ipDiscoveryServerPort, servers.primaryAddr.getPort());
    ASSERT_EQ(p.m_ipDiscoveryServers.getSize(), 1u);
    EXPECT_TRUE(p.m_ipDiscoveryServers[0] == "disc.zq.test");
}

TEST_F(ConnectionServiceTest, RunsOnThroughBothLookupsToOnline)
{
    Servers servers;
    ASSERT_TRUE(servers.nat);
    useServer(servers.primaryAddr.getPort(), "auth.zq.test");
    // Each name gets its own loopback address, so an auth address stored as the lobby's, or the
    // other way round, fails the comparisons below.
    g_names = {{"disc.zq.test", "127.0.0.1"}, {"auth.zq.test", "127.0.0.9"}, {"lobby.zq.test", "127.0.0.8"}};
    OrbweaveManager service(net);
    ASSERT_TRUE(service.start());
    frames(service, OrbweaveManager::STATE_STARTING_NETWORK, &servers, 8000);
    frames(service, OrbweaveManager::STATE_RESOLVING_AUTH_HOST, &servers, 8000);
    frames(service, OrbweaveManager::STATE_RESOLVING_LOBBY_HOST, &servers, 8000);
    ASSERT_EQ(service.state(), OrbweaveManager::STATE_IDLE);
    ASSERT_TRUE(service.mOnline);
    EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_RUNNING);
    EXPECT_EQ(service.authServerAddr(), zqAddr(zqInetAddr("127.0.0.9"), zqGetSettings().authPort));
    EXPECT_EQ(service.lobbyServerAddr(), zqAddr(zqInetAddr("127.0.0.8"), zqGetSettings().lobbyPort));
    EXPECT_FALSE(service.isConnected());
    EXPECT_FALSE(service.start()); // refused while online
    // Going offline needs no further frame: the stack is already uninitialized when the call
    // returns.
    service.goOffline();
    EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_UNINITIALIZED);
    EXPECT_EQ(service.state(), OrbweaveManager::STATE_IDLE);
    EXPECT_FALSE(service.mOnline);
}

TEST_F(ConnectionServiceTest, AnyOtherStatusGoesOfflineAndStopsTheStack)
{
    struct Case
    {
        const char* what;
        const char* discovery; // what the server name resolves to ("" fails)
        const char* auth;
    };
    // Each row gets one step further than the one before it: no address for the discovery server,
    // an address where nobody answers, then a failed auth lookup, then a failed lobby lookup.
    const Case cases[] = {
        {"no server address", "", "auth.zq.test"},
        {"a server that never answers", "127.0.0.3", "auth.zq.test"},
        {"an auth server name that does not resolve", "127.0.0.1", "missing.zq.test"},
        {"a lobby server name that does not resolve", "127.0.0.1", "auth.zq.test"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Servers servers;
        ASSERT_TRUE(servers.nat);
        useServer(servers.primaryAddr.getPort(), c.auth);
        // lobby.zq.test is left out in each case. Only the last row gets far enough to ask for it,
        // and that is the row's fault.
        g_names = {{"auth.zq.test", "127.0.0.9"}};
        // For an empty string the name is not entered at all, so its lookup fails.
        if (*c.discovery)
            g_names["disc.zq.test"] = c.discovery;
        OrbweaveManager service(net);
            ASSERT_TRUE(service.start());
        // A row that fails early is idle after the first of these calls, and the remaining ones
        // return without running a frame.
        frames(service, OrbweaveManager::STATE_STARTING_NETWORK, &servers, 8000);
        frames(service, OrbweaveManager::STATE_RESOLVING_AUTH_HOST, &servers, 8000);
        frames(service, OrbweaveManager::STATE_RESOLVING_LOBBY_HOST, &servers, 8000);
        EXPECT_EQ(service.state(), OrbweaveManager::STATE_IDLE);
        EXPECT_FALSE(service.mOnline);
        EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_UNINITIALIZED);
        EXPECT_FALSE(net->getSocketRouter());
    }
}

TEST_F(ConnectionServiceTest, GoingOfflineWhileStartingStopsAndOfflineTwiceIsHarmless)
{
    // No server object is made here, so nothing answers the discovery and the start stays under
    // way while the test looks at it.
    useServer(9, "auth.zq.test");
    g_names = {{"disc.zq.test", "127.0.0.3"}};
    OrbweaveManager service(net);
    ASSERT_TRUE(service.start());
    EXPECT_FALSE(service.start()); // refused while on the way; nothing changes
    EXPECT_EQ(service.state(), OrbweaveManager::STATE_STARTING_NETWORK);
    EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_STARTING);
    service.goOffline();
    EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_UNINITIALIZED);
    // The first call has already stopped the stack; the second must find nothing to do and leave
    // the state idle.
    service.goOffline();
    service.update(); // offline: only the task pump
    EXPECT_EQ(service.state(), OrbweaveManager::STATE_IDLE);
}

// A stack that another user started is not this manager's to stop: its refused start leaves
// it running.
TEST_F(ConnectionServiceTest, ARefusedStartLeavesAStackItDidNotStart)
{
    zqNetStartParams own;
    own.m_port = 0;
    own.m_localAddresses.pushBack(zqInetAddr::getAny());
    ASSERT_TRUE(net->start(own));
    // The stack runs before the manager sees it. The manager's start() must then fail without
    // going through its own shutdown, which would stop a stack in use elsewhere.
    ASSERT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_RUNNING);
    OrbweaveManager service(net);
    EXPECT_FALSE(service.start());
    EXPECT_EQ(service.state(), OrbweaveManager::STATE_IDLE);
    EXPECT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_RUNNING);
    // The manager has left the stack alone, so the test stops what it started.
    net->stop();
}

} // namespace

// Without the SDK core nothing of the SDK can be made (its allocator is not installed): going
// online is refused before the stack is touched.
TEST(ConnectionServiceWithoutCore, GoingOnlineIsRefused)
{
    // The test means something only if no earlier test left the core started, so that is checked
    // first.
    ASSERT_FALSE(zqCore::isStarted());
    OrbweaveManager service;
    EXPECT_FALSE(service.start());
    EXPECT_EQ(service.state(), OrbweaveManager::STATE_IDLE);
    service.update();
    service.goOffline();
    EXPECT_EQ(service.state(), OrbweaveManager::STATE_IDLE);
}

// The manager the game's start-up installs: only over a started core, offline until asked,
// and gone (offline, the replaced service back) with the world.
TEST(ConnectionManagerInstall, OnlyOverAStartedCoreAndGoneWithTheWorld)
{
    ConnectionService* before = gameServices().connection;
    // With no core started this call must change nothing: no manager is installed and the service
    // pointer stays as it was.
    installConnectionManager();
    EXPECT_FALSE(installedConnectionManager());
    EXPECT_EQ(gameServices().connection, before);

    zqCore::init(1);
    installConnectionManager();
    OrbweaveManager* installed = installedConnectionManager();
    ASSERT_TRUE(installed);
    EXPECT_EQ(gameServices().connection, installed);
    gameServices().connection->update();
    EXPECT_EQ(installed->state(), OrbweaveManager::STATE_IDLE);
    // Making the manager and updating it must not create the stack; the singleton would exist if
    // either had asked for it.
    EXPECT_FALSE(zqSingleton<zqNetImpl>::exists()); // nothing went online
    installConnectionManager(); // once
    EXPECT_EQ(installedConnectionManager(), installed);
    // Released while the core is still started, and before zqCore::quit(), since the manager is
    // built on the SDK.
    releaseConnectionManager();
    EXPECT_FALSE(installedConnectionManager());
    EXPECT_EQ(gameServices().connection, before);
    zqCore::quit();
}
