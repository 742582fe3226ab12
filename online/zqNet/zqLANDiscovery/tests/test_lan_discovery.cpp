// LAN discovery over loopback sockets: a search finds a host, its wire sizes, the server's
// reply limits (per source and overall), a client that refuses to search without a
// registered game-info class, replies read against the running network stack's own address,
// listeners that unregister themselves while they are called, a title's own game-info fields,
// a reply too big for a datagram and the bounded log of refused requests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqNet/zqLANDiscovery/zqLANDiscoveryClient.h"
#include "online/zqNet/zqLANDiscovery/zqLANDiscoveryServer.h"
#include "online/zqNet/zqNet.h"
#include "online/zqSocket/zqNAT/tests/support_discovery.h"
#include "online/zqSocket/tests/support_router.h"

namespace {
constexpr uint32_t kTitle = 4242;

class TitleInfo : public zqGameInfo
{
};

struct Found : zqLANDiscoveryListener
{
    void onGameDiscovered(zqReference<zqGameInfo> info) override { games.pushBack(info); }
    void onDiscoveryFinished() override { ++finished; }
    void onRequestAnswered() override { ++answered; }
    zqArray<zqReference<zqGameInfo>> games;
    int finished = 0;
    int answered = 0;
};

zqReference<zqGameInfo> hostInfo()
{
    zqSecurityKey key = routertest::sharedKey();
    return zqReference<zqGameInfo>(new zqGameInfo(kTitle, routertest::sharedID(), key,
                                                  routertest::commonAddrOf(zqAddr("198.51.100.7:3074"))));
}

struct LANTest : ::testing::Test
{
    LANTest()
    {
        EXPECT_TRUE(server.start(hostInfo(), zqInetAddr("127.0.0.1"), 0));
        server.registerListener(&serverSide);
        port = server.getLocalPort();
    }
    // A raw socket that sends requests and counts the replies that come back.
    int requestsAnswered(zqSocket& from, int requests)
    {
        const uint8_t nonce[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t request[32];
        const uint32_t size = zqLANDiscoveryWire::buildRequest(nonce, kTitle, request, sizeof request);
        for (int i = 0; i < requests; ++i)
        {
            from.sendTo(zqAddr(zqInetAddr("127.0.0.1"), port), request, size);
            for (int tries = 0; tries < 200; ++tries)
            {
                const int before = serverSide.answered;
                server.update();
                if (serverSide.answered != before || tries > 20)
                    break;
                zqPlatformTime::sleep(1);
            }
        }
        int got = 0;
        for (int i = 0; i < 200; ++i)
        {
            zqAddr sender;
            uint8_t buffer[1500];
            const int n = from.receiveFrom(sender, buffer, sizeof buffer);
            if (n > 0)
                ++got;
            else if (i > 20)
                break;
            else
                zqPlatformTime::sleep(1);
        }
        return got;
    }
    // Runs a search until the client has heard from the server or the counted passes end.
    void search(zqLANDiscoveryClient& client, const Found& found)
    {
        ASSERT_TRUE(client.discover(kTitle, 0.5f, zqInetAddr("127.0.0.1"), port));
        waitForAGame(client, found);
    }
    // Steps host and client until the client has found a game, for half a second at most.
    void waitForAGame(zqLANDiscoveryClient& client, const Found& found)
    {
        for (int i = 0; i < 500 && found.games.getSize() == 0; ++i)
        {
            server.update();
            client.update();
            if (found.games.getSize() == 0)
                zqPlatformTime::sleep(1);
        }
    }
    disctest::Scope scope;
    zqLANDiscoveryServer server;
    Found serverSide;
    uint16_t port = 0;
    int replies = 0;
};

TEST_F(LANTest, ASearchFindsTheHost)
{
    ZQ_REGISTER_GAME_INFO_CLASS(TitleInfo);
    zqLANDiscoveryClient client;
    Found found;
    client.registerListener(&found);
    ASSERT_TRUE(client.discover(kTitle, 0.5f, zqInetAddr("127.0.0.1"), port));
    EXPECT_FALSE(client.discover(kTitle, 0.5f, zqInetAddr("127.0.0.1"), port)); // already running
    waitForAGame(client, found);
    ASSERT_EQ(found.games.getSize(), 1u);
    EXPECT_EQ(found.games[0]->getTitleID(), kTitle);
    EXPECT_TRUE(found.games[0]->getSecID() == routertest::sharedID());
    EXPECT_EQ(memcmp(found.games[0]->getSecKey().getBytes(), routertest::sharedKey().getBytes(), 16), 0);
    ASSERT_TRUE(found.games[0]->getHostAddr());
    EXPECT_TRUE(found.games[0]->getHostAddr()->getLocalAddrByIndex(0) == zqAddr("198.51.100.7:3074"));
    EXPECT_EQ(serverSide.answered, 1);
    disctest::advance(1.0);
    client.update();
    EXPECT_EQ(found.finished, 1);
    EXPECT_EQ(client.getStatus(), 0u);
}

TEST_F(LANTest, WireSizes)
{
    const uint8_t nonce[8] = {};
    uint8_t request[32];
    EXPECT_EQ(zqLANDiscoveryWire::buildRequest(nonce, kTitle, request, sizeof request), 14u);
    EXPECT_EQ(request[0] & 1, 0); // untyped
    zqBitBuffer reply(512, false);
    zqGameInfoWire::writeU8(reply, ZQ_LAN_DISCOVERY_REPLY);
    zqGameInfoWire::writeFull(reply, nonce, 8);
    hostInfo()->serialize(reply);
    EXPECT_EQ(reply.getBitLength(), 497u);
}

TEST_F(LANTest, NoSearchWithoutAGameInfoClass)
{
    zqLANDiscoveryClient client;
    EXPECT_FALSE(client.discover(kTitle, 0.5f, zqInetAddr("127.0.0.1"), port));
    EXPECT_EQ(client.getStatus(), 0u);
    EXPECT_GT(scope.sdk.log.count("Cannot discover before a game info class"), 0u);
}

TEST_F(LANTest, RepliesPerSourceAreLimited)
{
    zqSocket from;
    ASSERT_TRUE(from.create(false, false));
    EXPECT_EQ(requestsAnswered(from, 10), 4); // the source's burst
    disctest::advance(1.0);
    EXPECT_EQ(requestsAnswered(from, 10), 2); // its rate
    from.close();
}

TEST_F(LANTest, RepliesOverallAreLimited)
{
    zqLANDiscoveryServerConfig config;
    config.m_replyBurst = 3;
    config.m_repliesPerSecond = 1;
    server.stop();
    ASSERT_TRUE(server.start(hostInfo(), zqInetAddr("127.0.0.1"), 0, config));
    port = server.getLocalPort();
    int total = 0;
    for (int s = 0; s < 3; ++s)
    {
        zqSocket from;
        ASSERT_TRUE(from.create(false, false));
        total += requestsAnswered(from, 2);
        from.close();
    }
    EXPECT_EQ(total, 3);
}
// The client reads a reply against the running stack's own common address: a host that answers
// with that address is this host. With no stack running nothing is marked as this host.
TEST_F(LANTest, RepliesAreReadAgainstTheRunningStacksAddress)
{
    ZQ_REGISTER_GAME_INFO_CLASS(TitleInfo);
    zqNetImpl* net = zqSingleton<zqNetImpl>::getInstance();
    zqNetStartParams params;
    params.m_port = 0;
    params.m_localAddresses.pushBack(zqInetAddr("127.0.0.1"));
    params.m_bindToAnyAddr = false;
    ASSERT_TRUE(net->start(params));
    ASSERT_EQ(net->getStatus(), zqNetImpl::ZQ_NET_RUNNING);
    const zqReference<zqCommonAddr> self = net->getLocalCommonAddr();
    ASSERT_TRUE(self);
    zqReference<zqGameInfo> info = hostInfo();
    info->setHostAddr(self);
    server.stop();
    ASSERT_TRUE(server.start(info, zqInetAddr("127.0.0.1"), 0));
    port = server.getLocalPort();

    zqLANDiscoveryClient client;
    Found found;
    client.registerListener(&found);
    search(client, found);
    ASSERT_EQ(found.games.getSize(), 1u);
    ASSERT_TRUE(found.games[0]->getHostAddr());
    EXPECT_TRUE(*found.games[0]->getHostAddr() == *self);
    EXPECT_TRUE(found.games[0]->getHostAddr()->isLoopback());

    net->stop();
    disctest::advance(1.0);
    client.update(); // ends the first search
    found.games.clear();
    search(client, found);
    ASSERT_EQ(found.games.getSize(), 1u);
    EXPECT_FALSE(found.games[0]->getHostAddr()->isLoopback());
}

// A listener that unregisters itself while it is called: the others are all still called once.
struct Leaving : Found
{
    void onGameDiscovered(zqReference<zqGameInfo> info) override
    {
        Found::onGameDiscovered(info);
        leave();
    }
    void onDiscoveryFinished() override
    {
        Found::onDiscoveryFinished();
        leave();
    }
    void onRequestAnswered() override
    {
        Found::onRequestAnswered();
        leave();
    }
    void leave()
    {
        if (client)
            client->unregisterListener(this);
        if (server)
            server->unregisterListener(this);
    }
    zqLANDiscoveryClient* client = nullptr;
    zqLANDiscoveryServer* server = nullptr;
};

TEST_F(LANTest, AListenerLeavingDuringItsCallSkipsNoOther)
{
    ZQ_REGISTER_GAME_INFO_CLASS(TitleInfo);
    zqLANDiscoveryClient client;
    Leaving clientFirst, serverFirst;
    Found clientSecond, serverSecond;
    clientFirst.client = &client;
    serverFirst.server = &server;
    server.unregisterListener(&serverSide);
    server.registerListener(&serverFirst);
    server.registerListener(&serverSecond);
    client.registerListener(&clientFirst);
    client.registerListener(&clientSecond);
    search(client, clientSecond);
    EXPECT_EQ(serverFirst.answered, 1);
    EXPECT_EQ(serverSecond.answered, 1);
    EXPECT_EQ(clientFirst.games.getSize(), 1u);
    EXPECT_EQ(clientSecond.games.getSize(), 1u);

    // The search ends: the first listener is gone, and one that leaves at the end skips none.
    Leaving finishing;
    finishing.client = &client;
    Found last;
    client.unregisterListener(&clientSecond);
    client.registerListener(&finishing);
    client.registerListener(&last);
    disctest::advance(1.0);
    client.update();
    EXPECT_EQ(clientFirst.finished, 0);
    EXPECT_EQ(finishing.finished, 1);
    EXPECT_EQ(last.finished, 1);
}
} // namespace

namespace {
// A title's game info with N bytes of its own after the base ones.
template <size_t N> class ExtendedInfo : public zqGameInfo
{
public:
    using zqGameInfo::zqGameInfo;
    void serialize(zqBitBuffer& buffer) const override
    {
        zqGameInfo::serialize(buffer);
        zqGameInfoWire::writeFull(buffer, bytes, sizeof bytes);
    }
    bool deserialize(const zqReference<zqCommonAddr>& local, zqBitBuffer& buffer) override
    {
        return zqGameInfo::deserialize(local, buffer) &&
               zqGameInfoWire::readFull(buffer, bytes, sizeof bytes, true);
    }
    uint8_t bytes[N] = {};
};
using SessionInfo = ExtendedInfo<200>; // a session name
using HugeInfo = ExtendedInfo<1300>;   // past a datagram
} // namespace

// The reply is the base fields and whatever the title's class adds, up to a datagram.
TEST_F(LANTest, ATitlesOwnFieldsGoInTheReply)
{
    ZQ_REGISTER_GAME_INFO_CLASS(SessionInfo);
    zqReference<SessionInfo> info(new SessionInfo(kTitle, routertest::sharedID(), routertest::sharedKey(),
                                                  routertest::commonAddrOf(zqAddr("198.51.100.7:3074"))));
    for (uint32_t i = 0; i < sizeof info->bytes; ++i)
        info->bytes[i] = uint8_t(i + 1);
    server.stop();
    ASSERT_TRUE(server.start(zqReference<zqGameInfo>(info.get()), zqInetAddr("127.0.0.1"), 0));
    port = server.getLocalPort();
    zqLANDiscoveryClient client;
    Found found;
    client.registerListener(&found);
    search(client, found);
    ASSERT_EQ(found.games.getSize(), 1u);
    EXPECT_EQ(serverSide.answered, 1);
    const SessionInfo* got = static_cast<const SessionInfo*>(found.games[0].get());
    EXPECT_EQ(got->getTitleID(), kTitle);
    EXPECT_EQ(memcmp(got->bytes, info->bytes, sizeof info->bytes), 0);
}

// A reply that cannot go in one datagram is not sent, and the host's log says why.
TEST_F(LANTest, AReplyPastADatagramIsReportedNotSent)
{
    zqReference<zqGameInfo> info(new HugeInfo(kTitle, routertest::sharedID(), routertest::sharedKey(),
                                              routertest::commonAddrOf(zqAddr("198.51.100.7:3074"))));
    server.stop();
    ASSERT_TRUE(server.start(info, zqInetAddr("127.0.0.1"), 0));
    port = server.getLocalPort();
    zqSocket from;
    ASSERT_TRUE(from.create(false, false));
    EXPECT_EQ(requestsAnswered(from, 1), 0);
    EXPECT_EQ(serverSide.answered, 0);
    EXPECT_EQ(scope.sdk.log.count("not sent: a reply holds at most 1288 bytes."), 1u);
    from.close();
}

namespace {
constexpr const char* kRefusedFirst = "not answered: over the reply rate.";
constexpr const char* kRefusedSummary = "Discovery requests not answered over the reply rate:";

// Sends a datagram from each sender in turn, in rounds that fit the receiving socket's queue,
// and updates the receiver after each round; at the end drains whatever is still queued.
template <typename Update, typename Datagram>
void floodWith(Update update, const zqAddr& to, std::vector<zqSocket>& senders, int perSender, Datagram datagram)
{
    int sent = 0;
    for (int round = 0; round < perSender; ++round)
        for (zqSocket& from : senders)
        {
            const std::vector<uint8_t> bytes = datagram(round);
            from.sendTo(to, bytes.data(), uint32_t(bytes.size()));
            if (++sent % 64 == 0)
                for (int i = 0; i < 64; ++i)
                    update();
        }
    for (int pass = 0; pass < 20; ++pass)
    {
        for (int i = 0; i < 256; ++i)
            update();
        zqPlatformTime::sleep(1);
    }
}

std::vector<uint8_t> requestBytes()
{
    const uint8_t nonce[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t request[32];
    const uint32_t size = zqLANDiscoveryWire::buildRequest(nonce, kTitle, request, sizeof request);
    return std::vector<uint8_t>(request, request + size);
}

// Sends requests to the server.
void flood(zqLANDiscoveryServer& server, uint16_t port, std::vector<zqSocket>& senders, int perSender)
{
    const std::vector<uint8_t> request = requestBytes();
    floodWith([&server] { server.update(); }, zqAddr(zqInetAddr("127.0.0.1"), port), senders, perSender,
              [&request](int) { return request; });
}

// Senders on distinct source addresses of the loopback network.
void bindSenders(std::vector<zqSocket>& senders)
{
    for (size_t s = 0; s < senders.size(); ++s)
    {
        ASSERT_TRUE(senders[s].create(false, false));
        char addr[32];
        snprintf(addr, sizeof addr, "127.0.0.%u:0", unsigned(s + 2));
        ASSERT_EQ(senders[s].bind(zqAddr(addr)), 1) << addr;
    }
}

size_t serverLines(const zqtest::CaptureOutput& log)
{
    size_t n = 0;
    for (const zqtest::LogLine& l : log.lines)
        n += l.channel.find("zqNet/discovery server") != std::string::npos; // after its level
    return n;
}

// 10,000 refused requests make a bounded number of log lines, whether they come from one sender
// or from many, and the count of refusals is reported; which requests are answered is unchanged.
TEST_F(LANTest, AFloodOfRefusedRequestsLogsBoundedLinesWithTheirCount)
{
    struct Case
    {
        int senders;
        int perSender;
        int answered; // the source's burst of 4, or the overall burst of 50
    };
    for (const Case c : {Case{1, 10000, 4}, Case{100, 100, 50}})
    {
        SCOPED_TRACE(c.senders);
        scope.sdk.log.lines.clear();
        serverSide.answered = 0;
        server.stop();
        ASSERT_TRUE(server.start(hostInfo(), zqInetAddr("127.0.0.1"), 0));
        port = server.getLocalPort();
        std::vector<zqSocket> senders(size_t(c.senders));
        bindSenders(senders);
        flood(server, port, senders, c.perSender);
        EXPECT_EQ(serverSide.answered, c.answered);
        EXPECT_EQ(scope.sdk.log.count(kRefusedFirst), 1u);
        EXPECT_EQ(scope.sdk.log.count(kRefusedSummary), 0u); // the window is still open
        server.stop();
        ASSERT_EQ(scope.sdk.log.count(kRefusedSummary), 1u);
        char expected[96];
        snprintf(expected, sizeof expected, "%s %d in 0.0 s.", kRefusedSummary, c.senders * c.perSender - c.answered);
        EXPECT_EQ(scope.sdk.log.count(expected), 1u) << scope.sdk.log.lines.back().message;
        EXPECT_EQ(serverLines(scope.sdk.log), size_t(c.answered) + 2u); // a line per reply, two for the refusals
        for (zqSocket& s : senders)
            s.close();
    }
}

// The refusals of a window are summed up on the first update after it ends; the next refusal
// opens a new window with a line of its own. A window with a single refusal needs no summary.
TEST_F(LANTest, RefusalsAreSummedUpWhenTheirWindowEnds)
{
    std::vector<zqSocket> from(1);
    ASSERT_TRUE(from[0].create(false, false));
    flood(server, port, from, 10); // 4 answered, 6 refused
    EXPECT_EQ(serverSide.answered, 4);
    EXPECT_EQ(scope.sdk.log.count(kRefusedFirst), 1u);
    disctest::advance(9.9);
    server.update();
    EXPECT_EQ(scope.sdk.log.count(kRefusedSummary), 0u);
    disctest::advance(0.1);
    server.update();
    EXPECT_EQ(scope.sdk.log.count(std::string(kRefusedSummary) + " 6 in 10.0 s."), 1u);

    flood(server, port, from, 10); // the bucket is full again: 4 more answered, 6 refused
    EXPECT_EQ(serverSide.answered, 8);
    EXPECT_EQ(scope.sdk.log.count(kRefusedFirst), 2u);
    disctest::advance(10.0);
    flood(server, port, from, 5); // 4 answered, one refused in a window of its own
    EXPECT_EQ(serverSide.answered, 12);
    EXPECT_EQ(scope.sdk.log.count(kRefusedFirst), 3u);
    EXPECT_EQ(scope.sdk.log.count(kRefusedSummary), 2u);
    server.stop();
    EXPECT_EQ(scope.sdk.log.count(kRefusedSummary), 2u);
    from[0].close();
}

size_t clientLines(const zqtest::CaptureOutput& log)
{
    size_t n = 0;
    for (const zqtest::LogLine& l : log.lines)
        n += l.channel.find("zqNet/discovery") != std::string::npos &&
             l.channel.find("zqNet/discovery server") == std::string::npos;
    return n;
}

// Anyone on the network can send to a searching client: a flood of replies to other searches
// and of other messages, from many senders, makes the first datagram's lines and one sum per
// window, the sum given when the window ends or the search does. Every reply to this search
// still reaches the listeners.
TEST_F(LANTest, AFloodOfDatagramsToASearchLogsBoundedLinesWithTheirCount)
{
    ZQ_REGISTER_GAME_INFO_CLASS(TitleInfo);
    constexpr const char* kSummary = "Discovery datagrams received:";
    zqLANDiscoveryClient client;
    Found found;
    client.registerListener(&found);
    auto* socket = new zqSocket();
    client.setSocket(socket);
    ASSERT_TRUE(client.discover(kTitle, 15.0f, zqInetAddr("127.0.0.1"), port));
    const zqAddr to(zqInetAddr("127.0.0.1"), socket->getLocalPort());
    // A reply from the host first, then 2,000 datagrams from 100 senders: replies that carry
    // another search's nonce, and requests.
    waitForAGame(client, found);
    ASSERT_EQ(found.games.getSize(), 1u);
    zqBitBuffer other(512, false);
    const uint8_t otherNonce[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    zqGameInfoWire::writeU8(other, ZQ_LAN_DISCOVERY_REPLY);
    zqGameInfoWire::writeFull(other, otherNonce, 8);
    hostInfo()->serialize(other);
    const std::vector<uint8_t> notOurs(other.getData(), other.getData() + (other.getBitLength() + 7) / 8);
    const std::vector<uint8_t> request = requestBytes();
    auto datagram = [&](int round) { return round % 2 ? request : notOurs; };
    std::vector<zqSocket> senders(100);
    bindSenders(senders);
    auto update = [&client] { client.update(); };

    floodWith(update, to, senders, 20, datagram);
    EXPECT_EQ(found.games.getSize(), 1u);
    EXPECT_EQ(scope.sdk.log.count("Reply received from"), 1u);
    EXPECT_EQ(scope.sdk.log.count("Reply is relevant to client"), 1u);
    EXPECT_EQ(scope.sdk.log.count("Reply is not relevant to client"), 0u);
    EXPECT_EQ(scope.sdk.log.count("not a discovery reply"), 0u);
    EXPECT_EQ(scope.sdk.log.count(kSummary), 0u); // the window is still open
    EXPECT_EQ(clientLines(scope.sdk.log), 3u);    // the start, and the reply's two
    disctest::advance(9.9);
    client.update();
    EXPECT_EQ(scope.sdk.log.count(kSummary), 0u);
    disctest::advance(0.1);
    client.update();
    EXPECT_EQ(scope.sdk.log.count(std::string(kSummary) + " 2001 in 10.0 s, 1 of them replies to this search."), 1u)
        << scope.sdk.log.lines.back().message;
    EXPECT_EQ(clientLines(scope.sdk.log), 4u);

    // The next window opens with the next datagram, and the end of the search sums it up.
    floodWith(update, to, senders, 20, datagram);
    EXPECT_EQ(scope.sdk.log.count("Reply received from"), 2u);
    EXPECT_EQ(scope.sdk.log.count("Reply is not relevant to client"), 1u);
    EXPECT_EQ(clientLines(scope.sdk.log), 6u);
    disctest::advance(5.5);
    client.update();
    EXPECT_EQ(found.finished, 1);
    EXPECT_EQ(client.getStatus(), 0u);
    EXPECT_EQ(scope.sdk.log.count(std::string(kSummary) + " 2000 in 5.5 s, 0 of them replies to this search."), 1u)
        << scope.sdk.log.lines.back().message;
    EXPECT_EQ(clientLines(scope.sdk.log), 7u);
    EXPECT_EQ(found.games.getSize(), 1u);
    for (zqSocket& s : senders)
        s.close();
}
// A window ends when the clock goes back behind its start, summed up with a length of 0 s,
// never a negative one; a client destroyed mid-window sums its window up too.
TEST_F(LANTest, ASearchWindowEndsOnAClockGoneBackAndWithTheClient)
{
    ZQ_REGISTER_GAME_INFO_CLASS(TitleInfo);
    const std::string summary = "Discovery datagrams received: 3 in 0.0 s, 0 of them replies to this search.";
    const std::vector<uint8_t> request = requestBytes();
    std::vector<zqSocket> senders(1);
    bindSenders(senders);
    for (bool goneBack : {true, false})
    {
        SCOPED_TRACE(goneBack ? "the clock went back" : "the client was destroyed");
        const size_t before = scope.sdk.log.count("Discovery datagrams received:");
        {
            zqLANDiscoveryClient client;
            auto* socket = new zqSocket();
            client.setSocket(socket);
            ASSERT_TRUE(client.discover(kTitle, 15.0f, zqInetAddr("127.0.0.1"), port));
            const zqAddr to(zqInetAddr("127.0.0.1"), socket->getLocalPort());
            floodWith([&client] { client.update(); }, to, senders, 3, [&request](int) { return request; });
            EXPECT_EQ(scope.sdk.log.count("Received message is not a discovery reply"), goneBack ? 1u : 2u);
            EXPECT_EQ(scope.sdk.log.count("Discovery datagrams received:"), before);
            if (goneBack)
            {
                disctest::advance(2.0);
                disctest::g_now -= 7000000000ull;
                client.update();
                disctest::advance(5.0);
                EXPECT_EQ(scope.sdk.log.count("Discovery datagrams received:"), before + 1)
                    << scope.sdk.log.lines.back().message;
            }
        }
        EXPECT_EQ(scope.sdk.log.count("Discovery datagrams received:"), before + 1);
        EXPECT_EQ(scope.sdk.log.count(summary), goneBack ? 1u : 2u) << scope.sdk.log.lines.back().message;
    }
    senders[0].close();
}
} // namespace
