#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/tests/support_router.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSCookieEcho.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSData.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;
using namespace routertest;
using Bytes = std::vector<uint8_t>;

namespace {

// A UDP socket on 127.0.0.1, at a given port or one of the system's choosing.
std::unique_ptr<zqSocket> loopbackSocket(uint16_t port, zqAddr& bound)
{
    std::unique_ptr<zqSocket> s(new zqSocket());
    if (!s->create(false, false))
        return nullptr;
    zqAddr at("127.0.0.1:0");
    at.setPort(port);
    if (s->bind(at) != 1)
        return nullptr;
    bound = zqAddr("127.0.0.1:0");
    bound.setPort(s->getLocalPort());
    return s;
}

// Reads until the socket is drained; returns the payloads with the handles they came from.
struct Received
{
    Bytes bytes;
    zqReference<zqAddrHandle> from;
};
void drain(zqSocketRouter& r, std::vector<Received>& out)
{
    for (int i = 0; i < 64; ++i)
    {
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        zqReference<zqAddrHandle> from;
        const int n = r.receiveFrom(from, buffer, sizeof buffer);
        if (n < 0)
            return;
        out.push_back({Bytes(buffer, buffer + n), from});
    }
}

// Pumps and reads both hosts until done() or a bounded number of rounds (a few seconds).
template <typename F> bool spin(Host& a, Host& b, std::vector<Received>& toA, std::vector<Received>& toB, F done)
{
    for (int i = 0; i < 2000; ++i)
    {
        a.router.pump();
        b.router.pump();
        drain(a.router, toA);
        drain(b.router, toB);
        if (done())
            return true;
        zqPlatformTime::sleep(1);
    }
    return false;
}

zqReference<zqAddrHandle> handleOfOnlyAssociation(Host& h, const zqAddr& peer)
{
    zqReference<zqAddrHandle> found;
    zqArray<zqAddr> locals;
    locals.pushBack(peer);
    zqReference<zqCommonAddr> common(new zqCommonAddr(h.self, locals, zqAddr(), ZQ_NAT_OPEN));
    h.router.getAddressMap().findAddrHandle(common, sharedID(), found);
    return found;
}

} // namespace

// Two routers on loopback associate, carry data both ways, and associate again after one of
// them restarts on the same port (the other takes it as a restarted peer).
TEST(SocketRouter, TwoRoutersOverLoopbackAssociateExchangeAndReassociate)
{
    SdkScope sdk;
    {
        zqAddr aAddr, bAddr;
        std::unique_ptr<zqSocket> sa = loopbackSocket(0, aAddr), sb = loopbackSocket(0, bAddr);
        ASSERT_TRUE(sa && sb);
        Host b(sb.get(), bAddr);
        std::vector<Received> toA, toB;
        uint16_t aPort = aAddr.getPort();
        for (int round = 0; round < 2; ++round)
        {
            Host a(sa.get(), aAddr);
            const zqReference<zqAddrHandle> toPeer = a.handleFor(bAddr);
            ASSERT_TRUE(a.router.connect(toPeer));
            EXPECT_EQ(a.router.getStatus(toPeer), uint32_t(ZQ_SOCKET_PENDING));
            ASSERT_TRUE(spin(a, b, toA, toB,
                             [&]
                             {
                                 const zqReference<zqAddrHandle> back = handleOfOnlyAssociation(b, aAddr);
                                 return a.router.getStatus(toPeer) == ZQ_SOCKET_CONNECTED && back &&
                                        b.router.getStatus(back) == ZQ_SOCKET_CONNECTED;
                             }))
                << "round " << round;
            EXPECT_EQ(b.router.getAssociationCount(), 1u);
            const zqReference<zqAddrHandle> back = handleOfOnlyAssociation(b, aAddr);
            EXPECT_EQ(back->getRealAddr(), aAddr);

            const Bytes m = payload(30, 7, uint8_t(round));
            toA.clear();
            toB.clear();
            ASSERT_GT(a.router.sendTo(toPeer, m.data(), uint32_t(m.size())), 0);
            ASSERT_TRUE(spin(a, b, toA, toB, [&] { return !toB.empty(); }));
            ASSERT_EQ(toB.size(), 1u);
            EXPECT_EQ(toB[0].bytes, m);
            EXPECT_EQ(toB[0].from.get(), back.get());

            const Bytes reply = payload(3, 100, uint8_t(round + 40));
            ASSERT_GT(b.router.sendTo(toB[0].from, reply.data(), uint32_t(reply.size())), 0);
            ASSERT_TRUE(spin(a, b, toA, toB, [&] { return !toA.empty(); }));
            ASSERT_EQ(toA.size(), 1u);
            EXPECT_EQ(toA[0].bytes, reply);
            EXPECT_EQ(toA[0].from.get(), toPeer.get());
            toA.clear();
            toB.clear();
            // The host restarts: a new socket on the same port, a new router.
            a.router.quit();
            sa.reset();
            sa = loopbackSocket(aPort, aAddr);
            ASSERT_TRUE(sa);
        }
        EXPECT_EQ(sdk.log.count("handling cookie echo (A)"), 1u);
        EXPECT_EQ(b.router.getAssociationCount(), 1u);
        b.router.quit();
    }
    // The pre-shared key (bytes 0x70 ...) appears in no log line, in any spacing.
    for (const auto& line : sdk.log.lines)
    {
        std::string squeezed;
        for (char c : line.message)
            if (c != ' ')
                squeezed += c;
        EXPECT_EQ(squeezed.find("70717273"), std::string::npos) << line.message;
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

namespace {

// A router over an in-memory socket, and strangers who write into it; what the router sends
// lands in a sink socket that the test reads.
struct Bench
{
    explicit Bench(const zqSocketRouterConfig& config = zqSocketRouterConfig())
        : socket(zqAddr("198.51.100.2:2000"), 1024), sink(zqAddr("198.51.100.99:9"), 1024),
          host(&socket, socket.getAddr(), config)
    {
        socket.link(&sink);
    }
    int receive(zqReference<zqAddrHandle>& handle, uint8_t* buffer)
    {
        return host.router.receiveFrom(handle, buffer, ZQ_MAX_DATAGRAM_SIZE);
    }
    int receive()
    {
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        zqReference<zqAddrHandle> h;
        return receive(h, buffer);
    }
    zqMemorySocket socket;
    zqMemorySocket sink;
    Host host;
};

// Distinct addresses from the documentation ranges (768 of them, then the port moves on).
zqAddr source(uint32_t i)
{
    static const char* const kRanges[] = {"203.0.113.0", "198.51.100.0", "192.0.2.0"};
    zqInetAddr base(kRanges[(i / 256) % 3]);
    const uint32_t host = ntohl(base.getValue()) + (i % 256);
    return zqAddr(zqInetAddr(htonl(host)), uint16_t(4000 + i / 768));
}

Bytes init(uint16_t tag)
{
    zqDTLSInit p;
    p.m_initTag = tag;
    p.m_secID = sharedID();
    Bytes b(ZQ_DTLS_INIT_SIZE);
    p.serialize(b.data(), uint32_t(b.size()), 0, nullptr);
    return b;
}

// A valid cookie echo from the address: its init is answered (into the sink), and the echo
// carries that signed ack, the stranger's common address and a real public key.
Bytes cookieEchoFrom(Bench& bench, const zqAddr& from, zqECCKey& key, uint16_t tag = 77,
                     const zqAddr* named = nullptr)
{
    bench.sink.clear();
    const Bytes i = init(tag);
    bench.socket.push(from, i.data(), uint32_t(i.size()));
    bench.receive();
    uint8_t ack[ZQ_MAX_DATAGRAM_SIZE];
    zqAddr at;
    const int n = bench.sink.receiveFrom(at, ack, sizeof ack);
    if (n != int(ZQ_DTLS_INIT_ACK_SIZE))
        return {};
    zqDTLSCookieEcho echo;
    echo.m_initAck.deserialize(ack, uint32_t(n), 0, nullptr);
    echo.m_vtag = echo.m_initAck.m_initiateTag;
    commonAddrOf(named ? *named : from)->serialize(echo.m_commonAddr, sizeof echo.m_commonAddr);
    echo.m_secID = sharedID();
    uint32_t length = sizeof echo.m_publicKey;
    key.exportKey(echo.m_publicKey, &length);
    Bytes b(ZQ_DTLS_COOKIE_ECHO_SIZE);
    echo.serialize(b.data(), uint32_t(b.size()), 0, nullptr);
    return b;
}

} // namespace

TEST(SocketRouter, InitIsAnsweredStatelesslyAndOtherTypesGoToTheInterceptors)
{
    SdkScope sdk;
    {
        Bench bench;
        const Bytes i = init(5);
        bench.socket.push(source(1), i.data(), uint32_t(i.size()));
        const uint8_t zero[] = {0, 1, 2, 3}, nat[] = {13, 2, 0, 9};
        bench.socket.push(source(1), zero, sizeof zero);
        bench.socket.push(source(1), nat, sizeof nat);
        EXPECT_EQ(bench.receive(), -2);
        EXPECT_EQ(bench.sink.getSentOfType(0), 0u);
        EXPECT_EQ(bench.socket.getSentOfType(ZQ_DTLS_INIT_ACK), 1u);
        EXPECT_EQ(bench.host.router.getAssociationCount(), 0u);
        EXPECT_EQ(bench.host.router.getAddressMap().getSize(), 0u);
        EXPECT_EQ(bench.host.lookup->offered, 2u); // type 0 and type 13, never an association
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

// An interceptor that quits the router while it is offered a datagram: the call ends there,
// and what is still queued waits (the router has no socket to read it from).
TEST(SocketRouter, AnInterceptorThatQuitsTheRouterEndsTheReceive)
{
    struct Quitter : zqPacketInterceptor
    {
        explicit Quitter(zqSocketRouter& r) : router(r) {}
        bool acceptPacket(zqSocket*, zqAddr, const uint8_t*, uint32_t, uint8_t) override
        {
            ++offered;
            router.quit();
            return true;
        }
        zqSocketRouter& router;
        uint32_t offered = 0;
    };
    SdkScope sdk;
    {
        Bench bench;
        Quitter quitter(bench.host.router);
        ASSERT_TRUE(bench.host.router.registerInterceptor(&quitter));
        const uint8_t junk[] = {0, 1, 2};
        bench.socket.push(source(1), junk, sizeof junk);
        bench.socket.push(source(1), junk, sizeof junk);
        EXPECT_EQ(bench.receive(), -2);
        EXPECT_EQ(quitter.offered, 1u);
        EXPECT_EQ(bench.socket.getQueued(), 1u);
        EXPECT_EQ(bench.host.router.getRouterStatus(), uint32_t(zqSocketRouter::ZQ_SOCKET_ROUTER_UNINITIALIZED));
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

// A valid cookie echo from a new peer makes one association, which alone acks it (the first
// form ran it through a passing association and then the kept one: two key pairs, two acks).
TEST(SocketRouter, CookieEchoIsHandledOnceByTheAssociationKept)
{
    SdkScope sdk;
    {
        Bench bench;
        zqECCKey key;
        ASSERT_TRUE(key.init());
        const zqAddr peer = source(3);
        const Bytes echo = cookieEchoFrom(bench, peer, key);
        ASSERT_FALSE(echo.empty());
        bench.socket.push(peer, echo.data(), uint32_t(echo.size()));
        EXPECT_EQ(bench.receive(), -2);
        EXPECT_EQ(bench.host.router.getAssociationCount(), 1u);
        EXPECT_EQ(bench.socket.getSentOfType(ZQ_DTLS_COOKIE_ACK), 1u);
        EXPECT_EQ(sdk.log.count("New incoming DTLS connection from"), 1u);
        EXPECT_EQ(bench.host.router.getAddressMap().getSize(), 1u);
        // The same echo again (a resend) reaches that association: another ack, nothing new.
        bench.socket.push(peer, echo.data(), uint32_t(echo.size()));
        EXPECT_EQ(bench.receive(), -2);
        EXPECT_EQ(bench.host.router.getAssociationCount(), 1u);
        EXPECT_EQ(bench.socket.getSentOfType(ZQ_DTLS_COOKIE_ACK), 2u);
        EXPECT_EQ(sdk.log.count("New incoming DTLS connection from"), 1u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

// A valid echo naming a peer that already has an association, from another address: the
// table cannot take it, so nothing is done for it. No cookie ack tells the sender it is
// connected, and the existing association keeps its handle registered.
TEST(SocketRouter, CookieEchoForAnEndpointAlreadyAssociatedElsewhereChangesNothing)
{
    SdkScope sdk;
    {
        Bench bench;
        zqECCKey key;
        ASSERT_TRUE(key.init());
        const zqAddr peer = source(3);
        const Bytes first = cookieEchoFrom(bench, peer, key);
        ASSERT_FALSE(first.empty());
        bench.socket.push(peer, first.data(), uint32_t(first.size()));
        bench.receive();
        ASSERT_EQ(bench.host.router.getAssociationCount(), 1u);
        const zqReference<zqAddrHandle> kept = handleOfOnlyAssociation(bench.host, peer);
        ASSERT_TRUE(kept);
        const uint32_t status = kept->getStatus();

        const zqAddr moved = source(4);
        const Bytes second = cookieEchoFrom(bench, moved, key, 78, &peer);
        ASSERT_FALSE(second.empty());
        bench.socket.push(moved, second.data(), uint32_t(second.size()));
        bench.receive();
        EXPECT_EQ(bench.host.router.getAssociationCount(), 1u);
        EXPECT_EQ(bench.socket.getSentOfType(ZQ_DTLS_COOKIE_ACK), 1u) << "an ack for an association not kept";
        EXPECT_EQ(bench.host.router.getAddressMap().getSize(), 1u);
        const zqReference<zqAddrHandle> now = handleOfOnlyAssociation(bench.host, peer);
        EXPECT_TRUE(now.get() == kept.get()) << "the registered handle was replaced";
        EXPECT_EQ(kept->getStatus(), status);
        EXPECT_TRUE(kept->getRealAddr() == peer);
        EXPECT_EQ(sdk.log.count("NOT added to the list."), 1u);
        bench.host.router.pump();
        EXPECT_EQ(bench.host.router.getAssociationCount(), 1u) << "the existing association was closed";
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

// One row per mend of the receive path. Every row leaves the router sound (checked at the
// end: a peer still associates and its data arrives).
TEST(SocketRouter, HostilePacketTable)
{
    SdkScope sdk;
    {
        // Inits from one source: per-source bucket (the first form answered every one, 2.4x).
        {
            Bench bench;
            const Bytes i = init(9);
            for (int n = 0; n < 200; ++n)
                bench.socket.push(source(5), i.data(), uint32_t(i.size()));
            bench.receive();
            EXPECT_LE(bench.socket.getSentOfType(ZQ_DTLS_INIT_ACK), 16u) << "init flood, one source";
            EXPECT_GE(bench.socket.getSentOfType(ZQ_DTLS_INIT_ACK), 1u);
        }
        // Inits from many (forged) sources: the overall bucket.
        {
            Bench bench;
            const Bytes i = init(9);
            for (uint32_t n = 0; n < 768; ++n)
            {
                if (!bench.socket.push(source(n), i.data(), uint32_t(i.size())))
                    while (bench.receive() != -2)
                    {
                    }
            }
            while (bench.receive() != -2)
            {
            }
            EXPECT_LE(bench.socket.getSentOfType(ZQ_DTLS_INIT_ACK), 400u + 10u) << "init flood, many sources";
        }
        // At most 256 datagrams per call (the first form read until the socket was empty).
        {
            Bench bench;
            const uint8_t junk[] = {0, 0, 0};
            for (int n = 0; n < 300; ++n)
                bench.socket.push(source(1), junk, sizeof junk);
            EXPECT_EQ(bench.receive(), -2);
            EXPECT_EQ(bench.socket.getQueued(), 300u - zqSocketRouter::kMaxDatagramsPerReceive) << "datagrams per call";
            EXPECT_EQ(bench.receive(), -2);
            EXPECT_EQ(bench.socket.getQueued(), 0u);
        }
        // Valid cookie echoes from many sources: the cookie-echo buckets bound the key work,
        // the table holds at most 64 associations.
        {
            zqECCKey key;
            ASSERT_TRUE(key.init());
            Bench bench;
            const uint64_t start = zqPlatformTime::getMonotonicTimeStamp();
            uint32_t made = 0;
            for (uint32_t n = 0; n < 48; ++n)
            {
                const Bytes e = cookieEchoFrom(bench, source(100 + n), key);
                ASSERT_FALSE(e.empty());
                bench.socket.push(source(100 + n), e.data(), uint32_t(e.size()));
                bench.receive();
                made = bench.host.router.getAssociationCount();
            }
            // The burst, and what the overall rate (32/s) gave back meanwhile.
            const double seconds = double(zqPlatformTime::getMonotonicTimeStamp() - start) / 1e6;
            EXPECT_LE(made, uint32_t(32 + 32 * seconds + 1)) << "cookie echo flood";
            // Fewer than all 48 only while the rate cannot have given the rest back (a slow
            // build, a sanitizer, can take longer than that half second).
            if (32 + 32 * seconds < 48)
            {
                EXPECT_LT(made, 48u);
            }
            zqSocketRouterConfig open;
            open.m_cookieEchoesPerSecond = open.m_cookieEchoBurst = 1000.0f;
            open.m_cookieEchoesPerSourcePerSecond = open.m_cookieEchoSourceBurst = 1000.0f;
            open.m_initAcksPerSourcePerSecond = open.m_initAckSourceBurst = 1000.0f;
            Bench wide(open);
            for (uint32_t n = 0; n < 70; ++n)
            {
                const Bytes e = cookieEchoFrom(wide, source(300 + n), key);
                ASSERT_FALSE(e.empty());
                wide.socket.push(source(300 + n), e.data(), uint32_t(e.size()));
                wide.receive();
            }
            EXPECT_EQ(wide.host.router.getAssociationCount(), zqSocketRouter::kMaxAssociations) << "table cap";
            EXPECT_EQ(sdk.log.count("Cannot open more than 64 associations"), 70u - 64u);
        }
        // A cookie this host did not sign costs nothing: no token, no key, no entry.
        {
            zqECCKey key;
            ASSERT_TRUE(key.init());
            Bench bench;
            Bytes e = cookieEchoFrom(bench, source(7), key);
            e[6 + 14] ^= 1;
            for (int n = 0; n < 20; ++n)
                bench.socket.push(source(7), e.data(), uint32_t(e.size()));
            bench.receive();
            EXPECT_EQ(bench.host.router.getAssociationCount(), 0u) << "forged cookie";
            EXPECT_EQ(bench.socket.getSentOfType(ZQ_DTLS_COOKIE_ACK), 0u);
            // From another address than the one it was signed for.
            e[6 + 14] ^= 1;
            bench.socket.push(source(8), e.data(), uint32_t(e.size()));
            bench.receive();
            EXPECT_EQ(bench.host.router.getAssociationCount(), 0u) << "cookie from elsewhere";
            // And the real one still goes through: the forged ones took no token.
            bench.socket.push(source(7), e.data(), uint32_t(e.size()));
            bench.receive();
            EXPECT_EQ(bench.host.router.getAssociationCount(), 1u);
        }
        // Socket results: a reset storm stops the call, an oversized datagram, a read of 0.
        {
            Bench bench;
            for (int n = 0; n < 20; ++n)
                bench.socket.pushResult(source(1), ZQ_SOCKET_CONNECTION_RESET);
            EXPECT_EQ(bench.receive(), ZQ_SOCKET_CONNECTION_RESET);
            EXPECT_EQ(bench.socket.getQueued(), 20u - 11u);
            bench.socket.clear();
            Bytes big(1400, 6);
            bench.socket.push(source(1), big.data(), uint32_t(big.size()));
            EXPECT_EQ(bench.receive(), ZQ_SOCKET_MESSAGE_TOO_BIG);
            EXPECT_EQ(sdk.log.count("Couldn't receive message. Buffer too small?"), 1u);
            // An empty datagram is junk like any other: dropped, and the read goes on.
            for (int n = 0; n < 20; ++n)
                bench.socket.push(source(1 + n % 2), nullptr, 0);
            EXPECT_EQ(bench.receive(), -2);
            EXPECT_EQ(bench.socket.getQueued(), 0u);
            EXPECT_EQ(sdk.log.count("socket receiveFrom returned 0"), 0u);
            zqReference<zqAddrHandle> h;
            EXPECT_EQ(bench.host.router.receiveFrom(h, nullptr, 100), ZQ_SOCKET_RECEIVE_INVALID);
        }
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

namespace {

// Two routers over linked in-memory sockets, a naming b under toB.
struct LinkedHosts
{
    LinkedHosts()
    {
        sa.link(&sb);
        sb.link(&sa);
    }
    // Twenty rounds of pumping both routers and reading them dry; what b reads goes to gotB.
    void pump(std::vector<Bytes>* gotB = nullptr)
    {
        for (int i = 0; i < 20; ++i)
        {
            a.router.pump();
            b.router.pump();
            for (zqSocketRouter* r : {&a.router, &b.router})
            {
                uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
                zqReference<zqAddrHandle> h;
                int n;
                while ((n = r->receiveFrom(h, buffer, sizeof buffer)) >= 0)
                    if (gotB && r == &b.router)
                        gotB->emplace_back(buffer, buffer + n);
            }
        }
    }
    // a connects to b and the handshake completes.
    void connect()
    {
        ASSERT_TRUE(a.router.connect(toB));
        pump();
        ASSERT_EQ(a.router.getStatus(toB), uint32_t(ZQ_SOCKET_CONNECTED));
    }
    zqMemorySocket sa{zqAddr("198.51.100.1:1000"), 256};
    zqMemorySocket sb{zqAddr("198.51.100.2:2000"), 256};
    Host a{&sa, sa.getAddr()};
    Host b{&sb, sb.getAddr()};
    const zqReference<zqAddrHandle> toB = a.handleFor(sb.getAddr());
};

} // namespace

// Every prefix of every packet kind, from an established peer's address and from a stranger,
// is read within its length; the association stays and still carries data.
TEST(SocketRouter, TruncatedAndMangledPacketsAreReadWithinTheirLength)
{
    SdkScope sdk;
    {
        LinkedHosts p;
        ASSERT_NO_FATAL_FAILURE(p.connect());
        std::vector<Bytes> gotB;
        for (uint8_t type : {0, 1, 2, 3, 4, 5, 6, 7, 10, 30, 40, 51, 255})
        {
            Bytes junk(200);
            for (size_t i = 0; i < junk.size(); ++i)
                junk[i] = uint8_t(i * 29 + type);
            junk[0] = type;
            for (size_t n = 1; n <= junk.size(); n += 3)
                for (const zqAddr& from : {p.sa.getAddr(), zqAddr("192.0.2.5:1000")})
                {
                    p.sb.push(from, junk.data(), uint32_t(n));
                    uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
                    zqReference<zqAddrHandle> h;
                    EXPECT_LT(p.b.router.receiveFrom(h, buffer, sizeof buffer), 0);
                }
        }
        p.sa.clear();
        EXPECT_EQ(p.b.router.getAssociationCount(), 1u);
        const Bytes m = payload(12, 4);
        ASSERT_GT(p.a.router.sendTo(p.toB, m.data(), uint32_t(m.size())), 0);
        p.pump(&gotB);
        ASSERT_EQ(gotB.size(), 1u);
        EXPECT_EQ(gotB[0], m);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

// Empty datagrams from the peer and from a stranger, ahead of the peer's data, are dropped
// without a log line each; the same call reads on and returns the data.
TEST(SocketRouter, EmptyDatagramsAreDroppedAndTheReadGoesOnToTheData)
{
    SdkScope sdk;
    {
        LinkedHosts p;
        ASSERT_NO_FATAL_FAILURE(p.connect());
        for (int n = 0; n < 100; ++n)
        {
            p.sb.push(p.sa.getAddr(), nullptr, 0);
            p.sb.push(zqAddr("192.0.2.5:1000"), nullptr, 0);
        }
        const size_t logged = sdk.log.lines.size();
        const Bytes m = payload(12, 4);
        ASSERT_GT(p.a.router.sendTo(p.toB, m.data(), uint32_t(m.size())), 0);
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        zqReference<zqAddrHandle> from;
        ASSERT_EQ(p.b.router.receiveFrom(from, buffer, sizeof buffer), int(m.size()));
        EXPECT_EQ(Bytes(buffer, buffer + m.size()), m);
        EXPECT_EQ(p.sb.getQueued(), 0u);
        EXPECT_EQ(sdk.log.lines.size(), logged);
        EXPECT_EQ(p.b.router.getAssociationCount(), 1u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

// Withdrawing the security ID closes the association and unregisters its handle; a data
// packet from an address without an association is dropped.
TEST(SocketRouter, SecurityIDRemovalAndStrayData)
{
    SdkScope sdk;
    {
        LinkedHosts p;
        ASSERT_NO_FATAL_FAILURE(p.connect());
        // A data packet from an address without an association is dropped; from the peer's
        // own address the same bytes are delivered.
        zqMemorySocket capture(zqAddr("198.51.100.9:9"), 4);
        const Bytes m = payload(12, 4);
        p.sa.link(&capture);
        ASSERT_GT(p.a.router.sendTo(p.toB, m.data(), uint32_t(m.size())), 0);
        p.sa.link(&p.sb);
        uint8_t packet[ZQ_MAX_DATAGRAM_SIZE];
        zqAddr at;
        const int n = capture.receiveFrom(at, packet, sizeof packet);
        ASSERT_GT(n, 0);
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        zqReference<zqAddrHandle> h;
        p.sb.push(zqAddr("192.0.2.200:1000"), packet, uint32_t(n));
        EXPECT_EQ(p.b.router.receiveFrom(h, buffer, sizeof buffer), -2);
        EXPECT_FALSE(h);
        p.sb.push(p.sa.getAddr(), packet, uint32_t(n));
        ASSERT_EQ(p.b.router.receiveFrom(h, buffer, sizeof buffer), int(m.size()));
        EXPECT_EQ(Bytes(buffer, buffer + m.size()), m);
        EXPECT_TRUE(h);
        ASSERT_EQ(p.b.router.getAssociationCount(), 1u);
        EXPECT_TRUE(p.a.router.getSecurityKeyMap().unregisterKey(sharedID()));
        EXPECT_EQ(p.a.router.getAssociationCount(), 0u);
        EXPECT_EQ(p.toB->getStatus(), uint32_t(ZQ_ADDR_UNREGISTERED));
        EXPECT_EQ(p.a.router.getStatus(p.toB), uint32_t(ZQ_SOCKET_LOST));
        EXPECT_FALSE(p.a.router.sendTo(p.toB, m.data(), uint32_t(m.size())) >= 0);
        EXPECT_EQ(sdk.log.count("Not established! Call connect() first."), 1u);
        EXPECT_TRUE(p.a.router.quit());
        EXPECT_FALSE(p.a.router.quit());
        EXPECT_TRUE(p.b.router.quit());
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

// connect, getStatus and the lookup's answers, as the router's callers meet them.
TEST(SocketRouter, ConnectStatusAndLookupOutcomes)
{
    SdkScope sdk;
    {
        zqSocketRouter idle;
        zqReference<zqAddrHandle> none;
        EXPECT_FALSE(idle.connect(none));
        EXPECT_EQ(sdk.log.count("Cannot connect before class has been initialized"), 1u);
        EXPECT_FALSE(idle.quit());
        EXPECT_EQ(idle.receiveFrom(none, nullptr, 0), -2);

        zqMemorySocket socket(zqAddr("198.51.100.2:2000"), 16);
        zqSocketRouterConfig config;
        config.m_DTLSReceiveTimeout = 60.0f;
        Host host(&socket, socket.getAddr(), config);
        EXPECT_EQ(sdk.log.count("This is outside the normal recommended range"), 1u);
        EXPECT_FALSE(host.router.init(&socket, host.self, config));
        EXPECT_EQ(host.router.getInterceptorCount(), 1u);

        const zqReference<zqAddrHandle> h = host.handleFor(zqAddr("198.51.100.3:3000"));
        EXPECT_EQ(host.router.getStatus(h), uint32_t(ZQ_SOCKET_LOST)); // status 1, nothing pending
        ASSERT_TRUE(host.router.connect(h));
        EXPECT_EQ(host.router.getStatus(h), uint32_t(ZQ_SOCKET_PENDING));
        // A second connect cancels the running lookup (the handle goes to 2) and starts anew.
        ASSERT_TRUE(host.router.connect(h));
        EXPECT_EQ(sdk.log.count("Remote addr already exists in map"), 1u);
        EXPECT_EQ(h->getStatus(), uint32_t(ZQ_ADDR_ERROR));
        EXPECT_EQ(host.router.getStatus(h), uint32_t(ZQ_SOCKET_LOST));
        // The lookup answers: the handle is resolved and an association sends its init.
        host.router.pump();
        EXPECT_EQ(h->getStatus(), uint32_t(ZQ_ADDR_RESOLVED));
        EXPECT_EQ(host.router.getAssociationCount(), 1u);
        EXPECT_EQ(socket.getSentOfType(ZQ_DTLS_INIT), 1u);
        EXPECT_EQ(host.router.getStatus(h), uint32_t(ZQ_SOCKET_PENDING));
        EXPECT_FALSE(host.router.connect(h)); // resolved: nothing to do
        EXPECT_EQ(host.router.sendTo(h, nullptr, 0), -1);
        // A late second report finds no waiting entry.
        host.router.onNATAddrDiscovery(h->getEndpoint().getCommonAddr(), zqAddr("198.51.100.3:3000"));
        EXPECT_EQ(sdk.log.count("address lookup failed."), 1u);
        // A loopback handle is refused.
        zqReference<zqAddrHandle> self;
        host.router.getAddressMap().getAddrHandle(host.self, sharedID(), self);
        EXPECT_FALSE(host.router.connect(self));
        EXPECT_TRUE(host.router.disconnect(h));
        EXPECT_EQ(host.router.getAssociationCount(), 0u);
        EXPECT_EQ(host.router.getStatus(h), uint32_t(ZQ_SOCKET_LOST));
        EXPECT_TRUE(host.router.quit());
        EXPECT_EQ(host.router.getInterceptorCount(), 0u);
        EXPECT_EQ(host.router.getSecurityKeyMap().getSize(), 0u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}
