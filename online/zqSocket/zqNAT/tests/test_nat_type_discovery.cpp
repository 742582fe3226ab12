#include <gtest/gtest.h>

#include <string>

#include "online/zqSocket/zqMemorySocket.h"
#include "online/zqSocket/zqNAT/tests/support_discovery.h"
#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryClient.h"
#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryServer.h"

using namespace disctest;

namespace {
// The server answers from P:p, S:p, P:s and S:s.
const zqAddr kPrimary("198.51.100.10:3074");  // P:p
const zqAddr kSecond("198.51.100.20:3074");   // S:p, named in every reply
const zqAddr kSecondBoth("198.51.100.20:3075"); // S:s
const zqAddr kHost("192.0.2.5:5000");
const zqAddr kMapped("203.0.113.7:61000");
// Differs from kMapped in the port alone, which is enough for the NAT to count as strict.
const zqAddr kMappedOther("203.0.113.7:61001");

// What the server's answers do to a test: none arrive, or one arrives from an address with
// a mapped address.
struct Answer
{
    bool arrives = false;
    zqAddr from;
    zqAddr mapped = kMapped;
};

// One scripted run: how each test is answered, then the outcome and the number of requests
// expected of each test.
struct Row
{
    const char* name;
    Answer test1, test2, test3;
    uint32_t status;
    uint32_t natType;
    uint32_t sent1, sent2, sent3; // requests of each test
};

// Counts the client's requests per test by the kind byte of each one sent.
class CountingSocket : public zqMemorySocket
{
public:
    CountingSocket() : zqMemorySocket(kHost) {}
    int sendTo(const zqAddr& to, const void* data, uint32_t length) override
    {
        const uint8_t* b = static_cast<const uint8_t*>(data);
        if (length == 4 && b[0] == ZQ_NATTYPE_REQUEST)
        {
            // The kind byte says where the answer should come from, and its numbers do not follow
            // the order of the tests: kind 0 is test 1, 3 is test 2 and 2 is test 3. Other kinds
            // land in slot 0.
            const int test = b[3] == 0 ? 1 : b[3] == 3 ? 2 : b[3] == 2 ? 3 : 0;
            ++sent[test];
            lastTo[test] = to;
        }
        return zqMemorySocket::sendTo(to, data, length);
    }
    uint32_t sent[4] = {};
    zqAddr lastTo[4];
};

struct Harness
{
    explicit Harness(const zqNATTypeDiscoveryConfig& config = zqNATTypeDiscoveryConfig())
    {
        // init sends the first test 1 request itself, so a reply can be delivered straight after
        // construction.
        started = client.init(&socket, kPrimary, config);
    }
    void run(const Row& row)
    {
        uint32_t answered[4] = {};
        for (int tick = 0; tick < 400 && client.isRunning(); ++tick)
        {
            // While the client runs, its status is the number of the current test, 1 to 3, and so
            // can index the counters.
            const uint32_t test = client.getStatus();
            const Answer& a = test == 1 ? row.test1 : test == 2 ? row.test2 : row.test3;
            // A request is answered once. When sent and answered are equal, the loop lets 0.05 s
            // pass until the client sends again or gives up.
            if (a.arrives && socket.sent[test] > answered[test])
            {
                answered[test] = socket.sent[test];
                deliver(a.from, natReply(a.mapped, kSecond));
                // Goes round without moving the clock, so an answer never costs the client any of
                // its timeout.
                continue;
            }
            advance(0.05);
            // A length of -2 means that nothing was waiting; the call just lets the client act on
            // its timers.
            client.pump(zqAddr(), nullptr, -2);
        }
    }
    void deliver(const zqAddr& from, const Bytes& b) { client.pump(from, b.data(), int(b.size())); }
    Scope scope;
    CountingSocket socket;
    zqNATTypeDiscoveryClient client;
    bool started = false;
};

Answer from(const zqAddr& a, const zqAddr& mapped = kMapped)
{
    Answer x;
    x.arrives = true;
    x.from = a;
    x.mapped = mapped;
    return x;
}

TEST(NATTypeDiscovery, TypeFromTheServersAnswers)
{
    const Answer none;
    const Row rows[] = {
        {"open: test 2 answered from the other IP and port", from(kPrimary), from(kSecondBoth), none, 4, ZQ_NAT_OPEN, 1,
         1, 0},
        {"moderate: test 3 sees the same mapping", from(kPrimary), none, from(kSecond), 4, ZQ_NAT_MODERATE, 1, 6, 1},
        {"strict: test 3 sees another mapping", from(kPrimary), none, from(kSecond, kMappedOther), 4, ZQ_NAT_STRICT, 1,
         6, 1},
        {"strict: test 3 unanswered", from(kPrimary), none, none, 4, ZQ_NAT_STRICT, 1, 6, 5},
        {"failure: the server is dropped", none, none, none, 5, ZQ_NAT_STRICT, 6, 0, 0},
        {"a test-2 answer from the primary is not open", from(kPrimary), from(kPrimary), from(kSecond), 4,
         ZQ_NAT_MODERATE, 1, 6, 1},
        {"a test-2 answer from S:p is not open", from(kPrimary), from(kSecond), from(kSecond), 4, ZQ_NAT_MODERATE, 1, 6,
         1},
        {"answers from elsewhere count for nothing", from(zqAddr("198.51.100.10:3075")), none, none, 5, ZQ_NAT_STRICT,
         6, 0, 0},
    };
    for (const Row& r : rows)
    {
        Harness h;
        ASSERT_TRUE(h.started) << r.name;
        h.run(r);
        EXPECT_EQ(h.client.getStatus(), r.status) << r.name;
        EXPECT_EQ(h.client.getNATType(), r.natType) << r.name;
        EXPECT_EQ(h.socket.sent[1], r.sent1) << r.name;
        EXPECT_EQ(h.socket.sent[2], r.sent2) << r.name;
        EXPECT_EQ(h.socket.sent[3], r.sent3) << r.name;
        if (r.sent2)
        {
            // Test 2 is sent to the primary although its answer must come from S:s. Test 3 goes to
            // the second address, which the client knows only from the reply to test 1.
            EXPECT_EQ(h.socket.lastTo[2], kPrimary) << r.name;
        }
        if (r.sent3)
        {
            EXPECT_EQ(h.socket.lastTo[3], kSecond) << r.name;
        }
    }
}

TEST(NATTypeDiscovery, LogLinesOfTheTests)
{
    const Answer none;
    {
        Harness h;
        // run reads just the answers, so the expected values are left at 0. The six test 2
        // requests are each answered from the primary, and each answer logs both lines, hence 6
        // and 6. The block ends this harness, with its log, before the next one starts.
        h.run({"", from(kPrimary), from(kPrimary), none, 0, 0, 0, 0, 0});
        EXPECT_EQ(h.scope.sdk.log.count("Received test 2 response from primary port"), 6u);
        EXPECT_EQ(h.scope.sdk.log.count("Received test 2 response from unexpected address"), 6u);
        EXPECT_EQ(h.scope.sdk.log.count("Test 2 failed."), 1u);
        EXPECT_EQ(h.scope.sdk.log.count("Test 3 failed. Strict NAT."), 1u);
    }
    Harness dropped;
    dropped.run({"", none, none, none, 0, 0, 0, 0, 0});
    EXPECT_EQ(dropped.scope.sdk.log.count("Test 1 failed. Not online."), 1u);
}

// Hostile row: a forged test-1 reply would steer test 3 to an address of its choosing.
TEST(NATTypeDiscovery, RefusesASecondAddressNoServerCanHave)
{
    struct Case
    {
        const char* secondary;
        bool usable;
    };
    const Case cases[] = {
        {"", false},          {"0.0.0.0:3074", false},       {"127.0.0.1:3074", false},
        {"127.4.5.6:3074", false}, {"224.0.0.1:3074", false}, {"239.255.255.250:1900", false},
        {"255.255.255.255:3074", false}, {"198.51.100.20:0", false},  {"198.51.100.20:3074", true},
        {"10.1.2.3:3074", true},
    };
    for (const Case& c : cases)
    {
        const zqAddr secondary = c.secondary[0] ? zqAddr(c.secondary) : zqAddr();
        EXPECT_EQ(zqNATTypeDiscoveryClient::isUsableSecondary(secondary, kPrimary), c.usable) << c.secondary;
        Harness h;
        h.deliver(kPrimary, natReply(kMapped, secondary));
        // A reply with an unusable second address leaves the client in test 1 rather than failing
        // it. A usable one moves it to test 2, whose first request goes out within the same call.
        EXPECT_EQ(h.client.getStatus(), c.usable ? 2u : 1u) << c.secondary;
        EXPECT_EQ(h.socket.sent[2], c.usable ? 1u : 0u) << c.secondary;
    }
    // A server on this host may name another loopback address.
    EXPECT_TRUE(zqNATTypeDiscoveryClient::isUsableSecondary(zqAddr("127.0.0.2:9"), zqAddr("127.0.0.1:8")));
}

TEST(NATTypeDiscovery, WrongUse)
{
    Scope scope;
    zqNATTypeDiscoveryClient client;
    // Asked too early, the client gives the most cautious type and logs that it means little.
    EXPECT_EQ(client.getNATType(), uint32_t(ZQ_NAT_STRICT));
    EXPECT_EQ(scope.sdk.log.count("Can only return a meaningful result once NAT type detection is complete"), 1u);
    EXPECT_FALSE(client.quit());
    client.pump(zqAddr(), nullptr, -2);
    EXPECT_EQ(scope.sdk.log.count("This class does not need to be pumped"), 1u);
    EXPECT_FALSE(client.init(nullptr, kPrimary, zqNATTypeDiscoveryConfig()));
    EXPECT_EQ(client.getStatus(), zqNATTypeDiscoveryClient::ZQ_NTDC_FAILED);
    // A failed init still leaves the client initialised, so quit must come before another try.
    EXPECT_FALSE(client.init(nullptr, kPrimary, zqNATTypeDiscoveryConfig()));
    EXPECT_EQ(scope.sdk.log.count("Cannot initialize already initialized class."), 1u);
    EXPECT_TRUE(client.quit());
    zqSocket closed; // never created: the first send fails
    // init returns true even though its first send failed. The failure shows in the status, so a
    // caller has to look at both.
    EXPECT_TRUE(client.init(&closed, kPrimary, zqNATTypeDiscoveryConfig()));
    EXPECT_EQ(client.getStatus(), zqNATTypeDiscoveryClient::ZQ_NTDC_FAILED);
    EXPECT_EQ(scope.sdk.log.count("Failed to send NTDC packet"), 1u);
}

// The server over loopback: P = 127.0.0.1, S = 127.0.0.2, ports of the system's choosing.
struct LoopbackServer
{
    LoopbackServer()
    {
        primaryAddr = zqAddr(zqInetAddr("127.0.0.1"), 0);
        ok = openBound(primary, primaryAddr);
        // A free port for s on both addresses: the system's choice on S, tried on P.
        for (int attempt = 0; ok && attempt < 20; ++attempt)
        {
            // The probe finds a port that is free on S and is closed again so that the server can
            // bind it. Something else may hold that port on P, in which case init fails and
            // another port is tried, up to 20 times.
            zqSocket probe;
            zqAddr s(zqInetAddr("127.0.0.2"), 0);
            if (!openBound(probe, s))
                break;
            probe.close();
            secondAddr = s;
            zqNATTypeDiscoveryServer* candidate = new zqNATTypeDiscoveryServer();
            if (candidate->init(&primary, primaryAddr, secondAddr))
            {
                server = candidate;
                break;
            }
            delete candidate;
        }
        ok = ok && server;
    }
    // The server was given a pointer to primary, so it is deleted here, before the members are
    // destroyed.
    ~LoopbackServer() { delete server; }
    // Answers requests waiting on P:p (as the router would) and on S:p.
    void serve()
    {
        for (int i = 0; i < 64; ++i)
        {
            uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
            zqAddr from;
            const int n = primary.receiveFrom(from, buffer, sizeof buffer);
            if (n <= 0)
                break;
            server->acceptPacket(&primary, from, buffer, uint32_t(n), buffer[0]);
        }
        // Requests to S:p arrive on the server's own socket, which its pump reads.
        server->pump();
    }
    zqtest::SdkScope sdk;
    zqSocket primary;
    zqAddr primaryAddr, secondAddr;
    zqNATTypeDiscoveryServer* server = nullptr;
    bool ok = false;
};

// Reads what reaches the socket within about a second; the datagrams and their senders.
struct Received
{
    Bytes bytes;
    zqAddr from;
};
// Serves and reads in turn, stopping as soon as enough has arrived. After 1000 passes it returns
// what it has, so callers check the size.
std::vector<Received> collect(zqSocket& s, LoopbackServer& server, size_t expected)
{
    std::vector<Received> out;
    for (int pass = 0; pass < 1000 && out.size() < expected; ++pass)
    {
        server.serve();
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        zqAddr from;
        const int n = s.receiveFrom(from, buffer, sizeof buffer);
        if (n > 0)
            out.push_back({Bytes(buffer, buffer + n), from});
        else
            zqPlatformTime::sleep(1);
    }
    return out;
}

TEST(NATTypeDiscoveryLoopback, EachKindIsAnsweredFromItsSocket)
{
    LoopbackServer server;
    ASSERT_TRUE(server.ok);
    zqSocket host;
    zqAddr hostAddr(zqInetAddr::getLoopback(), 0);
    ASSERT_TRUE(openBound(host, hostAddr));
    const zqAddr p = server.primaryAddr, s2 = server.server->getSocket2Addr(),
                 s3 = server.server->getSocket3Addr(), s4 = server.server->getSocket4Addr();
    // Indexed by kind: kind 0 is answered from P:p, 1 from socket 3, 2 from S:p and 3 from socket
    // 4.
    const zqAddr expectedFrom[4] = {p, s3, s2, s4};
    for (uint8_t kind = 0; kind < 4; ++kind)
    {
        // Sent to S:p (read by the pump) for kinds 2 and up, else to P:p (the router's path).
        const Bytes request = natRequest(kind, kind == 1 ? 1 : 2);
        ASSERT_EQ(host.sendTo(kind >= 2 ? s2 : p, request.data(), uint32_t(request.size())), int(request.size()));
        const std::vector<Received> got = collect(host, server, 1);
        ASSERT_EQ(got.size(), 1u) << int(kind);
        EXPECT_EQ(got[0].from, expectedFrom[kind]) << int(kind);
        // The reply holds the host's address as the server saw it, then S:p. The second argument
        // of the request, 1 for kind 1 and otherwise 2, comes back in the reply.
        EXPECT_EQ(got[0].bytes, natReply(hostAddr, s2, kind == 1 ? 1 : 2)) << int(kind);
    }
}

// Hostile rows of the server: a request of the wrong length is no request; junk in front of
// a request on S:p does not stop the pump; a flood from one source is limited.
TEST(NATTypeDiscoveryLoopback, ServerRefusesJunkAndLimitsEachSource)
{
    LoopbackServer server;
    ASSERT_TRUE(server.ok);
    zqSocket host;
    zqAddr hostAddr(zqInetAddr::getLoopback(), 0);
    ASSERT_TRUE(openBound(host, hostAddr));
    const zqAddr s2 = server.server->getSocket2Addr();
    // One byte more than the 4 of a request. The length must match exactly, so the packet is not
    // consumed.
    Bytes longer = natRequest(2);
    longer.push_back(0);
    EXPECT_FALSE(server.server->acceptPacket(&server.primary, hostAddr, longer.data(), uint32_t(longer.size()), 20));
    const Bytes junk = {21, 2, 0};
    const Bytes request = natRequest(2);
    host.sendTo(s2, junk.data(), uint32_t(junk.size()));
    host.sendTo(s2, junk.data(), 0); // an empty datagram is junk too
    host.sendTo(s2, longer.data(), uint32_t(longer.size()));
    host.sendTo(s2, request.data(), uint32_t(request.size()));
    zqPlatformTime::sleep(20);
    // The genuine request is last in the queue. A pump that stopped at the first bad or empty
    // datagram would leave it unread, and no reply would come.
    server.server->pump(); // one pump reads past the junk
    uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
    zqAddr from;
    int n = -2;
    for (int i = 0; i < 200 && n == -2; ++i, zqPlatformTime::sleep(1))
        n = host.receiveFrom(from, buffer, sizeof buffer);
    EXPECT_EQ(n, 15);

    uint32_t answered = 0;
    // All 500 claim the same source. Requests over the limit are consumed without an answer, so
    // the return value cannot show the limiting; the limiter's own count does, with at least 400
    // refused.
    for (int i = 0; i < 500; ++i)
        answered += server.server->acceptPacket(&server.primary, hostAddr, request.data(), 4, 20) ? 1 : 0;
    EXPECT_EQ(answered, 500u); // all consumed
    EXPECT_GE(server.server->getLimiter().getRefused(), 400u);
}

TEST(NATTypeDiscoveryLoopback, ServerRefusesASecondAddressSharingTheIPOrPort)
{
    zqtest::SdkScope sdk;
    zqSocket primary;
    zqNATTypeDiscoveryServer a, b;
    // The first pair shares the IP, the second the port. With either in common, the four answering
    // addresses would not all be distinct. The primary socket is never opened, so the addresses
    // alone decide.
    EXPECT_FALSE(a.init(&primary, zqAddr("127.0.0.1:4000"), zqAddr("127.0.0.1:4001")));
    EXPECT_FALSE(b.init(&primary, zqAddr("127.0.0.1:4000"), zqAddr("127.0.0.2:4000")));
    EXPECT_EQ(sdk.log.count("must differ from the primary"), 2u);
}

// No NAT between host and server: the client over loopback finds the type open.
TEST(NATTypeDiscoveryLoopback, ClientFindsNoNATOpen)
{
    LoopbackServer server;
    ASSERT_TRUE(server.ok);
    zqSocket host;
    zqAddr hostAddr(zqInetAddr::getLoopback(), 0);
    ASSERT_TRUE(openBound(host, hostAddr));
    zqNATTypeDiscoveryClient client;
    ASSERT_TRUE(client.init(&host, server.primaryAddr, zqNATTypeDiscoveryConfig()));
    for (int pass = 0; pass < 4000 && client.isRunning(); ++pass)
    {
        server.serve();
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        zqAddr from;
        const int n = host.receiveFrom(from, buffer, sizeof buffer);
        // The result is passed on even when nothing arrived, since the client needs those calls
        // for its timers.
        client.pump(from, buffer, n);
        if (n == -2)
            zqPlatformTime::sleep(1);
    }
    ASSERT_EQ(client.getStatus(), zqNATTypeDiscoveryClient::ZQ_NTDC_COMPLETE);
    EXPECT_EQ(client.getNATType(), uint32_t(ZQ_NAT_OPEN));
    EXPECT_EQ(client.getMappedAddr(), hostAddr);
    EXPECT_TRUE(client.quit());
}
} // namespace
