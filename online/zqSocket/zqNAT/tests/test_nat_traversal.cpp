// NAT traversal: the packet, the client's stages against in-memory and loopback sockets, the
// introducer's forwarding rules, and a table of hostile packets, a row per refusal.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqSocket/tests/support_router.h"
#include "online/zqSocket/zqMemorySocket.h"
#include "online/zqSocket/zqNAT/tests/support_discovery.h"
#include "online/zqSocket/zqNAT/zqNATTravClient.h"
#include "online/zqSocket/zqNAT/zqNATTravServer.h"

using namespace disctest;

namespace {
// These addresses come from the ranges reserved for documentation, so they name hosts without
// reaching real ones. This host has a local address and the public one its NAT shows. The peer has
// two local addresses and a public one, so one round of direct requests to it is three datagrams.
const zqAddr kSelf("192.0.2.5:5000");
const zqAddr kSelfPublic("203.0.113.5:61000");
const zqAddr kPeerLocal1("192.0.2.9:5000");
const zqAddr kPeerLocal2("198.51.100.9:5000");
const zqAddr kPeerPublic("203.0.113.9:62000");
const zqAddr kIntroducer("198.51.100.10:3074");
const zqAddr kStranger("203.0.113.66:4444");

struct Sent
{
    zqAddr to;
    Bytes bytes;
};

// An in-memory socket that remembers where each datagram went.
class RecordingSocket : public zqMemorySocket
{
public:
    explicit RecordingSocket(const zqAddr& self) : zqMemorySocket(self, 8) {}
    int sendTo(const zqAddr& address, const void* data, uint32_t length) override
    {
        const auto* b = static_cast<const uint8_t*>(data);
        // The bytes are copied because the caller's buffer need not outlive the call. The entry is
        // made before the base class sends, so an attempt is recorded whatever the send returns.
        sent.push_back({address, Bytes(b, b + length)});
        return zqMemorySocket::sendTo(address, data, length);
    }
    // Matches on the first byte, which holds the packet type. Empty datagrams are skipped, as they
    // have no first byte to read.
    size_t countOf(uint8_t type) const
    {
        size_t n = 0;
        for (const Sent& s : sent)
            n += !s.bytes.empty() && s.bytes[0] == type;
        return n;
    }
    std::vector<Sent> sent;
};

// Keeps what the client reports: an address per success and a count of failures. Tests check both,
// so a listener that was told twice, or not at all, shows up in the numbers.
struct Listener : zqNATTravListener
{
    void onNATAddrDiscovery(const zqReference<zqCommonAddr>&, const zqAddr& real) override { found.push_back(real); }
    void onNATAddrDiscoveryFailed(const zqReference<zqCommonAddr>&) override { ++failed; }
    std::vector<zqAddr> found;
    int failed = 0;
};

zqReference<zqCommonAddr> common(std::vector<zqAddr> locals, const zqAddr& pub)
{
    zqArray<zqAddr> a;
    for (const zqAddr& l : locals)
        a.pushBack(l);
    return zqReference<zqCommonAddr>(new zqCommonAddr(a, pub, ZQ_NAT_MODERATE));
}

// Builds a packet whose MAC is left as the constructor made it. That is enough for requests,
// forwards and keep-alives, but a reply must match the MAC the client sent, so replies come from
// replyTo instead.
Bytes packet(uint8_t type, uint32_t id, const zqAddr& first, const zqAddr& second, uint16_t version = 2)
{
    zqNATTraversalPacket p;
    p.m_type = type;
    p.m_version = version;
    p.m_identifier = id;
    p.m_firstAddr = first;
    p.m_secondAddr = second;
    return write(p);
}

// The result says whether the interceptor took the packet as its own, not whether it liked it: a
// tampered reply still gives true. The last argument is the type byte, with 0 standing in when
// there are no bytes.
bool deliver(zqPacketInterceptor& to, const zqAddr& from, const Bytes& b, zqSocket* socket = nullptr)
{
    return to.acceptPacket(socket, from, b.data(), uint32_t(b.size()), b.empty() ? 0 : b[0]);
}

// A client on an in-memory socket, with a peer to look for. The listeners are declared after the
// client and so are destroyed before it, which works because the client's destructor calls no
// listener; a test below holds it to that.
struct NATTravFixture : ::testing::Test
{
    NATTravFixture() : socket(kSelf), self(common({kSelf}, kSelfPublic)), peer(common({kPeerLocal1, kPeerLocal2}, kPeerPublic))
    {
        // The client is built in the body, once the socket, arbitrator and self address it is
        // given exist.
        client.reset(new zqNATTravClient());
        EXPECT_TRUE(client->init(&socket, &arbitrator, self));
    }
    // Besides storing the list, setupIntroducers sends a keep-alive at once. After this call the
    // first recorded datagram is that keep-alive, so tests count by type or clear the record.
    void withIntroducer()
    {
        zqArray<zqAddr> list;
        list.pushBack(kIntroducer);
        ASSERT_TRUE(client->setupIntroducers(list));
    }
    // Pumps in 0.1 s steps until the request ends (bounded).
    void runOut()
    {
        // At most 400 steps, which is 40 s of test clock. The clock moves before the pump so that
        // the pump sees the time that has passed.
        for (int i = 0; i < 400 && client->isConnecting(peer); ++i)
        {
            advance(0.1);
            client->pump();
        }
    }
    // The reply a target would send for the last request of this type.
    Bytes replyTo(uint8_t type) const
    {
        // Searches from the newest datagram back. The decrement sits in the condition so that the
        // unsigned index stops at 0 and does not wrap.
        for (size_t i = socket.sent.size(); i-- > 0;)
            if (socket.sent[i].bytes[0] == type)
            {
                // The request is echoed whole, with its MAC, identifier and both addresses; only
                // the type byte changes. The client accepts the result, so its MAC cannot cover
                // the type.
                Bytes b = socket.sent[i].bytes;
                b[0] = ZQ_NAT_TRAV_INTRO_REPLY;
                return b;
            }
        return {};
    }
    // Declared first so that it is set up before the client and outlives it; one test reads the
    // log after destroying the client.
    Scope scope;
    RecordingSocket socket;
    zqServiceBandwidthArbitrator arbitrator;
    zqReference<zqCommonAddr> self, peer;
    // Held by pointer so that a test can destroy the client while a request is still pending.
    std::unique_ptr<zqNATTravClient> client;
    Listener listener, second;
};
} // namespace

// Fixes the wire layout: type 1 byte, version 2, MAC 10, identifier 4, then two addresses of 6,
// which makes 29. Numbers go low byte first, so 0x11223344 is written 44 33 22 11 and port 258
// (0x0102) is written 2, 1. The octets of an IP keep their usual order.
TEST(NATTraversalPacket, IsTwentyNineBytesInFieldOrder)
{
    Scope scope;
    zqNATTraversalPacket p;
    p.m_type = ZQ_NAT_TRAV_INTRO_REQ;
    const uint8_t mac[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(p.setHMAC(mac, 10));
    p.m_identifier = 0x11223344;
    p.m_firstAddr = zqAddr("192.0.2.1:258");
    p.m_secondAddr = zqAddr("198.51.100.2:772");
    const Bytes b = write(p);
    const Bytes expected = {13, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x44, 0x33, 0x22, 0x11,
                            192, 0, 2, 1, 2, 1, 198, 51, 100, 2, 4, 3};
    EXPECT_EQ(b, expected);
    EXPECT_EQ(zqNATTraversalPacket::getSize(), 29u);
    zqNATTraversalPacket back;
    // The reader reports where it stopped, 29 here, counted from the start offset of 0.
    uint32_t end = 0;
    ASSERT_TRUE(back.deserialize(b.data(), uint32_t(b.size()), 0, &end));
    EXPECT_EQ(end, 29u);
    EXPECT_EQ(back.m_identifier, p.m_identifier);
    EXPECT_EQ(back.m_secondAddr, p.m_secondAddr);
    // A MAC must be exactly 10 bytes; 9 is refused and logged rather than padded.
    EXPECT_FALSE(p.setHMAC(mac, 9));
    EXPECT_EQ(scope.sdk.log.count("Trying to set HMAC of invalid length."), 1u);
}

TEST(NATTraversalPacket, ReaderRefusesShortOldAndForeignPackets)
{
    Scope scope;
    const Bytes good = packet(ZQ_NAT_TRAV_INTRO_REQ, 7, kSelf, kPeerLocal1);
    struct Row
    {
        const char* what;
        Bytes bytes;
    };
    // Each row spoils one thing in an otherwise good packet: its length, its version or its type.
    // Types run from 10 to 14, so 9 falls just below the range and 20 well above it.
    const std::vector<Row> rows = {
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"header only", Bytes(good.begin(), good.begin() + 3)},
        {"version 1", packet(ZQ_NAT_TRAV_INTRO_REQ, 7, kSelf, kPeerLocal1, 1)},
        {"type 9", packet(9, 7, kSelf, kPeerLocal1)},
        {"type 20", packet(20, 7, kSelf, kPeerLocal1)},
    };
    for (const Row& r : rows)
    {
        zqNATTraversalPacket p;
        EXPECT_FALSE(p.deserialize(r.bytes.data(), uint32_t(r.bytes.size()), 0, nullptr)) << r.what;
    }
    // The unspoiled packet is read, which shows that the rows fail for their own defect and not
    // for something they share. It also shows that the end pointer may be null.
    zqNATTraversalPacket p;
    EXPECT_TRUE(p.deserialize(good.data(), uint32_t(good.size()), 0, nullptr));
}

// connect sends the first round itself, before any pump: the local addresses in their order, then
// the public one. The echoed packet was the one sent to kPeerPublic but is delivered from
// kPeerLocal2, and kPeerLocal2 is what the listener gets, so the answer is the datagram's source
// address.
TEST_F(NATTravFixture, StageOneSendsToEachAddressOfTheTargetAndTheReplyResolvesIt)
{
    ASSERT_TRUE(client->connect(peer, &listener, false));
    EXPECT_EQ(client->getStatus(), zqNATTravClient::ZQ_NAT_TRAV_PENDING);
    ASSERT_EQ(socket.countOf(ZQ_NAT_TRAV_INTRO_REQ), 3u);
    EXPECT_EQ(socket.sent[0].to, kPeerLocal1);
    EXPECT_EQ(socket.sent[1].to, kPeerLocal2);
    EXPECT_EQ(socket.sent[2].to, kPeerPublic);
    EXPECT_TRUE(deliver(*client, kPeerLocal2, replyTo(ZQ_NAT_TRAV_INTRO_REQ)));
    ASSERT_EQ(listener.found.size(), 1u);
    EXPECT_EQ(listener.found[0], kPeerLocal2);
    EXPECT_FALSE(client->isConnecting(peer));
    // The request is gone as soon as the reply is handled, but the test looks for the idle status
    // only after a pump has run.
    client->pump();
    EXPECT_EQ(client->getStatus(), zqNATTravClient::ZQ_NAT_TRAV_IDLE);
    // A second copy of the reply finds nothing to resolve.
    EXPECT_TRUE(deliver(*client, kPeerLocal2, replyTo(ZQ_NAT_TRAV_INTRO_REQ)));
    EXPECT_EQ(listener.found.size(), 1u);
    EXPECT_EQ(scope.sdk.log.count("Failed to find identifier in callback table."), 1u);
}

TEST_F(NATTravFixture, ATamperedReplyIsDiscarded)
{
    ASSERT_TRUE(client->connect(peer, &listener, false));
    Bytes reply = replyTo(ZQ_NAT_TRAV_INTRO_REQ);
    // The second address starts at offset 1 + 2 + 10 + 4 + 6 = 23. Flipping one bit there breaks
    // the match with the MAC. The packet is still consumed, and the request stays pending so that
    // a genuine reply can resolve it.
    reply[23] ^= 1; // the second address
    EXPECT_TRUE(deliver(*client, kPeerPublic, reply));
    EXPECT_TRUE(listener.found.empty());
    EXPECT_TRUE(client->isConnecting(peer));
    EXPECT_EQ(scope.sdk.log.count("Packet was tampered with, discarding."), 1u);
}

TEST_F(NATTravFixture, WithoutIntroducersStageOneEndsAfterFourRounds)
{
    ASSERT_TRUE(client->connect(peer, &listener, false));
    runOut();
    // Four rounds of three addresses make 12 requests.
    EXPECT_EQ(socket.countOf(ZQ_NAT_TRAV_INTRO_REQ), 12u);
    EXPECT_EQ(listener.failed, 1);
    // The peer does have a public address here. What ends the lookup after stage 1 is the lack of
    // introducers: the next test uses the same peer with one and goes on to stage 2.
    EXPECT_EQ(scope.sdk.log.count("Address lookup failed. (Stage 1 failed. No public address so finished.)"), 1u);
}

TEST_F(NATTravFixture, StagesSendFourThenThreeThenFour)
{
    withIntroducer();
    ASSERT_TRUE(client->connect(peer, &listener, false));
    runOut();
    // Stages 1 and 3 both send direct requests, four rounds each to three addresses, so 24 in all.
    // Stage 2 between them sends three requests to the single introducer.
    EXPECT_EQ(socket.countOf(ZQ_NAT_TRAV_INTRO_REQ), 8u * 3u);
    EXPECT_EQ(socket.countOf(ZQ_NAT_TRAV_INTRO_NAT_REQ), 3u);
    EXPECT_EQ(listener.failed, 1);
    EXPECT_EQ(scope.sdk.log.count("NAT traversal failed. (Stage 3 failed)"), 1u);
    for (const Sent& s : socket.sent)
        if (s.bytes[0] == ZQ_NAT_TRAV_INTRO_NAT_REQ)
        {
            EXPECT_EQ(s.to, kIntroducer);
            zqNATTraversalPacket p;
            ASSERT_TRUE(p.deserialize(s.bytes.data(), uint32_t(s.bytes.size()), 0, nullptr));
            // The requester's own public address goes first and the target's second. The
            // introducer depends on this order: it refuses a request whose first address is not
            // the sender's, and forwards to the second.
            EXPECT_EQ(p.m_firstAddr, kSelfPublic);
            EXPECT_EQ(p.m_secondAddr, kPeerPublic);
        }
}

// A request has room for two listeners. The second connect adds its listener without sending
// another round, hence still three datagrams, and one reply then tells both. The third is turned
// away and hears nothing.
TEST_F(NATTravFixture, SecondConnectJoinsAndAThirdIsRefused)
{
    ASSERT_TRUE(client->connect(peer, &listener, false));
    EXPECT_TRUE(client->connect(peer, &second, false));
    Listener third;
    EXPECT_FALSE(client->connect(peer, &third, false));
    EXPECT_EQ(socket.countOf(ZQ_NAT_TRAV_INTRO_REQ), 3u);
    EXPECT_TRUE(deliver(*client, kPeerPublic, replyTo(ZQ_NAT_TRAV_INTRO_REQ)));
    EXPECT_EQ(listener.found.size(), 1u);
    EXPECT_EQ(second.found.size(), 1u);
    EXPECT_TRUE(third.found.empty());
}

TEST_F(NATTravFixture, DirectRequestsAreAnsweredOnlyForThisHost)
{
    // The identifier must be the hash of this host's own address. One that is off by 1 is consumed
    // but gets no answer.
    EXPECT_TRUE(deliver(*client, kStranger, packet(ZQ_NAT_TRAV_INTRO_REQ, self->getHash() + 1, kStranger, kSelf)));
    EXPECT_TRUE(socket.sent.empty());
    // The MAC was never set in this request and it is answered all the same. The check belongs to
    // the requester, which tests the MAC when its own packet comes back in the reply.
    EXPECT_TRUE(deliver(*client, kStranger, packet(ZQ_NAT_TRAV_INTRO_REQ, self->getHash(), kStranger, kSelf)));
    ASSERT_EQ(socket.sent.size(), 1u);
    EXPECT_EQ(socket.sent[0].to, kStranger);
    EXPECT_EQ(socket.sent[0].bytes[0], ZQ_NAT_TRAV_INTRO_REPLY);
}

TEST_F(NATTravFixture, CancelTellsTheListenersAndThrottledRequestsExpire)
{
    ASSERT_TRUE(client->connect(peer, &listener, false));
    // Cancelling reports the failure within the call; no pump is needed.
    client->cancelConnect(peer);
    EXPECT_EQ(listener.failed, 1);
    EXPECT_FALSE(client->isConnecting(peer));

    // One round spends the budget; later rounds wait for more, and the request runs out.
    arbitrator.refill(100);
    ASSERT_TRUE(client->connect(peer, &second, true));
    // Each datagram is charged its 29 bytes plus 28 more, so the round costs 3 * 57 = 171 and
    // leaves 100 - 171 = -71. A round may therefore overdraw the budget, and the debt then holds
    // back the next one. Nothing refills it below, so no further request goes out.
    EXPECT_EQ(arbitrator.getBudget(), 100 - 3 * (29 + 28));
    // Up to 250 steps, or 25 s of test clock, which must be longer than the client lets a request
    // stay pending.
    for (int i = 0; i < 250 && client->isConnecting(peer); ++i)
    {
        advance(0.1);
        client->pump();
    }
    EXPECT_EQ(second.failed, 1);
    EXPECT_EQ(socket.countOf(ZQ_NAT_TRAV_INTRO_REQ), 6u); // three before the cancel
    EXPECT_EQ(scope.sdk.log.count("has been pending for too long"), 1u);
}

// Before init the calls are harmless: pump returns, the status is 0, connect is refused, and a
// packet is left unconsumed for others to look at.
TEST(NATTravClient, PumpingAnUninitialisedClientDoesNothing)
{
    Scope scope;
    zqNATTravClient client;
    client.pump();
    EXPECT_EQ(client.getStatus(), 0u);
    Listener l;
    EXPECT_FALSE(client.connect(common({kPeerLocal1}, zqAddr()), &l, false));
    EXPECT_FALSE(deliver(client, kPeerLocal1, packet(ZQ_NAT_TRAV_INTRO_REQ, 1, kPeerLocal1, kSelf)));
}

TEST_F(NATTravFixture, SetupIntroducersSendsAKeepAliveAtOnceAndTheDestructorCallsNoListener)
{
    withIntroducer();
    ASSERT_EQ(socket.countOf(ZQ_NAT_TRAV_KEEP_ALIVE), 1u);
    EXPECT_EQ(socket.sent[0].to, kIntroducer);
    // By 15.5 s a second keep-alive is due. The interval has to stay well under the 60 s for which
    // the introducer remembers a host, or the host would drop out of its table between two of
    // them.
    advance(15.5);
    client->pump();
    EXPECT_EQ(socket.countOf(ZQ_NAT_TRAV_KEEP_ALIVE), 2u);

    ASSERT_TRUE(client->connect(peer, &listener, false));
    // Destroying the client drops the pending request without a callback, since a listener may
    // already be gone by then.
    client.reset();
    EXPECT_EQ(listener.failed, 0);
    EXPECT_EQ(scope.sdk.log.count("NAT traversal to"), 1u);
}

// Unlike cancelConnect, quit drops requests without telling their listeners. A second quit returns
// false, and from then on packets are no longer consumed.
TEST_F(NATTravFixture, QuitLeavesRequestsUntoldAndRefusesPackets)
{
    ASSERT_TRUE(client->connect(peer, &listener, false));
    EXPECT_TRUE(client->quit());
    EXPECT_EQ(listener.failed, 0);
    EXPECT_FALSE(client->quit());
    EXPECT_FALSE(deliver(*client, kPeerPublic, replyTo(ZQ_NAT_TRAV_INTRO_REQ)));
}

// Each row is a packet from someone who is not who the protocol expects; none of them may
// make anyone send anything.
TEST(NATTraversalHostile, RefusedPacketsSendNothing)
{
    Scope scope;
    RecordingSocket clientSocket(kSelf), serverSocket(kIntroducer);
    zqServiceBandwidthArbitrator arbitrator;
    const zqReference<zqCommonAddr> self = common({kSelf}, kSelfPublic);
    zqNATTravClient client;
    ASSERT_TRUE(client.init(&clientSocket, &arbitrator, self));
    zqArray<zqAddr> list;
    list.pushBack(kIntroducer);
    client.setupIntroducers(list);
    zqNATTravServer server;
    server.init(&serverSocket);
    // The target keeps alive; the stranger does not.
    ASSERT_TRUE(deliver(server, kSelfPublic, packet(ZQ_NAT_TRAV_KEEP_ALIVE, 0, zqAddr(), zqAddr())));
    // Removes the keep-alive that setupIntroducers sent; otherwise the first row's check for an
    // empty record would fail.
    clientSocket.sent.clear();

    // A forward that the client would honour: the identifier is its own hash, and the first
    // address is the host to answer. The rows alter it or its sender, and the same bytes are
    // accepted after the loop.
    const Bytes full = packet(ZQ_NAT_TRAV_INTRO_FORWARDED, self->getHash(), kStranger, kSelfPublic);
    struct Row
    {
        const char* what;
        zqPacketInterceptor* to;
        zqAddr from;
        Bytes bytes;
        // What acceptPacket returns. Refusing and consuming are separate: the client leaves
        // malformed packets unconsumed, but consumes well-formed ones that it will not act on. The
        // server consumes even a truncated request.
        bool consumed;
    };
    const std::vector<Row> rows = {
        {"forwarded request from a non-introducer", &client, kStranger, full, true},
        {"forwarded request from the introducer's address on another port", &client,
         zqAddr("198.51.100.10:3075"), full, true},
        {"forwarded request cut short", &client, kIntroducer, Bytes(full.begin(), full.end() - 1), false},
        {"forwarded request of version 1", &client, kIntroducer,
         packet(ZQ_NAT_TRAV_INTRO_FORWARDED, self->getHash(), kStranger, kSelfPublic, 1), false},
        {"intro request naming another requester", &server, kStranger,
         packet(ZQ_NAT_TRAV_INTRO_NAT_REQ, 5, kPeerPublic, kSelfPublic), true},
        {"intro request for a host that never kept alive", &server, kStranger,
         packet(ZQ_NAT_TRAV_INTRO_NAT_REQ, 5, kStranger, kPeerPublic), true},
        {"intro request cut short", &server, kStranger,
         Bytes(3, uint8_t(ZQ_NAT_TRAV_INTRO_NAT_REQ)), true},
        {"server packet to the client", &client, kIntroducer,
         packet(ZQ_NAT_TRAV_INTRO_NAT_REQ, 5, kStranger, kSelfPublic), true},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(deliver(*r.to, r.from, r.bytes, r.to == &server ? &serverSocket : nullptr), r.consumed) << r.what;
        EXPECT_TRUE(clientSocket.sent.empty()) << r.what;
        EXPECT_TRUE(serverSocket.sent.empty()) << r.what;
        // Cleared for each row because a failed EXPECT does not stop the loop, and a stray
        // datagram would otherwise fail the rows after it too.
        clientSocket.sent.clear();
        serverSocket.sent.clear();
    }
    // The same requests from where they belong do go out.
    EXPECT_TRUE(deliver(client, kIntroducer, full));
    ASSERT_EQ(clientSocket.sent.size(), 1u);
    // The answer goes to the first address in the packet, not to the introducer that delivered it.
    // This is why the sender has to be checked first.
    EXPECT_EQ(clientSocket.sent[0].to, kStranger);
    EXPECT_TRUE(deliver(server, kStranger, packet(ZQ_NAT_TRAV_INTRO_NAT_REQ, 5, kStranger, kSelfPublic), &serverSocket));
    ASSERT_EQ(serverSocket.sent.size(), 1u);
    EXPECT_EQ(serverSocket.sent[0].to, kSelfPublic);
    EXPECT_EQ(serverSocket.sent[0].bytes[0], ZQ_NAT_TRAV_INTRO_FORWARDED);
    // Counts just the request that was passed on; the refused rows left it at 0.
    EXPECT_EQ(server.getForwarded(), 1u);
}

TEST(NATTravServer, KeepAlivesLastSixtySecondsInABoundedTable)
{
    Scope scope;
    RecordingSocket socket(kIntroducer);
    // With room for two hosts, a and b fill the table. The keep-alive from c is dropped and pushes
    // nobody out, so the count stays at 2.
    zqNATTravServer server(2);
    server.init(&socket);
    const zqAddr a("203.0.113.1:1"), b("203.0.113.2:2"), c("203.0.113.3:3");
    const Bytes keepAlive = packet(ZQ_NAT_TRAV_KEEP_ALIVE, 0, zqAddr(), zqAddr());
    deliver(server, a, keepAlive);
    deliver(server, b, keepAlive);
    deliver(server, c, keepAlive);
    EXPECT_EQ(server.getClientCount(), 2u);
    const Bytes toA = packet(ZQ_NAT_TRAV_INTRO_NAT_REQ, 1, c, a);
    const Bytes toC = packet(ZQ_NAT_TRAV_INTRO_NAT_REQ, 1, a, c);
    deliver(server, a, toC, &socket);
    EXPECT_TRUE(socket.sent.empty()) << "c found no slot";
    // The requester c is not in the table, yet its request is forwarded: only the target must have
    // kept alive.
    deliver(server, c, toA, &socket);
    EXPECT_EQ(socket.sent.size(), 1u);
    // One second past the 60 s limit, so a and b have both lapsed.
    advance(61);
    deliver(server, c, toA, &socket);
    EXPECT_EQ(socket.sent.size(), 1u) << "a went quiet";
    deliver(server, c, keepAlive);
    deliver(server, a, toC, &socket);
    EXPECT_EQ(socket.sent.size(), 2u);
    // The lapsed entries made room for c and no longer count, leaving it alone in the table.
    EXPECT_EQ(server.getClientCount(), 1u);
}

namespace {
// A UDP socket on 127.0.0.1 that can act as a NAT admitting only addresses it has sent to.
class LoopbackPeer : public zqSocket
{
public:
    bool open()
    {
        if (!create(false, false))
            return false;
        // Port 0 lets the system choose a free one. The real port is read back after the bind, so
        // that addr is an address others can send to.
        addr = zqAddr("127.0.0.1:0");
        if (bind(addr) != 1)
            return false;
        addr.setPort(getLocalPort());
        return true;
    }
    int sendTo(const zqAddr& to, const void* data, uint32_t length) override
    {
        // Sending is what opens the simulated NAT for an address. The client's keep-alives pass
        // through here too, so a restricted peer already admits its introducer.
        contacted.push_back(to);
        return zqSocket::sendTo(to, data, length);
    }
    // Reads what waits and offers it to the interceptor; a restricted peer drops datagrams
    // from addresses it never sent to.
    void drain(zqPacketInterceptor& to)
    {
        for (int i = 0; i < 64; ++i)
        {
            uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
            zqAddr from;
            // A negative result ends the drain. An empty datagram gives 0 and counts as dropped,
            // because it has no type byte to pass on.
            const int n = receiveFrom(from, buffer, sizeof buffer);
            if (n < 0)
                return;
            bool admitted = !restricted;
            for (const zqAddr& c : contacted)
                admitted = admitted || c == from;
            if (admitted && n > 0)
                to.acceptPacket(this, from, buffer, uint32_t(n), buffer[0]);
            else
                ++dropped;
        }
    }
    zqAddr addr;
    std::vector<zqAddr> contacted;
    bool restricted = false;
    int dropped = 0;
};

// Two clients and an introducer on real loopback sockets. The clients are declared last and so are
// destroyed first, while their sockets and the arbitrator still exist.
struct LoopbackWorld
{
    LoopbackWorld()
    {
        ok = a.open() && b.open() && s.open();
        server.init(&s);
        selfA = common({a.addr}, a.addr);
        selfB = common({b.addr}, b.addr);
        ok = ok && clientA.init(&a, &arbitrator, selfA) && clientB.init(&b, &arbitrator, selfB);
        zqArray<zqAddr> list;
        list.pushBack(s.addr);
        ok = ok && clientA.setupIntroducers(list) && clientB.setupIntroducers(list);
    }
    // Pumps everyone in 0.1 s steps of the test clock (bounded).
    void run(const zqReference<zqCommonAddr>& target)
    {
        for (int i = 0; i < 200 && clientA.isConnecting(target); ++i)
        {
            // Sleeps let the system deliver datagrams in real time, while advance moves the
            // separate test clock. The introducer is drained before b, and b before a, so a
            // forwarded request and its answer can pass within one step, before time moves on.
            zqPlatformTime::sleep(1);
            s.drain(server);
            b.drain(clientB);
            zqPlatformTime::sleep(1);
            a.drain(clientA);
            advance(0.1);
            clientA.pump();
            clientB.pump();
        }
    }
    bool ok = false;
    LoopbackPeer a, b, s;
    zqNATTravServer server;
    zqServiceBandwidthArbitrator arbitrator;
    zqReference<zqCommonAddr> selfA, selfB;
    zqNATTravClient clientA, clientB;
};
} // namespace

TEST(NATTraversalLoopback, AnOpenTargetIsFoundAtStageOne)
{
    Scope scope;
    LoopbackWorld w;
    ASSERT_TRUE(w.ok);
    Listener l;
    // A separate object from selfB but with equal contents. The requests are answered, so the
    // identifier follows from the contents and not from the object.
    const zqReference<zqCommonAddr> target = common({w.b.addr}, w.b.addr);
    ASSERT_TRUE(w.clientA.connect(target, &l, false));
    EXPECT_EQ(w.clientA.getStage(target), 1u);
    w.run(target);
    ASSERT_EQ(l.found.size(), 1u);
    EXPECT_EQ(l.found[0], w.b.addr);
    EXPECT_EQ(scope.sdk.log.count("Stage 1 failed."), 0u);
}

TEST(NATTraversalLoopback, ATargetThatDropsStrangersIsReachedThroughTheIntroducerAtStageTwo)
{
    Scope scope;
    LoopbackWorld w;
    ASSERT_TRUE(w.ok);
    // Set after the constructor has sent b's keep-alive, so b admits the introducer but not a.
    w.b.restricted = true;
    Listener l;
    const zqReference<zqCommonAddr> target = common({w.b.addr}, w.b.addr);
    ASSERT_TRUE(w.clientA.connect(target, &l, false));
    w.run(target);
    ASSERT_EQ(l.found.size(), 1u);
    EXPECT_EQ(l.found[0], w.b.addr);
    EXPECT_EQ(scope.sdk.log.count("Stage 1 failed. Starting stage 2."), 1u);
    EXPECT_EQ(scope.sdk.log.count("Stage 2 failed."), 0u);
    // Each of the four stage 1 rounds loses at least one datagram at b. One forward through the
    // introducer then suffices: b answers a directly, and a takes the address from that answer.
    EXPECT_GE(w.b.dropped, 4);
    EXPECT_EQ(w.server.getForwarded(), 1u);
}

// Two routers find each other through their NAT traversal clients and associate.
TEST(NATTraversalLoopback, TwoRoutersResolveAndAssociate)
{
    Scope scope;
    // The sockets are declared before the routers and so outlive them.
    LoopbackPeer sa, sb;
    ASSERT_TRUE(sa.open() && sb.open());
    zqSocketRouter a, b;
    a.setServices(new zqNATTravClient(), nullptr);
    b.setServices(new zqNATTravClient(), nullptr);
    const zqReference<zqCommonAddr> selfA = routertest::commonAddrOf(sa.addr), selfB = routertest::commonAddrOf(sb.addr);
    ASSERT_TRUE(a.init(&sa, selfA, zqSocketRouterConfig()));
    ASSERT_TRUE(b.init(&sb, selfB, zqSocketRouterConfig()));
    // Both routers hold the same key under the same ID, which the handle for the target also
    // names.
    a.getSecurityKeyMap().registerKey(routertest::sharedID(), routertest::sharedKey());
    b.getSecurityKeyMap().registerKey(routertest::sharedID(), routertest::sharedKey());
    zqArray<zqAddr> locals;
    locals.pushBack(sb.addr);
    // The target is given no public address, so sb's local one is the sole place to look.
    const zqReference<zqCommonAddr> target(new zqCommonAddr(selfA, locals, zqAddr(), ZQ_NAT_OPEN));
    zqReference<zqAddrHandle> handle;
    a.getAddressMap().getAddrHandle(target, routertest::sharedID(), handle);
    ASSERT_TRUE(a.connect(handle));
    EXPECT_EQ(a.getStatus(handle), uint32_t(ZQ_SOCKET_PENDING));
    bool connected = false;
    for (int i = 0; i < 500 && !connected; ++i)
    {
        a.pump();
        b.pump();
        for (zqSocketRouter* r : {&a, &b})
        {
            // The data and the result are ignored; the read is there so that each router takes in
            // what has arrived.
            uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
            zqReference<zqAddrHandle> from;
            r->receiveFrom(from, buffer, sizeof buffer);
        }
        connected = a.getStatus(handle) == ZQ_SOCKET_CONNECTED;
        zqPlatformTime::sleep(1);
        advance(0.01);
    }
    EXPECT_TRUE(connected);
    EXPECT_EQ(handle->getRealAddr(), sb.addr);
    EXPECT_EQ(scope.sdk.log.count("Stage 1 failed."), 0u);
    a.quit();
    b.quit();
}

namespace {
// The QoS probe answers only hosts that traversed with this one lately: a traversal counts for
// 60 s.
TEST_F(NATTravFixture, ATraversedPeerIsKnownForSixtySeconds)
{
    ASSERT_TRUE(client->connect(peer, &listener, false));
    // A pending request does not count as a traversal; the answer does.
    EXPECT_FALSE(client->traversedRecently(kPeerLocal2));
    EXPECT_TRUE(deliver(*client, kPeerLocal2, replyTo(ZQ_NAT_TRAV_INTRO_REQ)));
    EXPECT_TRUE(client->traversedRecently(kPeerLocal2));
    EXPECT_FALSE(client->traversedRecently(kPeerLocal1)) << "only the address that answered";
    // Checks both sides of the limit: 59.5 s after the answer the peer is still known, at 60.5 s
    // it no longer is.
    advance(59.5);
    EXPECT_TRUE(client->traversedRecently(kPeerLocal2));
    advance(1.0);
    EXPECT_FALSE(client->traversedRecently(kPeerLocal2));
}
} // namespace
