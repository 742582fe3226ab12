/*
 * Tests the address discovery client and server apart over in-memory sockets, then together over
 * loopback. The client tests hand replies straight to pump and move a fake clock, so timeouts pass
 * without waiting. The server tests offer requests to acceptPacket and read the answers from a
 * linked peer socket. The loopback test runs on real time, with a router passing requests to the
 * server.
 */
#include <gtest/gtest.h>

#include <string>

#include "online/zqSocket/zqMemorySocket.h"
#include "online/zqSocket/zqNAT/tests/support_discovery.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryClient.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryServer.h"
#include "online/zqSocket/zqSocketRouter.h"

using namespace disctest;

namespace {
const zqAddr kServer("198.51.100.10:3074");
const zqAddr kHost("192.0.2.5:5000");
const zqAddr kPublic("203.0.113.7:61000");

struct ClientFixture : ::testing::Test
{
    ClientFixture() : socket(kHost) {}
    // A failed assertion in here returns only from start, not from the test that called it.
    void start(const zqIPDiscoveryConfig& config = zqIPDiscoveryConfig())
    {
        ASSERT_TRUE(client.init(&socket, kServer, config));
    }
    // -2 is the result of a read that found nothing; pumping it lets the client act on the time
    // that has passed.
    void pumpIdle() { client.pump(zqAddr(), nullptr, -2); }
    void deliver(const zqAddr& from, const Bytes& b) { client.pump(from, b.data(), int(b.size())); }
    // Declared first, so the SDK and the fake clock are in place before the client is built and
    // outlive it.
    Scope scope;
    zqMemorySocket socket;
    zqIPDiscoveryClient client;
};

TEST_F(ClientFixture, ReplyFromTheServerGivesThePublicAddress)
{
    start();
    // No pump has run yet: init itself sends the first request.
    EXPECT_EQ(socket.getSentOfType(ZQ_IPDISCOVERY_REQUEST), 1u);
    deliver(kServer, ipReply(kPublic));
    EXPECT_EQ(client.getStatus(), zqIPDiscoveryClient::ZQ_IPDISCOVERY_SUCCEEDED);
    EXPECT_EQ(client.getPublicAddress(), kPublic);
    EXPECT_EQ(scope.sdk.log.count("Public IP discovered: 203.0.113.7:61000"), 1u);
}

TEST_F(ClientFixture, DefaultsSendSixRequestsHalfASecondApartAndGiveUpAfterThreeSeconds)
{
    start();
    int ticks = 0;
    // Status 1 means still running. The cap of 1000 steps makes a client that never gives up fail
    // the test instead of hanging it.
    for (; ticks < 1000 && client.getStatus() == 1; ++ticks) // 10 ms steps
    {
        advance(0.01);
        pumpIdle();
    }
    // The sixth request waited its whole half second too.
    EXPECT_EQ(socket.getSentOfType(ZQ_IPDISCOVERY_REQUEST), 6u);
    EXPECT_EQ(client.getStatus(), zqIPDiscoveryClient::ZQ_IPDISCOVERY_NO_ANSWER);
    // Six waits of 0.5 s are 300 steps of 10 ms; the upper bound leaves room for each wait to end
    // a step late.
    EXPECT_GT(ticks, 300);
    EXPECT_LE(ticks, 310);
    EXPECT_EQ(scope.sdk.log.count("IP Discovery failed. Retrying. (5/5)"), 1u);
    EXPECT_EQ(scope.sdk.log.count("IP Discovery failed with 5 retries, giving up. "), 1u);
}

TEST_F(ClientFixture, TheLastRequestIsAnsweredWithinItsTimeout)
{
    zqIPDiscoveryConfig config;
    // Without resends, the request sent by init is also the last one.
    config.m_maxResends = 0;
    start(config);
    advance(0.1);
    pumpIdle(); // the first pump without an answer used to give up here
    EXPECT_EQ(client.getStatus(), 1u);
    deliver(kServer, ipReply(kPublic));
    EXPECT_EQ(client.getStatus(), zqIPDiscoveryClient::ZQ_IPDISCOVERY_SUCCEEDED);
}

TEST_F(ClientFixture, OnlyTheServersOwnAddressAndPortAnswer)
{
    start();
    // The first sender differs from the server only in port and the second only in host, so a
    // check of just one part would accept one of them.
    deliver(zqAddr("198.51.100.10:3075"), ipReply(kPublic));
    deliver(zqAddr("198.51.100.11:3074"), ipReply(kPublic));
    deliver(kServer, Bytes{31, 2, 0, 1, 2}); // cut short
    EXPECT_EQ(client.getStatus(), 1u);
    // Each step outlasts the half-second timeout, so six steps use up the six requests and two are
    // spare.
    for (int i = 0; i < 8; ++i)
    {
        advance(0.6);
        pumpIdle();
    }
    ASSERT_EQ(client.getStatus(), zqIPDiscoveryClient::ZQ_IPDISCOVERY_NO_ANSWER);
    deliver(kServer, ipReply(kPublic)); // too late
    EXPECT_EQ(client.getStatus(), zqIPDiscoveryClient::ZQ_IPDISCOVERY_NO_ANSWER);
    EXPECT_EQ(client.getPublicAddress(), zqAddr());
    EXPECT_EQ(scope.sdk.log.count("ip discovery was not successful"), 1u);
}

TEST_F(ClientFixture, WrongUseAndSendFailure)
{
    // A refused init leaves the client unused, so start() below still works on it.
    EXPECT_FALSE(client.init(nullptr, kServer, zqIPDiscoveryConfig()));
    EXPECT_EQ(scope.sdk.log.count("A valid socket pointer is required by this class"), 1u);
    start();
    EXPECT_FALSE(client.init(&socket, kServer, zqIPDiscoveryConfig()));
    EXPECT_EQ(scope.sdk.log.count("init() called multiple times."), 1u);
    // quit puts the status back to 0, which lets the same client be given another socket.
    client.quit();
    EXPECT_EQ(client.getStatus(), 0u);
    zqSocket closed; // never created: every send fails
    EXPECT_FALSE(client.init(&closed, kServer, zqIPDiscoveryConfig()));
    EXPECT_EQ(client.getStatus(), zqIPDiscoveryClient::ZQ_IPDISCOVERY_SEND_FAILED);
    EXPECT_EQ(scope.sdk.log.count("Failed to send IP discovery packet."), 1u);
}

// The server as an interceptor over in-memory sockets: what it sends reaches `peer`.
struct ServerFixture : ::testing::Test
{
    ServerFixture() : socket(kServer), peer(kHost)
    {
        // The memory socket ignores the destination of a send, so replies meant for any source,
        // such as the victim below, arrive at this peer.
        socket.link(&peer);
    }
    bool offer(const zqAddr& from, const Bytes& b)
    {
        return server.acceptPacket(&socket, from, b.data(), uint32_t(b.size()), b.empty() ? 0 : b[0]);
    }
    // Takes one reply, or gives empty bytes when none waits. Calling it after each offer keeps the
    // peer's ring from filling, which would drop replies and look like a refusal.
    Bytes takeReply()
    {
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        zqAddr from;
        const int n = peer.receiveFrom(from, buffer, sizeof buffer);
        return n > 0 ? Bytes(buffer, buffer + n) : Bytes();
    }
    Scope scope;
    zqMemorySocket socket, peer;
    zqIPDiscoveryServer server;
};

TEST_F(ServerFixture, AnswersEachVersionInItsOwnLayout)
{
    EXPECT_TRUE(offer(kHost, ipRequest()));
    EXPECT_EQ(takeReply(), ipReply(kHost));
    EXPECT_TRUE(offer(kHost, ipRequest(1)));
    const Bytes old = takeReply();
    // The old layout has a 4-byte header and an 8-byte padded address.
    EXPECT_EQ(old.size(), 12u);
    EXPECT_EQ(old, ipReply(kHost, 1));
}

TEST_F(ServerFixture, RefusesWhatIsNoRequest)
{
    // In order: nothing, a type alone, half a version, an unknown version, version 2 in the old
    // layout, a reply, and another protocol's request.
    const Bytes rows[] = {{}, {30}, {30, 2}, {30, 3, 0}, {30, 0, 2, 0}, {31, 2, 0}, {20, 2, 0, 0}};
    for (const Bytes& b : rows)
        EXPECT_FALSE(offer(kHost, b)) << b.size();
    EXPECT_EQ(peer.getQueued(), 0u);
}

// Hostile row: one forged source could draw 3x its requests towards the address it names.
TEST_F(ServerFixture, RepliesToOneSourceAreLimitedAndAClientsRetriesFit)
{
    const zqAddr victim("192.0.2.99:80");
    uint32_t answered = 0;
    for (int i = 0; i < 1000; ++i) // 1,000 requests within one second
    {
        advance(0.001);
        offer(victim, ipRequest());
        answered += takeReply().empty() ? 0 : 1;
    }
    const zqDiscoveryServerLimits limits;
    // One second allows the burst plus one second's refill; the extra 1 covers rounding.
    EXPECT_LE(answered, uint32_t(limits.m_replySourceBurst + limits.m_repliesPerSourcePerSecond + 1));
    EXPECT_GE(server.getLimiter().getRefused(), 900u);
    // Another source, and the same one after a pause, are answered at once; so are three
    // hosts behind one address each running a whole client's retries.
    EXPECT_TRUE(offer(kHost, ipRequest()));
    EXPECT_FALSE(takeReply().empty());
    advance(60);
    // Three hosts send six requests each, one first try and five resends, in rounds half a second
    // apart. All 18 must fit in the burst and its refill.
    for (int i = 0; i < 3 * 6; ++i)
    {
        offer(victim, ipRequest());
        EXPECT_FALSE(takeReply().empty()) << i;
        if (i % 3 == 2)
            advance(0.5);
    }
}

// Hostile row: requests forged from 64 other sources used to hand a spent victim its whole
// burst again (48 replies, 2, then 48 more).
TEST_F(ServerFixture, OtherSourcesDoNotRefillASpentSource)
{
    const zqAddr victim("192.0.2.99:80");
    auto answered = [&](const zqAddr& from, int requests)
    {
        uint32_t n = 0;
        for (int i = 0; i < requests; ++i)
        {
            offer(from, ipRequest());
            n += takeReply().empty() ? 0 : 1;
        }
        return n;
    };
    const zqDiscoveryServerLimits limits;
    // The clock stands still throughout this test, so nothing refills and exactly the burst is
    // answered.
    EXPECT_EQ(answered(victim, 100), uint32_t(limits.m_replySourceBurst));
    for (uint32_t n = 0; n < 64; ++n)
        answered(zqAddr(("198.51.100." + std::to_string(n + 1) + ":3074").c_str()), 2);
    // Any answer here would mean that the 64 sources, two requests each, had pushed out the record
    // of the victim's spending.
    EXPECT_EQ(answered(victim, 100), 0u);
}

// A client discovers its public address from a server on a router, over loopback.
TEST(IPDiscoveryLoopback, ClientLearnsItsAddressFromARouterServer)
{
    // Uses the SDK scope without the fake clock, since this test waits in real time.
    zqtest::SdkScope sdk;
    zqSocket serverSocket, hostSocket;
    zqAddr serverAddr(zqInetAddr::getLoopback(), 0), hostAddr(zqInetAddr::getLoopback(), 0);
    // Binding replaces port 0 with the chosen port, so it must come before serverAddr is handed to
    // the router and the client.
    ASSERT_TRUE(openBound(serverSocket, serverAddr));
    ASSERT_TRUE(openBound(hostSocket, hostAddr));
    zqArray<zqAddr> locals;
    locals.pushBack(serverAddr);
    zqReference<zqCommonAddr> self(new zqCommonAddr(locals, zqAddr(), ZQ_NAT_OPEN));
    zqSocketRouter router;
    ASSERT_TRUE(router.init(&serverSocket, self, zqSocketRouterConfig()));
    zqIPDiscoveryServer server;
    ASSERT_TRUE(router.registerInterceptor(&server));

    zqIPDiscoveryClient client;
    ASSERT_TRUE(client.init(&hostSocket, serverAddr, zqIPDiscoveryConfig()));
    for (int pass = 0; pass < 2000 && client.getStatus() == 1; ++pass)
    {
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        zqReference<zqAddrHandle> handle;
        // Reading through the router is what hands a request to the server; the reply can then be
        // read from the host socket in the same pass.
        router.receiveFrom(handle, buffer, sizeof buffer);
        zqAddr from;
        const int n = hostSocket.receiveFrom(from, buffer, sizeof buffer);
        // Empty reads are pumped as well, so that the client can still time out and resend.
        client.pump(from, buffer, n);
        if (n == -2)
            zqPlatformTime::sleep(1);
    }
    ASSERT_EQ(client.getStatus(), zqIPDiscoveryClient::ZQ_IPDISCOVERY_SUCCEEDED);
    EXPECT_EQ(client.getPublicAddress(), hostAddr);
    // The server is declared after the router and so destroyed first; unregistering it keeps the
    // router from holding a dead pointer.
    router.unregisterInterceptor(&server);
    router.quit();
}
} // namespace
