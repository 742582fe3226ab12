/*
 * Drives pairs of associations through handshakes, data, resends and restarts, with every datagram
 * passed by hand or through exchange. The tests read states, tags, return codes and log counts,
 * and several pick a certain branch of the cookie echo handling by the tags they arrange. Tests
 * about time run on a fake clock that they advance themselves. Some build or capture raw packets
 * to deliver them late, twice or out of order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_fake_time.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqDTLS/zqDTLSAssociation.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSCookieEcho.h"
#include "online/zqSocket/zqDTLS/tests/support_dtls_pair.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

using namespace dtlstest;

TEST(DTLSAssociation, HandshakeThenProtectedData)
{
    SdkScope sdk;
    {
        // The inner block destroys the pair before sdk.stop() is called at the end, whose result
        // must be 0.
        Pair p;
        p.initiator->connect();
        p.exchange();
        ASSERT_EQ(p.initiator->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
        ASSERT_EQ(p.responder->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
        // The responder was built without a handle, so this address can only have come from the
        // handshake.
        EXPECT_EQ(p.responder->getAddrHandle()->getRealAddr(), p.a.addr);
        EXPECT_EQ(p.initiator->getStatus(), uint32_t(ZQ_SOCKET_CONNECTED));

        const std::vector<uint8_t> m = payload(20, 5);
        EXPECT_EQ(p.initiator->sendTo(p.b.addr, m.data(), uint32_t(m.size())), int(16 + 24 + 5));
        const std::vector<uint8_t> first = p.a.socket.sent.back().bytes;
        EXPECT_EQ(first[4], 1); // the first data packet carries number 1
        p.exchange();
        ASSERT_EQ(p.toResponder.size(), 1u);
        EXPECT_EQ(p.toResponder[0], m);
        // The first delivery made 1 the newest number in the window and set its bit, so the second
        // one finds the bit set and is refused.
        EXPECT_EQ(Pair::deliver(*p.responder, p.a.addr, first, p.toResponder), -2); // a replay
        EXPECT_EQ(sdk.log.count("invalid seq num."), 1u);

        // The limit is tested from both sides: 1263 bytes pass and 1264 are refused with -6.
        // Sending from the responder also shows that the key works in the other direction.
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
        // A key dumped in groups, such as 55 56 57 58, would escape a plain search, so spaces are
        // dropped before looking for its first four bytes.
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
    // Packet i carries number i + 1, because a fresh association counts from 1; index 39 is number
    // 40 and index 5 is number 6.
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
    // Number 21 sets bit 19 of the window when it first arrives, which is why the same bytes are
    // refused right after.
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
        // connect sends just an init, which carries no key, so no pair exists yet.
        EXPECT_FALSE(p->initiator->hasKeyPair());
        std::vector<std::vector<uint8_t>> none;
        Pair::deliver(*p->responder, p->a.addr, p->a.socket.sent.back().bytes, none); // the init
        EXPECT_FALSE(p->responder->hasKeyPair()); // an init costs no key
        // The packets are delivered by hand here, so the queues are emptied; otherwise exchange
        // would hand the init and the init ack over a second time.
        p->a.socket.sent.clear();
        std::vector<uint8_t> ack = lastOfType(p->b.socket, ZQ_DTLS_INIT_ACK);
        p->b.socket.sent.clear();
        // The init ack makes the initiator send its cookie echo, and that is the step that creates
        // its pair.
        Pair::deliver(*p->initiator, p->b.addr, ack, none);
        EXPECT_TRUE(p->initiator->hasKeyPair());
        p->exchange();
        ASSERT_EQ(p->responder->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
    }
    // Each side put a key of its own into its echo or ack: none is shared between the runs.
    auto key = [](const std::vector<uint8_t>& packet, size_t at) {
        // Cuts the public key out of a packet, starting at byte 77 of a cookie echo and byte 6 of
        // a cookie ack.
        return std::vector<uint8_t>(packet.begin() + long(at), packet.begin() + long(at + ZQ_DTLS_PUBLIC_KEY_SIZE));
    };
    const std::vector<uint8_t> echo1 = lastOfType(first.a.socket, ZQ_DTLS_COOKIE_ECHO);
    const std::vector<uint8_t> echo2 = lastOfType(second.a.socket, ZQ_DTLS_COOKIE_ECHO);
    const std::vector<uint8_t> ack1 = lastOfType(first.b.socket, ZQ_DTLS_COOKIE_ACK);
    const std::vector<uint8_t> ack2 = lastOfType(second.b.socket, ZQ_DTLS_COOKIE_ACK);
    // The sizes are asserted before key() runs, since it would otherwise form iterators past the
    // end of a shorter packet.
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
    // The tag has to be right: a wrong one is dropped before the state is looked at, and the test
    // would then pass without reaching the rule it is about.
    error.m_vtag = p.initiator->getLocalTag();
    uint8_t bytes[ZQ_DTLS_ERROR_SIZE];
    uint32_t end = 0;
    ASSERT_EQ(error.serialize(bytes, sizeof bytes, 0, &end), 1);
    std::vector<std::vector<uint8_t>> none;
    Pair::deliver(*p.initiator, p.b.addr, std::vector<uint8_t>(bytes, bytes + end), none);
    EXPECT_EQ(p.initiator->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));

    // During a handshake the error still closes (an unknown security ID on the other side).
    Pair q;
    // The init of q is never delivered, so q stays in COOKIE_WAIT, one of the two states in which
    // an error is accepted.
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
    // The missing key is noticed when the cookie echo arrives, not at the init. The responder then
    // sends an error and closes, and the initiator, waiting in COOKIE_ECHOED, closes on receiving
    // it.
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
    // The three cases separate the two checks. After 2^32 ms the age looks like 0 and the nonce
    // alone refuses the cookie; after 61 s the old nonce is still kept as the previous one, so the
    // age alone refuses it.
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
        // In the first case the cookie is signed 20 s after the renewal and delivered at 70 s. The
        // nonce is renewed at that moment, the old one becomes the previous one, and the cookie,
        // 50 s old, still verifies.
        FakeTime::gNanoseconds += c.signAfterMs * 1000000ull;
        p.initiator->connect();
        std::vector<std::vector<uint8_t>> none;
        Pair::deliver(*p.responder, p.a.addr, p.a.socket.sent.back().bytes, none);
        p.a.socket.sent.clear();
        const std::vector<uint8_t> ack = lastOfType(p.b.socket, ZQ_DTLS_INIT_ACK);
        p.b.socket.sent.clear();
        Pair::deliver(*p.initiator, p.b.addr, ack, none);
        // The echo is taken from the history and held back while the clock moves, so its cookie
        // ages without the handshake going on.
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
    // Jumps straight to the limit instead of sending that many packets. The next send starts a new
    // handshake and returns -2; its payload is not queued, so the test sends it again later.
    p.initiator->setSequenceNumberForTest(zqDTLSAssociation::kRekeyPackets);
    const std::vector<uint8_t> m = payload(4, 0);
    EXPECT_EQ(p.initiator->sendTo(p.b.addr, m.data(), uint32_t(m.size())), -2);
    EXPECT_EQ(p.initiator->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_COOKIE_WAIT));
    p.exchange();
    ASSERT_EQ(p.initiator->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
    ASSERT_EQ(p.responder->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
    EXPECT_NE(p.initiator->getLocalTag(), oldTag);
    // The responder is still established and answers the new init with its current tags as
    // tie-tags. The returning echo proves a restart through them, which is branch A.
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
    // connect sends the first init and five pumps repeat it, six in all. The sixth pump finds the
    // retries used up and closes, and the seventh has nothing to do. At 7.7 s the 30 s receive
    // timeout plays no part.
    for (int i = 0; i < 7; ++i)
    {
        FakeTime::gNanoseconds += 1100000000ull;
        p.initiator->pump();
    }
    EXPECT_EQ(p.a.socket.sent.size(), 6u);
    EXPECT_EQ(p.initiator->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_CLOSED));
}

namespace {
// Both hosts know each other and connect at the same moment.
struct CrossedPair : Pair
{
    // The base class has already built a responder without a handle. It is replaced because
    // sendInit takes the security ID from the handle, so a side that connects needs one; the base
    // destructor deletes the replacement.
    CrossedPair()
    {
        delete responder;
        zqReference<zqAddrHandle> toA;
        const zqReference<zqCommonAddr> aSeen(new zqCommonAddr(b.self, zqArray<zqAddr>(), a.addr, ZQ_NAT_OPEN));
        b.map.getAddrHandle(aSeen, sharedID(), toA);
        toA->setRealAddr(a.addr);
        responder = new zqDTLSAssociation(&b.socket, &b.keys, a.addr, toA, b.self, &b.map, 30.0f);
    }
};
} // namespace

TEST(DTLSAssociation, CrossedHandshakesMeetInCaseB)
{
    SdkScope sdk;
    CrossedPair p;
    p.initiator->connect();
    p.responder->connect();
    // Both inits meet a side in COOKIE_WAIT, so both init acks go out without tie-tags. Each side
    // then gets an echo with its own local tag and a zero peer tie-tag, which is branch B, and the
    // two cookie acks arrive when both are already established.
    p.exchange();
    ASSERT_EQ(p.initiator->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
    ASSERT_EQ(p.responder->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
    EXPECT_EQ(sdk.log.count("handling cookie echo (B)"), 2u);
    EXPECT_EQ(sdk.log.count("Received cookie ack for already established DTLS, ignoring."), 2u);
    const std::vector<uint8_t> m = payload(7, 2);
    EXPECT_GT(p.initiator->sendTo(p.b.addr, m.data(), uint32_t(m.size())), 0);
    EXPECT_GT(p.responder->sendTo(p.a.addr, m.data(), uint32_t(m.size())), 0);
    p.exchange();
    ASSERT_EQ(p.toResponder.size(), 1u);
    ASSERT_EQ(p.toInitiator.size(), 1u);
    EXPECT_EQ(p.toResponder[0], m);
    EXPECT_EQ(p.toInitiator[0], m);
}

TEST(DTLSAssociation, EstablishedSideAnswersInitsAndRepeatedCookies)
{
    SdkScope sdk;
    Pair p;
    p.initiator->connect();
    // Kept before exchange empties the queue, to be replayed once the pair is established.
    const std::vector<uint8_t> init = p.a.socket.sent.back().bytes;
    p.exchange();
    ASSERT_EQ(p.responder->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));
    const uint16_t local = p.responder->getLocalTag(), peer = p.responder->getPeerTag();

    // An init while established: a fresh initiate tag, the current tags as tie-tags.
    std::vector<std::vector<uint8_t>> none;
    // The replayed init must not disturb the running association: the answer goes into a signed
    // cookie and the responder keeps its own tags and state.
    Pair::deliver(*p.responder, p.a.addr, init, none);
    zqDTLSInitAck ack;
    const std::vector<uint8_t> ackBytes = lastOfType(p.b.socket, ZQ_DTLS_INIT_ACK);
    ASSERT_EQ(ack.deserialize(ackBytes.data(), uint32_t(ackBytes.size()), 0, nullptr), 1);
    EXPECT_EQ(ack.m_localTieTag, local);
    EXPECT_EQ(ack.m_peerTieTag, peer);
    EXPECT_EQ(p.responder->getLocalTag(), local);
    EXPECT_EQ(p.responder->getState(), uint32_t(zqDTLSAssociation::ZQ_DTLS_ESTABLISHED));

    // A cookie echo replayed after establishment, made from an init ack with tie-tags, only
    // brings another cookie ack.
    p.b.socket.sent.clear();
    zqDTLSInitAck repeat;
    repeat.m_vtag = peer;
    repeat.m_timestamp = zqPlatformTime::getMilliseconds();
    // Matching both current tags and giving a nonzero peer tie-tag selects branch D. With a zero
    // tie-tag the same echo would go to branch B and compute the key again.
    repeat.m_initiateTag = repeat.m_cookieLocalTag = local;
    repeat.m_cookiePeerTag = peer;
    repeat.m_localTieTag = local;
    repeat.m_peerTieTag = peer;
    // The cookie is accepted only from the address it names, so this has to be the address the
    // echo is delivered from.
    repeat.m_addr = p.a.addr;
    repeat.m_secID = sharedID();
    // Both hosts live in one process and share its nonce, so the test can sign a cookie that the
    // responder verifies.
    ASSERT_TRUE(repeat.sign(zqDTLSAssociation::currentNonce()));
    zqDTLSCookieEcho echo;
    echo.m_vtag = local;
    echo.m_initAck = repeat;
    p.a.self->serialize(echo.m_commonAddr, sizeof echo.m_commonAddr);
    echo.m_secID = sharedID();
    uint8_t bytes[ZQ_DTLS_COOKIE_ECHO_SIZE];
    uint32_t end = 0;
    ASSERT_EQ(echo.serialize(bytes, sizeof bytes, 0, &end), 1);
    Pair::deliver(*p.responder, p.a.addr, std::vector<uint8_t>(bytes, bytes + end), none);
    EXPECT_EQ(sdk.log.count("handling cookie echo (D)"), 1u);
    ASSERT_EQ(p.b.socket.sent.size(), 1u);
    EXPECT_EQ(p.b.socket.sent[0].bytes[0], ZQ_DTLS_COOKIE_ACK);
    const std::vector<uint8_t> m = payload(5, 0);
    EXPECT_GT(p.initiator->sendTo(p.b.addr, m.data(), uint32_t(m.size())), 0); // the key is unchanged
    p.b.socket.sent.clear();
    p.exchange();
    ASSERT_EQ(p.toResponder.size(), 1u);
}
