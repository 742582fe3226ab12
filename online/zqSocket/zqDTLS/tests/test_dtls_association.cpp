#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_fake_time.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqSocket/zqDTLS/zqDTLSAssociation.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSCookieEcho.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace {
// Keeps what is sent; the test hands it to the other side.
class MemorySocket : public zqSocket
{
public:
    int sendTo(const zqAddr& to, const void* data, uint32_t length) override
    {
        sent.push_back({to, std::vector<uint8_t>(static_cast<const uint8_t*>(data),
                                                 static_cast<const uint8_t*>(data) + length)});
        all.push_back(sent.back());
        return int(length);
    }
    struct Datagram
    {
        zqAddr to;
        std::vector<uint8_t> bytes;
    };
    std::vector<Datagram> sent;
    std::vector<Datagram> all; // everything ever sent
};

zqSecurityID sharedID()
{
    const uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    return zqSecurityID(b);
}

struct Host
{
    Host(const char* address) : addr(address)
    {
        zqArray<zqAddr> locals;
        locals.pushBack(addr);
        self = new zqCommonAddr(locals, addr, ZQ_NAT_OPEN);
        zqSecurityKey key;
        for (uint32_t i = 0; i < 16; ++i)
            key.getBytes()[i] = uint8_t(0x55 + i);
        keys.registerKey(sharedID(), key);
    }
    zqAddr addr;
    zqReference<zqCommonAddr> self;
    zqSecurityKeyMap keys;
    zqAddressMap map;
    MemorySocket socket;
};

struct Pair
{
    Pair() : a("198.51.100.1:1000"), b("198.51.100.2:2000")
    {
        zqReference<zqAddrHandle> toB;
        const zqReference<zqCommonAddr> bSeen(new zqCommonAddr(a.self, zqArray<zqAddr>(), b.addr, ZQ_NAT_OPEN));
        a.map.getAddrHandle(bSeen, sharedID(), toB);
        toB->setRealAddr(b.addr);
        initiator = new zqDTLSAssociation(&a.socket, &a.keys, b.addr, toB, a.self, &a.map, 30.0f);
        responder = new zqDTLSAssociation(&b.socket, &b.keys, a.addr, zqReference<zqAddrHandle>(), b.self, &b.map, 30.0f);
    }
    ~Pair()
    {
        delete initiator;
        delete responder;
    }
    // Delivers everything sent so far, both ways, until nothing moves; returns the data payloads
    // that came out on each side.
    void exchange(int rounds = 8)
    {
        for (int i = 0; i < rounds; ++i)
        {
            std::vector<MemorySocket::Datagram> fromA, fromB;
            fromA.swap(a.socket.sent);
            fromB.swap(b.socket.sent);
            for (auto& d : fromA)
                deliver(*responder, a.addr, d.bytes, toResponder);
            for (auto& d : fromB)
                deliver(*initiator, b.addr, d.bytes, toInitiator);
            if (fromA.empty() && fromB.empty())
                return;
        }
    }
    static int deliver(zqDTLSAssociation& to, const zqAddr& from, std::vector<uint8_t> bytes,
                       std::vector<std::vector<uint8_t>>& payloads)
    {
        zqAddr sender = from;
        zqReference<zqAddrHandle> handle;
        bytes.resize(ZQ_MAX_DATAGRAM_SIZE > bytes.size() ? bytes.size() : bytes.size());
        std::vector<uint8_t> buffer(ZQ_MAX_DATAGRAM_SIZE);
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        const int n = to.receiveFrom(sender, buffer.data(), uint32_t(bytes.size()), handle, buffer.data(),
                                     uint32_t(buffer.size()));
        if (n >= 0)
            payloads.emplace_back(buffer.begin(), buffer.begin() + n);
        return n;
    }
    Host a, b;
    zqDTLSAssociation* initiator;
    zqDTLSAssociation* responder;
    std::vector<std::vector<uint8_t>> toResponder, toInitiator;
};

std::vector<uint8_t> payload(uint16_t l, uint32_t clear, uint8_t seed = 1)
{
    std::vector<uint8_t> p(2 + l + clear);
    p[0] = uint8_t(l);
    p[1] = uint8_t(l >> 8);
    for (size_t i = 2; i < p.size(); ++i)
        p[i] = uint8_t(seed + i);
    return p;
}

std::vector<uint8_t> lastOfType(const MemorySocket& s, uint8_t type)
{
    for (size_t i = s.all.size(); i-- > 0;)
        if (!s.all[i].bytes.empty() && s.all[i].bytes[0] == type)
            return s.all[i].bytes;
    return {};
}
} // namespace

TEST(DTLSAssociation, HandshakeThenProtectedData)
{
    SdkScope sdk;
    {
        Pair p;
        p.initiator->connect();
        p.exchange();
        ASSERT_EQ(p.initiator->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
        ASSERT_EQ(p.responder->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
        EXPECT_EQ(p.responder->getAddrHandle()->getRealAddr(), p.a.addr);
        EXPECT_EQ(p.initiator->getStatus(), uint32_t(ZQ_SOCKET_CONNECTED));

        const std::vector<uint8_t> m = payload(20, 5);
        EXPECT_EQ(p.initiator->sendTo(p.b.addr, m.data(), uint32_t(m.size())), int(16 + 24 + 5));
        const std::vector<uint8_t> first = p.a.socket.sent.back().bytes;
        EXPECT_EQ(first[4], 1); // the first data packet carries number 1
        p.exchange();
        ASSERT_EQ(p.toResponder.size(), 1u);
        EXPECT_EQ(p.toResponder[0], m);
        EXPECT_EQ(Pair::deliver(*p.responder, p.a.addr, first, p.toResponder), -2); // a replay
        EXPECT_EQ(sdk.log.count("invalid seq num."), 1u);

        const std::vector<uint8_t> big = payload(1261, 0);
        EXPECT_GT(p.responder->sendTo(p.a.addr, big.data(), 1263), 0);
        const std::vector<uint8_t> tooBig = payload(1262, 0);
        EXPECT_EQ(p.responder->sendTo(p.a.addr, tooBig.data(), 1264), -6);
        p.exchange();
        ASSERT_EQ(p.toInitiator.size(), 1u);
        EXPECT_EQ(p.toInitiator[0], std::vector<uint8_t>(big.begin(), big.begin() + 1263));
    }
    // The pre-shared key (bytes 0x55 ...) appears in no log line, in any spacing.
    for (const auto& line : sdk.log.lines)
    {
        std::string squeezed;
        for (char c : line.message)
            if (c != ' ')
                squeezed += c;
        EXPECT_EQ(squeezed.find("55565758"), std::string::npos) << line.message;
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(DTLSAssociation, WindowRefusesOldAndAcceptsJumps)
{
    SdkScope sdk;
    Pair p;
    p.initiator->connect();
    p.exchange();
    std::vector<std::vector<uint8_t>> packets;
    for (int i = 0; i < 40; ++i)
    {
        const std::vector<uint8_t> m = payload(3, 0, uint8_t(i));
        p.initiator->sendTo(p.b.addr, m.data(), uint32_t(m.size()));
        packets.push_back(p.a.socket.sent.back().bytes);
    }
    p.a.socket.sent.clear();
    std::vector<std::vector<uint8_t>> got;
    EXPECT_GT(Pair::deliver(*p.responder, p.a.addr, packets[39], got), 0); // 40 after nothing
    EXPECT_EQ(Pair::deliver(*p.responder, p.a.addr, packets[5], got), -2);  // 34 behind
    EXPECT_GT(Pair::deliver(*p.responder, p.a.addr, packets[20], got), 0);  // 19 behind, unseen
    EXPECT_EQ(Pair::deliver(*p.responder, p.a.addr, packets[20], got), -2);
}

// Every association used to share the router's one pair, and IVs come from the sequence
// number: re-associating two hosts reused key and IVs. Each association now makes its own
// pair, and only once a cookie echo is sent or handled.
TEST(DTLSAssociation, EachAssociationHasItsOwnPair)
{
    SdkScope sdk;
    Pair first, second;
    for (Pair* p : {&first, &second})
    {
        p->initiator->connect();
        EXPECT_FALSE(p->initiator->hasKeyPair());
        std::vector<std::vector<uint8_t>> none;
        Pair::deliver(*p->responder, p->a.addr, p->a.socket.sent.back().bytes, none); // the init
        EXPECT_FALSE(p->responder->hasKeyPair()); // an init costs no key
        p->a.socket.sent.clear();
        std::vector<uint8_t> ack = lastOfType(p->b.socket, ZQ_DTLS_INIT_ACK);
        p->b.socket.sent.clear();
        Pair::deliver(*p->initiator, p->b.addr, ack, none);
        EXPECT_TRUE(p->initiator->hasKeyPair());
        p->exchange();
        ASSERT_EQ(p->responder->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
    }
    // Each side put a key of its own into its echo or ack: none is shared between the runs.
    auto key = [](const std::vector<uint8_t>& packet, size_t at) {
        return std::vector<uint8_t>(packet.begin() + long(at), packet.begin() + long(at + ZQ_DTLS_PUBLIC_KEY_SIZE));
    };
    const std::vector<uint8_t> echo1 = lastOfType(first.a.socket, ZQ_DTLS_COOKIE_ECHO);
    const std::vector<uint8_t> echo2 = lastOfType(second.a.socket, ZQ_DTLS_COOKIE_ECHO);
    const std::vector<uint8_t> ack1 = lastOfType(first.b.socket, ZQ_DTLS_COOKIE_ACK);
    const std::vector<uint8_t> ack2 = lastOfType(second.b.socket, ZQ_DTLS_COOKIE_ACK);
    ASSERT_EQ(echo1.size(), ZQ_DTLS_COOKIE_ECHO_SIZE);
    ASSERT_EQ(ack1.size(), ZQ_DTLS_COOKIE_ACK_SIZE);
    EXPECT_NE(key(echo1, 77), key(echo2, 77));
    EXPECT_NE(key(ack1, 6), key(ack2, 6));
}

TEST(DTLSAssociation, BlindErrorDoesNotCloseAnEstablishedAssociation)
{
    SdkScope sdk;
    Pair p;
    p.initiator->connect();
    p.exchange();
    zqDTLSError error;
    error.m_errorType = zqDTLSError::kBadSecurityID;
    error.m_vtag = p.initiator->getLocalTag();
    uint8_t bytes[ZQ_DTLS_ERROR_SIZE];
    uint32_t end = 0;
    ASSERT_EQ(error.serialize(bytes, sizeof bytes, 0, &end), 1);
    std::vector<std::vector<uint8_t>> none;
    Pair::deliver(*p.initiator, p.b.addr, std::vector<uint8_t>(bytes, bytes + end), none);
    EXPECT_EQ(p.initiator->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));

    // During a handshake the error still closes (an unknown security ID on the other side).
    Pair q;
    q.initiator->connect();
    error.m_vtag = q.initiator->getLocalTag();
    error.serialize(bytes, sizeof bytes, 0, &end);
    Pair::deliver(*q.initiator, q.b.addr, std::vector<uint8_t>(bytes, bytes + end), none);
    EXPECT_EQ(q.initiator->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_CLOSED));
}

TEST(DTLSAssociation, UnknownSecurityIDIsRefusedWithAnError)
{
    SdkScope sdk;
    Pair p;
    p.b.keys.unregisterKey(sharedID());
    p.initiator->connect();
    p.exchange();
    EXPECT_EQ(p.responder->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_CLOSED));
    EXPECT_EQ(p.initiator->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_CLOSED));
    EXPECT_GE(sdk.log.count("Received bad_security_id error reset from 198.51.100.2:2000."), 1u);
}

// The nonce never changed and the cookie's age is a 32-bit millisecond difference: a cookie
// 2^32 ms (49.7 days) old looked new. The nonce is now renewed every 60 s, the previous one kept.
TEST(DTLSAssociation, CookiesDieWithTheirNonce)
{
    SdkScope sdk;
    FakeTime::Scope time(1000000000ull);
    FakeTime::gNanoseconds += 1000ull * 1000000000ull;
    zqDTLSAssociation::currentNonce(); // renewed now
    struct Case
    {
        uint64_t signAfterMs;
        uint64_t deliverAfterMs;
        bool accepted;
    } cases[] = {
        {20000, 50000, true},                  // signed with the nonce before the last renewal
        {0, 4294967296ull, false},             // 2^32 ms later the age reads 0
        {0, 61000, false},                     // plainly too old
    };
    for (const Case& c : cases)
    {
        Pair p;
        FakeTime::gNanoseconds += c.signAfterMs * 1000000ull;
        p.initiator->connect();
        std::vector<std::vector<uint8_t>> none;
        Pair::deliver(*p.responder, p.a.addr, p.a.socket.sent.back().bytes, none);
        p.a.socket.sent.clear();
        const std::vector<uint8_t> ack = lastOfType(p.b.socket, ZQ_DTLS_INIT_ACK);
        p.b.socket.sent.clear();
        Pair::deliver(*p.initiator, p.b.addr, ack, none);
        const std::vector<uint8_t> echo = lastOfType(p.a.socket, ZQ_DTLS_COOKIE_ECHO);
        ASSERT_FALSE(echo.empty());
        FakeTime::gNanoseconds += c.deliverAfterMs * 1000000ull;
        Pair::deliver(*p.responder, p.a.addr, echo, none);
        EXPECT_EQ(p.responder->getState() == zqDTLSAssociation::ZQ_DTLS_ESTABLISHED, c.accepted) << c.deliverAfterMs;
        FakeTime::gNanoseconds += 200000ull * 1000000ull; // the next case starts on fresh nonces
    }
}

TEST(DTLSAssociation, RekeysAfterItsShareOfPackets)
{
    SdkScope sdk;
    Pair p;
    p.initiator->connect();
    p.exchange();
    const uint16_t oldTag = p.initiator->getLocalTag();
    p.initiator->setSequenceNumberForTest(zqDTLSAssociation::kRekeyPackets);
    const std::vector<uint8_t> m = payload(4, 0);
    EXPECT_EQ(p.initiator->sendTo(p.b.addr, m.data(), uint32_t(m.size())), -2);
    EXPECT_EQ(p.initiator->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_COOKIE_WAIT));
    p.exchange();
    ASSERT_EQ(p.initiator->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
    ASSERT_EQ(p.responder->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
    EXPECT_NE(p.initiator->getLocalTag(), oldTag);
    EXPECT_EQ(sdk.log.count("handling cookie echo (A)"), 1u);
    EXPECT_GT(p.initiator->sendTo(p.b.addr, m.data(), uint32_t(m.size())), 0);
    p.exchange();
    ASSERT_EQ(p.toResponder.size(), 1u);
    EXPECT_EQ(p.toResponder[0], m);
}

TEST(DTLSAssociation, ResendsThenCloses)
{
    SdkScope sdk;
    FakeTime::Scope time(5000000000ull);
    Pair p;
    p.initiator->connect();
    for (int i = 0; i < 7; ++i)
    {
        FakeTime::gNanoseconds += 1100000000ull;
        p.initiator->pump();
    }
    EXPECT_EQ(p.a.socket.sent.size(), 6u);
    EXPECT_EQ(p.initiator->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_CLOSED));
}
